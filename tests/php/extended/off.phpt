--TEST--
With the settings off the kinds beyond the basic ones stay not supported and failures stay warnings; the opt-in classes exist all the same
--FILE--
<?php
$p = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/extended.ior")));
var_dump($p->echoLongLong(1));
var_dump($p->makeAny("long"));
var_dump($p->refuse(3));
foreach (["TessarinUnion", "TessarinAny", "TessarinException", "TessarinUserException"] as $c)
    var_dump(class_exists($c));
?>
--EXPECTF--
Warning: Conversion to this CORBA data type (23) is not yet supported in %s on line 3
NULL
Conversion from this CORBA data type (11) is not yet supported
NULL

Warning: Conversion to this CORBA data type (23) is not yet supported in %s on line 5
NULL
bool(true)
bool(true)
bool(true)
bool(true)
