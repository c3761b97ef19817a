--TEST--
clone copies the object's properties in the engine layer; the copies are independent
(the box reads a property it does not hold as the path it was asked for)
--FILE--
<?php
$box = new TestBox("tag");
$copy = clone $box;
$copy->colour = "blue";
var_dump($copy->describe(), $copy->colour, $box->colour);
?>
--EXPECT--
string(9) "label:tag"
string(4) "blue"
string(8) "2:colour"
