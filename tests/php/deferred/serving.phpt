--TEST--
While a script waits for its requests it answers calls into the objects it serves, in a fiber as outside
--INI--
tessarin.ORBIIOPAddr=inet:127.0.0.1:0
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
class Poker {
    public array $seen = [];
    function poke($n) { $this->seen[] = $n; return 2 * $n; }
}
class Suspender {
    function poke($n) {
        try { Fiber::suspend(); } catch (FiberError $e) { echo "FiberError: ", $e->getMessage(), "\n"; }
        return $n;
    }
}
$s = sleeper();
$poker = new Poker;
$served = new TessarinObject($poker, "IDL:DeferredTest/Callback:1.0");
// The peer calls back before it replies.
$r = tessarin_send($s, "relay", $served, 21);
var_dump($r->wait());
$a = tessarin_send($s, "relay", $served, 1);
$b = tessarin_send($s, "relay", $served, 2);
var_dump(tessarin_wait_all([$a, $b], 5000), $a->wait() + $b->wait());
$c = tessarin_send($s, "relay", $served, 3);
var_dump(tessarin_wait_any([$c], 5000), $c->wait(5000));
sort($poker->seen);
echo implode(",", $poker->seen), "\n";

// A served method that sends and waits itself, during a wait and during a
// call through a bounded proxy.
class Relayer {
    function __construct(public TessarinObject $s) {}
    function poke($n) { return tessarin_send($this->s, "sleep", $n)->wait(2000) + 1; }
}
$bounded = sleeper();
tessarin_set_timeout($bounded, 2000);
$relayer = new TessarinObject(new Relayer($bounded), "IDL:DeferredTest/Callback:1.0");
var_dump(tessarin_send($s, "relay", $relayer, 30)->wait(3000), $bounded->relay($relayer, 20));

// Inside a fiber: a request sent before a suspension is waited for after it.
$fiber = new Fiber(function () use ($s, $served) {
    $r = tessarin_send($s, "sleep", 30);
    Fiber::suspend("sent");
    return $r->wait() + tessarin_send($s, "relay", $served, 5)->wait();
});
var_dump($fiber->start(), $fiber->resume(), $fiber->getReturn());
// A served method that tries to suspend the fiber waiting below it cannot.
$fiber = new Fiber(fn () => tessarin_send($s, "relay", new TessarinObject(new Suspender, "IDL:DeferredTest/Callback:1.0"), 7)->wait());
var_dump($fiber->start(), $fiber->getReturn());
?>
--EXPECT--
int(42)
bool(true)
int(6)
int(0)
int(6)
1,2,3,21
int(31)
int(21)
string(4) "sent"
NULL
int(40)
FiberError: Cannot switch fibers in current execution context
NULL
int(7)
