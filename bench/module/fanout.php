<?php
// N calls of sleep(MS) on the DeferredTest::Sleeper in the IOR file, one
// after another (serial) or all sent with tessarin_send and collected with
// tessarin_wait_all (send; warm-send after one such round untimed, so that
// the connections and the ORB's threads for N requests are there), after a
// warm-up call; prints the milliseconds taken.
//   fanout.php <ior-file> serial|send|warm-send N MS
[, $iorFile, $mode, $n, $ms] = $argv;
$sleeper = new TessarinObject(trim(file_get_contents($iorFile)));
$sleeper->sleep(0);
$fanOut = function () use ($sleeper, $n, $ms) {
    $requests = [];
    for ($i = 0; $i < $n; $i++)
        $requests[] = tessarin_send($sleeper, "sleep", (int) $ms);
    if (!tessarin_wait_all($requests))
        exit(1);
    foreach ($requests as $r)
        if ($r->wait() !== (int) $ms)
            exit(1);
};
if ($mode === "warm-send")
    $fanOut();
$start = hrtime(true);
if ($mode === "serial") {
    for ($i = 0; $i < $n; $i++)
        $sleeper->sleep((int) $ms);
} else {
    $fanOut();
}
printf("%.3f\n", (hrtime(true) - $start) / 1e6);
