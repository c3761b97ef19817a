--TEST--
serialize() and unserialize() go through "__sleep" and "__wakeup" of the module's class
--FILE--
<?php
$box = new TestBox("tag");
$text = serialize($box);
var_dump($text);
$back = unserialize($text);
var_dump($back);
var_dump($back->describe());
?>
--EXPECT--
string(40) "O:7:"TestBox":1:{s:5:"label";s:3:"tag";}"
object(TestBox)#2 (2) {
  ["label"]=>
  string(3) "tag"
  ["woken"]=>
  bool(true)
}
string(7) "label:?"
