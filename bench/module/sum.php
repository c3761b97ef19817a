<?php
// sum(Pair) N times, the struct made per call, after a warm-up; prints the
// time per call in nanoseconds.
//   sum.php <ior-file> N
[, $iorFile, $n] = $argv;
$calculator = new TessarinObject(trim(file_get_contents($iorFile)));
function once($calculator)
{
    $pair = new TessarinStruct("IDL:Demo/Pair:1.0");
    $pair->a = 40;
    $pair->b = 2;
    return $calculator->sum($pair);
}
for ($i = 0; $i < $n / 10 + 1; $i++) {
    once($calculator);
}
$start = hrtime(true);
for ($i = 0; $i < $n; $i++) {
    if (once($calculator) !== 42) {
        fwrite(STDERR, "sum.php: wrong result\n");
        exit(1);
    }
}
printf("%.0f\n", (hrtime(true) - $start) / $n);
