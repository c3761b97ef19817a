--TEST--
tessarin_object_to_string, tessarin_string_to_object, tessarin_is_valid, tessarin_has_interface, tessarin_set_exception
--FILE--
<?php
$ior = getenv("TESSARIN_SHAPES_IOR");
$proxy = new VavedObject($ior);
$text = tessarin_object_to_string($proxy);
var_dump(substr($text, 0, 4));
$again = tessarin_string_to_object($text);
var_dump(get_class($again), tessarin_is_valid($again));
$p = new TessarinStruct("IDL:StructTest/Point:1.0");
var_dump(tessarin_object_to_string($p));
var_dump(tessarin_string_to_object(5));

class Plain {}
$plain = new Plain();
var_dump(tessarin_is_valid($plain), tessarin_is_valid("text"));

var_dump(tessarin_has_interface("IDL:StructTest/Shapes:1.0"));
var_dump(tessarin_has_interface("IDL:StructTest/Point:1.0"));
var_dump(tessarin_has_interface("IDL:StructTest/Nothing:1.0"));
var_dump(tessarin_has_interface(5));

$e = new TessarinStruct("IDL:StructTest/Refused:1.0");
$e->code = 1;
var_dump(tessarin_set_exception($e));
var_dump(tessarin_set_exception($p));
var_dump(tessarin_set_exception($proxy));
var_dump(tessarin_is_valid());
echo "done\n";
?>
--EXPECTF--
string(4) "IOR:"
string(14) "TessarinObject"
bool(true)

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 9
NULL

Warning: %s in %s on line 10
NULL

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 14
bool(false)
NULL
bool(true)
bool(false)
bool(false)

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 19
bool(false)
NULL

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 24
NULL

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 25
NULL

Warning: Wrong parameter count for member function in %s on line 26
NULL
done
