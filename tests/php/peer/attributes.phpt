--TEST--
Attributes: property reads and writes, and __get and __set called by name, become attribute requests
--FILE--
<?php
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
var_dump($echo->name);
$echo->counter = 4;
var_dump($echo->counter);
$echo->__set('counter', 7);
var_dump($echo->__get('counter'), $echo->__get('name'));
?>
--EXPECT--
string(4) "echo"
int(4)
int(7)
string(4) "echo"
