--TEST--
Attributes: property reads and writes become attribute requests
--FILE--
<?php
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
var_dump($echo->name);
$echo->counter = 4;
var_dump($echo->counter);
?>
--EXPECT--
string(4) "echo"
int(4)
