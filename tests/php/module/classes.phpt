--TEST--
The module's classes and their aliases are PHP classes; the six script functions exist
--FILE--
<?php
foreach (["TessarinObject", "VavedObject", "TessarinStruct", "VavedStruct"] as $c)
    var_dump(class_exists($c));
foreach (["tessarin_run", "tessarin_object_to_string", "tessarin_string_to_object",
          "tessarin_is_valid", "tessarin_has_interface", "tessarin_set_exception"] as $f)
    var_dump(function_exists($f));
?>
--EXPECT--
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
