<?php
// add(2, 3) N times on the Demo::Calculator in the IOR file, after a
// warm-up; prints the time per call in nanoseconds. TESSARIN_BENCH_HOOKS
// (bench/module/hooks) "request", "reply" or "both" registers hooks that do
// nothing.
//   add.php <ior-file> N
[, $iorFile, $n] = $argv;
$hooks = getenv("TESSARIN_BENCH_HOOKS");
if ($hooks == "request" || $hooks == "both")
    tessarin_on_request(function (string $operation, string $target, array &$contexts) {});
if ($hooks == "reply" || $hooks == "both")
    tessarin_on_reply(function (array $event) {});
$calculator = new TessarinObject(trim(file_get_contents($iorFile)));
for ($i = 0; $i < $n / 10 + 1; $i++) {
    $calculator->add(2, 3);
}
$start = hrtime(true);
for ($i = 0; $i < $n; $i++) {
    if ($calculator->add(2, 3) !== 5) {
        fwrite(STDERR, "add.php: wrong result\n");
        exit(1);
    }
}
printf("%.0f\n", (hrtime(true) - $start) / $n);
