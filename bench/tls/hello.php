<?php
// hello() N times on the TLS tests' Greeter in the IOR file, after a
// warm-up; prints the time per call in nanoseconds.
//   hello.php <ior-file> N
[, $iorFile, $n] = $argv;
$greeter = new TessarinObject(trim(file_get_contents($iorFile)));
for ($i = 0; $i < $n / 10 + 1; $i++) {
    $greeter->hello("C++");
}
$start = hrtime(true);
for ($i = 0; $i < $n; $i++) {
    if ($greeter->hello("C++") !== "hello C++") {
        fwrite(STDERR, "hello.php: wrong result\n");
        exit(1);
    }
}
printf("%.0f\n", (hrtime(true) - $start) / $n);
