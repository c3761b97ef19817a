--TEST--
Out and inout values reach the variables passed at send when the request is waited for
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$s = sleeper();
$label = "before";
$counter = 5;
$r = tessarin_send($s, "mix", 30, $label, $counter);
var_dump($label, $counter); // nothing yet
var_dump($r->wait(), $label, $counter);
// Array elements and properties too; an argument passed by value is left alone.
$a = ["n" => 41];
$o = new stdClass;
$r = tessarin_send($s, "mix", 10, $o->label, $a["n"]);
$label = "kept";
$again = tessarin_send($s, "mix", 10, "not written", 1);
var_dump($r->wait(), $o->label, $a["n"], $again->wait());
// Only the first wait writes: the script's later changes stay.
$counter = 100;
$r = tessarin_send($s, "mix", 10, $label, $counter);
$r->wait();
$counter = 0;
$r->wait();
var_dump($counter);
// A request dropped unwaited writes nothing and keeps nothing.
$x = 1;
$gone = tessarin_send($s, "mix", 10, $label, $x);
unset($gone);
usleep(50000);
var_dump($x);
// A request shows nothing of its own; it cannot be cloned, made with new,
// nor serialised.
$r = tessarin_send($s, "sleep", 1);
var_dump($r);
foreach ([fn () => clone $r, fn () => new TessarinRequest, fn () => serialize($r)] as $bad) {
    try { $bad(); } catch (Throwable $e) { echo get_class($e), ": ", $e->getMessage(), "\n"; }
}
?>
--EXPECTF--
string(6) "before"
int(5)
int(30)
string(8) "slept 30"
int(6)
int(10)
string(8) "slept 10"
int(42)
int(10)
int(0)
int(1)
object(TessarinRequest)#%d (0) {
}
Error: Trying to clone an uncloneable object of class TessarinRequest
Error: Call to private TessarinRequest::__construct() from global scope
Exception: Serialization of 'TessarinRequest' is not allowed
