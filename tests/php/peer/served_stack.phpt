--TEST--
A served method that recurses through PHP's own functions meets PHP's stack limit, measured on the thread that runs it: the call fails, the server serves on
--SKIPIF--
<?php if (PHP_VERSION_ID < 80300) die("skip PHP checks its stack from 8.3 on"); ?>
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-served-stack-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/server.php", <<<'PHP'
<?php
// Each level passes through array_map: C frames, which PHP counts.
function deeper($n) { return array_map('deeper', [$n + 1])[0]; }
class Echoer {
    function add($a, $b) { return $a < 0 ? deeper(0) : $a + $b; }
}
$servant = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
file_put_contents($argv[1] . ".tmp", tessarin_object_to_string($servant));
rename($argv[1] . ".tmp", $argv[1]);
tessarin_run();
PHP);
$ior = "$dir/server.ior";
$server = proc_open([PHP_BINARY, "-n", "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                     "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                     "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
                     "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0", "-d", "memory_limit=1G",
                     "$dir/server.php", $ior],
                    [1 => ["file", "$dir/server.out", "w"], 2 => ["file", "$dir/server.out", "a"]], $pipes);
for ($i = 0; $i < 200 && !file_exists($ior); $i++) usleep(50000);
$client = new TessarinObject(file_get_contents($ior));
set_error_handler(function ($no, $text) { echo "client: $text\n"; return true; });
var_dump($client->add(-1, 0));
restore_error_handler();
var_dump($client->add(1, 2));
proc_terminate($server);
for ($i = 0; proc_get_status($server)["running"] && $i < 200; $i++) usleep(50000);
if (proc_get_status($server)["running"]) proc_terminate($server, SIGKILL);
proc_close($server);
echo preg_replace('/ in \S+ on line \d+/', "", file_get_contents("$dir/server.out"));
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
client: CORBA::SystemException: UNKNOWN (minor 0x54530006, completed MAYBE)
NULL
int(3)

Warning: Echoer::add() threw Error: Maximum call stack size of %d bytes%sreached. Infinite recursion?
[TessarinObject::Invoke] Echoer::add() for operation "add" of IDL:BridgeTest/Echo:1.0: the method threw Error: Maximum call stack size of %d bytes%sreached. Infinite recursion?; catch it there, or throw a TessarinUserException of a declared exception (the client gets UNKNOWN)
