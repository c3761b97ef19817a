--TEST--
Script functions with a repository and a live object
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$echo = tessarin_string_to_object($ior);
var_dump(get_class($echo), $echo->add(1, 1));
var_dump(tessarin_is_valid($echo), tessarin_is_valid(new stdClass));
var_dump(tessarin_has_interface("IDL:BridgeTest/Echo:1.0"), tessarin_has_interface("IDL:No/Such:1.0"));
var_dump(tessarin_object_to_string($echo) === tessarin_object_to_string(new TessarinObject($ior)));
?>
--EXPECT--
string(14) "TessarinObject"
int(2)
bool(true)
bool(false)
bool(true)
bool(false)
bool(true)
