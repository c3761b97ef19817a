--TEST--
Struct and exception values: members from the repository, null until set; the alias class
--FILE--
<?php
$f = new TessarinStruct("IDL:BridgeTest/Failure:1.0");
var_dump($f->reason, $f->code);
$f->code = 7;
var_dump($f->code);
$h = new VavedStruct("IDL:BridgeTest/Failure:1.0");
var_dump(get_class($h), $h->reason);
?>
--EXPECT--
NULL
NULL
int(7)
string(11) "VavedStruct"
NULL
