--TEST--
One request of the engine layer per PHP request: resources are made and live until its end
--FILE--
<?php
$before = th_destroyed();
$id = th_resource();
var_dump(th_find($id) > 0, th_destroyed() - $before);
?>
--EXPECT--
bool(true)
int(0)
