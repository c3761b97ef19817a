--TEST--
Comparison, (array) casts and json_encode() see the engine layer's properties
--FILE--
<?php
$a = new TestBox("x");
$b = clone $a;
$c = new TestBox("y");
var_dump($a == $b, $a == $c);
var_dump((array)$a);
echo json_encode($a), "\n";
?>
--EXPECT--
bool(true)
bool(false)
array(2) {
  ["args"]=>
  int(1)
  ["_label"]=>
  string(1) "x"
}
{"args":1,"_label":"x"}
