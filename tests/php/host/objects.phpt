--TEST--
Classes: construction through the call handler, methods, out arguments of methods, properties through the handlers
--FILE--
<?php
$box = new TestBox("tag");
var_dump($box->describe());
$o = 1;
$box->fill($o);
var_dump($o);
$box->colour = "red";
var_dump($box->colour, isset($box->colour));
var_dump($box->a);
$plain = new Plain();
var_dump($plain->get("made"));
var_dump($box);
?>
--EXPECT--
string(9) "label:tag"
string(6) "filled"
string(3) "red"
bool(true)
string(3) "2:a"
string(3) "yes"
object(TestBox)#1 (3) {
  ["args"]=>
  int(1)
  ["_label"]=>
  string(3) "tag"
  ["_colour"]=>
  string(3) "red"
}
