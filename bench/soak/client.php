<?php
// One soak client: calls the Demo::Calculator in the IOR file for SECONDS
// (add, sum with a struct argument, divide by zero for the user exception),
// checks every answer, and samples its own resident memory every STEP
// seconds. Prints one line: calls=N errors=N rss_kb=a,b,...
[$self, $iorFile, $seconds, $step] = $argv + [null, null, 60, 5];
$errors = 0;
$expected = 0;
set_error_handler(function ($no, $text) use (&$errors, &$expected) {
    if (strpos($text, "User exception: IDL:Demo/DivisionByZero:1.0") !== false)
        $expected++;
    else {
        $errors++;
        fwrite(STDERR, "client: $text\n");
    }
    return true;
});

function rssKb(): int
{
    preg_match('/VmRSS:\s+(\d+)/', file_get_contents('/proc/self/status'), $m);
    return (int) $m[1];
}

$calculator = new TessarinObject(trim(file_get_contents($iorFile)));
$calls = 0;
$samples = [rssKb()];
$start = microtime(true);
$nextSample = $start + $step;
for ($i = 0;; $i++) {
    if ($calculator->add($i, 3) !== $i + 3)
        $errors++;
    $pair = new TessarinStruct("IDL:Demo/Pair:1.0");
    $pair->a = $i;
    $pair->b = 1;
    if ($calculator->sum($pair) !== $i + 1)
        $errors++;
    $calls += 2;
    if ($i % 16 == 0) {
        $before = $expected;
        $calculator->divide(1, 0);
        if ($expected != $before + 1)
            $errors++;
        $calls++;
    }
    $now = microtime(true);
    if ($now >= $nextSample) {
        $samples[] = rssKb();
        $nextSample += $step;
        if ($now - $start >= $seconds)
            break;
    }
}
printf("calls=%d seconds=%.1f errors=%d rss_kb=%s\n", $calls, microtime(true) - $start, $errors,
    implode(",", $samples));
