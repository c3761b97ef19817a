--TEST--
A served request that fails before the method runs (its repository stopped, an argument's type id it does not know) answers completed NO, and the server's line names the cause
--FILE--
<?php
// Not under this build's sanitizers: they would report the helper's own leaks.
function freePort(): string
{
    $p = proc_open([getenv("TESSARIN_FREE_PORT")], [1 => ["pipe", "w"]], $pipes, null,
                   array_diff_key(getenv(), ["LD_PRELOAD" => 1]));
    $port = trim(stream_get_contents($pipes[1]));
    proc_close($p);
    return $port;
}
$dir = sys_get_temp_dir() . "/tessarin-served-repo-" . getmypid();
@mkdir($dir);
// The server's own repository knows Echo only in part (with a base of its
// own, which only the repository knows of) and not Links.
file_put_contents("$dir/served.idl", <<<'IDL'
module BridgeTest {
  interface Base {};
  interface Echo : Base { long echoLong(in long v); boolean same(in Echo e); };
};
IDL);
file_put_contents("$dir/server.php", <<<'PHP'
<?php
class Served {
    function echoLong($v) { return $v + 1; }
    function same($e) { return false; }
}
$servant = new TessarinObject(new Served, "IDL:BridgeTest/Echo:1.0");
file_put_contents($argv[1] . ".tmp", tessarin_object_to_string($servant));
rename($argv[1] . ".tmp", $argv[1]);
tessarin_run();
PHP);
$start = function (array $command, string $ready, string $log) {
    $process = proc_open($command, [1 => ["file", $log, "w"], 2 => ["file", $log, "a"]], $pipes);
    for ($i = 0; $i < 200 && !file_exists($ready) && proc_get_status($process)["running"]; $i++) usleep(50000);
    return $process;
};
$stop = function ($process) {
    proc_terminate($process);
    for ($i = 0; $i < 100 && proc_get_status($process)["running"]; $i++) usleep(20000);
    if (proc_get_status($process)["running"]) proc_terminate($process, 9);
    proc_close($process);
};
$links = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/links.ior")));
set_error_handler(function ($type, $message) { echo "  warning: $message\n"; return true; });
// description cache off, then on: what the server has read it keeps.
foreach (["0", "300"] as $ttl) {
    echo "-- tessarin.InterfaceCacheTTL=$ttl\n";
    array_map("unlink", glob("$dir/*.ior"));
    for ($try = 0; $try < 5; $try++) {
        $port = freePort();
        $ird = $start([getenv("TESSARIN_IRD"), "--listen", "127.0.0.1:$port", "--ior-file", "$dir/ird.ior", "$dir/served.idl"],
                      "$dir/ird.ior", "$dir/ird.log");
        if (file_exists("$dir/ird.ior")) break;
        $stop($ird);
    }
    $server = $start([PHP_BINARY, "-n",
                      "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                      "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                      "-d", "tessarin.ORBIfaceRepoAddr=inet:127.0.0.1:$port",
                      "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0",
                      "-d", "tessarin.InterfaceCacheTTL=$ttl",
                      "$dir/server.php", "$dir/served.ior"], "$dir/served.ior", "$dir/server.log");
    $served = new TessarinObject(file_get_contents("$dir/served.ior"));
    echo "repository up\n";
    var_dump($served->echoLong(1), $served->same($served), $served->_is_a("IDL:BridgeTest/Base:1.0"));
    echo "an argument of a type the server's repository does not know\n";
    var_dump($served->same($links));
    $stop($ird);
    echo "repository stopped\n";
    var_dump($served->echoLong(2), $served->same($served), $served->_is_a("IDL:BridgeTest/Base:1.0"));
    $stop($server);
    // Only the module's lines: a sanitizer build's PHP wrapper adds its own.
    echo "server's lines:\n", str_replace($port, "PORT", implode("", preg_grep('/^\[Tessarin/', file("$dir/server.log"))));
}
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
-- tessarin.InterfaceCacheTTL=0
repository up
int(2)
bool(false)
bool(true)
an argument of a type the server's repository does not know
  warning: CORBA::SystemException: BAD_OPERATION (minor 0x5453000c, completed NO)
NULL
repository stopped
  warning: CORBA::SystemException: BAD_OPERATION (minor 0x5453000c, completed NO)
  warning: CORBA::SystemException: BAD_OPERATION (minor 0x5453000c, completed NO)
  warning: CORBA::%s
NULL
NULL
NULL
server's lines:
[TessarinImplementation::invoke] "same" not served by Served (IDL:BridgeTest/Echo:1.0): the type id "IDL:BridgeTest/Links:1.0" is no interface of the repository
[TessarinImplementation::invoke] "echoLong" not served by Served (IDL:BridgeTest/Echo:1.0): the Interface Repository at inet:127.0.0.1:PORT cannot be reached (%s)
[TessarinImplementation::invoke] "same" not served by Served (IDL:BridgeTest/Echo:1.0): the Interface Repository at inet:127.0.0.1:PORT cannot be reached (%s)
-- tessarin.InterfaceCacheTTL=300
repository up
int(2)
bool(false)
bool(true)
an argument of a type the server's repository does not know
  warning: CORBA::SystemException: BAD_OPERATION (minor 0x5453000c, completed NO)
NULL
repository stopped
int(3)
bool(false)
bool(true)
server's lines:
[TessarinImplementation::invoke] "same" not served by Served (IDL:BridgeTest/Echo:1.0): the type id "IDL:BridgeTest/Links:1.0" is no interface of the repository
