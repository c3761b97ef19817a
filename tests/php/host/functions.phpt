--TEST--
Script functions: results, in-place conversion of reference arguments, out arguments, names ignore case
--FILE--
<?php
var_dump(th_add("40", 2.9));
$a = "5"; $b = 1;
var_dump(TH_ADD($a, $b), $a);
th_set_out($b);
var_dump($b);
$f = "th_set_out";
$c = 0;
$f($c);
var_dump($c);
var_dump(th_add(3, 4));
?>
--EXPECT--
int(42)
int(6)
int(5)
string(3) "out"
string(3) "out"
int(7)
