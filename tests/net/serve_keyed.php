<?php
// Serves a NetTest::Slow under the fixed object key "slow", writes its IOR
// to $argv[1] and a line per request to $argv[2].
class Slow {
    function hold($ms) {
        global $argv;
        file_put_contents($argv[2], "hold $ms\n", FILE_APPEND);
        usleep($ms * 1000);
        return $ms;
    }
}
$slow = new TessarinObject(new Slow, "IDL:NetTest/Slow:1.0", "slow");
file_put_contents($argv[1] . ".tmp", tessarin_object_to_string($slow));
rename($argv[1] . ".tmp", $argv[1]);
tessarin_run();
