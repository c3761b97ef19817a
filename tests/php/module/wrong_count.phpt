--TEST--
Script functions of one argument warn "Wrong parameter count for member function" for any other count
--FILE--
<?php
var_dump(tessarin_is_valid());
var_dump(tessarin_has_interface("a", "b"));
var_dump(tessarin_object_to_string());
?>
--EXPECTF--
Warning: Wrong parameter count for member function in %s on line 2
NULL

Warning: Wrong parameter count for member function in %s on line 3
NULL

Warning: Wrong parameter count for member function in %s on line 4
NULL
