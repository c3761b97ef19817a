--TEST--
Ten overlapping requests to one server take about as long as one, not as ten in a row
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$s = sleeper();
$s->sleep(1); // the connection and the repository are warm
$serial = timed(function () use ($s) {
    for ($i = 0; $i < 10; $i++) $s->sleep(100);
});
$results = [];
$overlapped = timed(function () use ($s, &$results) {
    $requests = [];
    for ($i = 0; $i < 10; $i++) $requests[] = tessarin_send($s, "sleep", 100 + $i);
    var_dump($requests[0]->isReady(), tessarin_wait_all($requests), $requests[9]->isReady());
    foreach ($requests as $r) $results[] = $r->wait();
});
echo implode(",", $results), "\n";
$ratio = $overlapped / $serial;
echo $ratio < 0.35 ? "overlapped\n" : "queued: ten deferred $overlapped s, ten in a row $serial s\n";
// A oneway operation's request is complete at once.
$ping = tessarin_send($s, "ping");
var_dump($ping->isReady(), $ping->wait(), $s->pings());
?>
--EXPECT--
bool(false)
bool(true)
bool(true)
100,101,102,103,104,105,106,107,108,109
overlapped
bool(true)
NULL
int(1)
