<?php
// One extended-types soak client: calls the Soak::Mirror in the IOR file for
// SECONDS (a struct and a long long in anys, a sequence of anys, a union, a
// user exception), checks every answer, and samples its own resident memory
// every STEP seconds. Prints one line: calls=N errors=N rss_kb=a,b,...
[$self, $iorFile, $seconds, $step] = $argv + [null, null, 60, 5];
$errors = 0;
$expected = 0;
set_error_handler(function ($no, $text) use (&$errors, &$expected) {
    if (strpos($text, "User exception: IDL:Soak/Refused:1.0") !== false)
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

$mirror = new TessarinObject(trim(file_get_contents($iorFile)));
$calls = 0;
$samples = [rssKb()];
$start = microtime(true);
$nextSample = $start + $step;
for ($i = 0;; $i++) {
    $point = new TessarinStruct("IDL:Soak/Point:1.0");
    $point->x = $i;
    $point->y = -$i;
    $back = $mirror->echo($point);
    if (!$back instanceof TessarinStruct || $back->x !== $i || $back->y !== -$i)
        $errors++;
    if ($mirror->echo(new TessarinAny($i, "long long")) !== $i)
        $errors++;
    $anys = [$i, "two", 3.5, [4, 5]];
    if ($mirror->echoAnys($anys) !== $anys)
        $errors++;
    $choice = $mirror->echoChoice(new TessarinUnion("IDL:Soak/Choice:1.0", 2, "text $i"));
    if (!$choice instanceof TessarinUnion || $choice->text !== "text $i")
        $errors++;
    $calls += 4;
    if ($i % 16 == 0) {
        $before = $expected;
        $mirror->refuse("no $i");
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
