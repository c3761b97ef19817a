<?php
// One client of the scale run: calls echoLong for $argv[2] seconds after
// the start time $argv[3]; prints its call count.
$echo = new TessarinObject(trim(file_get_contents($argv[1])));
while (microtime(true) < $argv[3]) usleep(1000);
$end = $argv[3] + $argv[2];
for ($n = 0; microtime(true) < $end; $n++) $echo->echoLong($n);
echo $n, "\n";
