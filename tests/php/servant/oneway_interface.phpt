--TEST--
A oneway operation does not wait for the servant; a PHP-served object answers _get_interface with its definition
--SKIPIF--
<?php if (!getenv("TESSARIN_SERVANT_CLIENT")) die("skip TESSARIN_SERVANT_CLIENT not set"); ?>
--FILE--
<?php
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/peers.inc";
$go = sys_get_temp_dir() . "/tessarin-oneway-go-" . getmypid();
$seen = sys_get_temp_dir() . "/tessarin-oneway-seen-" . getmypid();
// The served note() waits for $go before it writes $seen: had the call
// waited for the method, the method would have timed out first.
$server = startServer("$here/serve_worker.inc", [], ["TESSARIN_NOTE_GO" => $go, "TESSARIN_NOTE_SEEN" => $seen]);
$worker = new TessarinObject(trim(file_get_contents($server[1])));
var_dump($worker->note("hello"));
touch($go);
for ($i = 0; $i < 200 && !file_exists($seen); $i++) {
    usleep(50000);
}
echo file_get_contents($seen), "\n";
var_dump($worker->describe("after"));
echo implode("\n", cppClient($server[1], ["interface"])), "\n";
stopServer($server);
unlink($go);
unlink($seen);

$server = startServer("$here/serve_object.inc", [], [], ["PhpWorker", "IDL:ServantTest/Base:1.0"]);
echo implode("\n", cppClient($server[1], ["interface"])), "\n";
stopServer($server);
?>
--EXPECT--
NULL
hello after go
string(15) "described after"
interface IDL:ServantTest/Worker:1.0
interface IDL:ServantTest/Base:1.0
