--TEST--
PHP objects handed to the module: call_user_function calls their methods with arguments by reference, and fails for a missing method
--FILE--
<?php
class Served {
    function twice($n, &$out) { $out = "set by PHP"; return 2 * $n; }
    function self() { return $this; }
}
$s = new Served;
$out = null;
var_dump(th_call($s, "twice", 21, $out), $out);
var_dump(th_call($s, "missing"));
var_dump(th_call($s, "self") === $s);
$box = new TestBox("t");
var_dump(th_call($box, "describe"));
?>
--EXPECT--
int(42)
string(10) "set by PHP"
bool(false)
bool(true)
string(7) "label:t"
