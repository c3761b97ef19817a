<?php
// add(2, 3) N times on the Demo::Calculator in the IOR file, after a
// warm-up; prints the time per call in nanoseconds.
//   add.php <ior-file> N
[, $iorFile, $n] = $argv;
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
