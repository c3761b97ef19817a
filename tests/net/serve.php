<?php
// Serves a NetTest::Slow and writes its IOR to $argv[1].
class Slow {
    function hold($ms) { usleep($ms * 1000); return $ms; }
}
$slow = new TessarinObject(new Slow, "IDL:NetTest/Slow:1.0");
file_put_contents($argv[1] . ".tmp", tessarin_object_to_string($slow));
rename($argv[1] . ".tmp", $argv[1]);
tessarin_run();
