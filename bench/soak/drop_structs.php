<?php
// Resident memory before and after making and dropping COUNT TessarinStructs
// (each found in the repository): prints "structs=N rss_kb=before,after".
[$self, $count] = $argv + [null, 50000];
function rssKb(): int
{
    preg_match('/VmRSS:\s+(\d+)/', file_get_contents('/proc/self/status'), $m);
    return (int) $m[1];
}
$warmup = new TessarinStruct("IDL:Demo/Pair:1.0");
$before = rssKb();
for ($i = 0; $i < $count; $i++) {
    $pair = new TessarinStruct("IDL:Demo/Pair:1.0");
    $pair->a = $i;
}
unset($pair);
printf("structs=%d rss_kb=%d,%d\n", $count, $before, rssKb());
