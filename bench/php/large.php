<?php
// The PHP side of bench/php/run: one large-value case against the bridge
// tests' peer, timed per call in this script. Prints the median and the
// fastest call in milliseconds; with "memory", makes one call instead and
// prints the resident memory the process held above its level before the
// call, at its peak, in bytes.
//
//   tessarin-php large.php IOR_FILE CASE CALLS [memory]
[, $iorFile, $case, $calls] = $argv;
$memory = ($argv[4] ?? "") === "memory";
$echo = new TessarinObject(trim(file_get_contents($iorFile)));
const LONGS = 1000000;
const OCTETS = 10 * 1024 * 1024;

switch ($case) {
case "longs-result":
    $call = fn() => count($echo->makeLongs(LONGS)) === LONGS;
    break;
case "octets-result":
    $call = fn() => strlen($echo->blob(OCTETS)) === OCTETS;
    break;
case "longs-argument":
    $longs = range(0, LONGS - 1);
    $call = fn() => $echo->takeLongs($longs) === LONGS;
    break;
case "octets-argument":
    $bytes = str_repeat(implode("", array_map("chr", range(0, 255))), OCTETS / 256);
    $call = fn() => $echo->takeOctets($bytes) === OCTETS;
    break;
case "php-list":
    // PHP's own cost of a list as large as the longs result: made and freed.
    $call = fn() => count(range(0, LONGS - 1)) === LONGS;
    break;
case "php-string":
    // PHP's own cost of a string as large as the octets result: made and freed.
    $call = fn() => strlen(str_repeat("x", OCTETS)) === OCTETS;
    break;
default:
    fwrite(STDERR, "unknown case $case\n");
    exit(2);
}

function resident(string $field): int
{
    preg_match("/^$field:\s+(\d+) kB/m", file_get_contents("/proc/self/status"), $m);
    return (int)$m[1] * 1024;
}

if ($memory) {
    $echo->add(1, 2); // connection and repository reads, not the value's
    file_put_contents("/proc/self/clear_refs", "5"); // resets the peak
    $before = resident("VmRSS");
    if (!$call()) {
        fwrite(STDERR, "wrong answer\n");
        exit(1);
    }
    printf("%d\n", resident("VmHWM") - $before);
    exit(0);
}

$call();
$ms = [];
for ($i = 0; $i < (int)$calls; $i++) {
    $start = hrtime(true);
    if (!$call()) {
        fwrite(STDERR, "wrong answer\n");
        exit(1);
    }
    $ms[] = (hrtime(true) - $start) / 1e6;
}
sort($ms);
printf("%.3f %.3f\n", $ms[intdiv(count($ms), 2)], $ms[0]);
