--TEST--
Arguments: exactly the ones the module wrote come back (stored, appended to, converted in place, or with an element converted); objects shared by several variables change only where passed
--FILE--
<?php
class Greeter {
    function hello($who) { return "hello $who"; }
}
$g = new Greeter;
$alias = $g;
var_dump(th_add($g, 1), $g, th_call($alias, "hello", "you"));

$box = new TestBox("b");
$sameBox = $box;
th_set_out($box);
var_dump($box, $sameBox->describe());

$list = ["7", $sameBox];
$kept = [$sameBox, "8"];
th_first_to_long($list, $kept);
var_dump($list[0], $list[1]->describe(), $kept[0] === $sameBox, $kept[1]);

$grown = [1];
$copy = $grown;
th_append($grown);
var_dump($grown, $copy);
$echoed = [$sameBox];
th_echo($echoed);
var_dump($echoed[0] === $sameBox);
?>
--EXPECT--
int(2)
int(1)
string(9) "hello you"
string(3) "out"
string(7) "label:b"
int(7)
string(7) "label:b"
bool(true)
string(1) "8"
array(2) {
  [0]=>
  int(1)
  [1]=>
  string(4) "more"
}
array(1) {
  [0]=>
  int(1)
}
bool(true)
