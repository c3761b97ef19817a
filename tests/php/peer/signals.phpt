--TEST--
SIGTERM and SIGINT end tessarin_run after an orderly ORB shutdown and the shutdown functions run; a pcntl handler runs while serving, and exit() from it stops the server
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-signals-" . getmypid();
@mkdir($dir);
$prologue = <<<'PHP'
<?php
class Echoer { function add($a, $b) { return $a + $b; } }
register_shutdown_function(function () { echo "shutdown function\n"; });
$servant = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
file_put_contents($argv[1] . ".tmp", tessarin_object_to_string($servant));
rename($argv[1] . ".tmp", $argv[1]);
PHP;

// Runs a server script, sends it the signals once it serves, waits (at most
// 10 s) for its end; prints its output and exit status.
function serve(string $name, string $body, array $signals) {
    global $dir, $prologue;
    file_put_contents("$dir/$name.php", $prologue . $body);
    $ior = "$dir/$name.ior";
    $server = proc_open([PHP_BINARY, "-n",
                         "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                         "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                         "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
                         "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0",
                         "$dir/$name.php", $ior],
                        [1 => ["file", "$dir/$name.out", "w"], 2 => ["file", "$dir/$name.out", "a"]], $pipes);
    for ($i = 0; $i < 200 && !file_exists($ior); $i++) usleep(50000);
    $client = new TessarinObject(file_get_contents($ior));
    foreach ($signals as $signal) {
        var_dump($client->add(1, 2)); // serving before each signal
        proc_terminate($server, $signal);
        usleep(200000);
    }
    // The exit status is reported once, by the first look after the end.
    for ($i = 0; ($status = proc_get_status($server))["running"] && $i < 200; $i++) usleep(50000);
    echo "== $name: ", $status["running"] ? "still running" : "exit " . $status["exitcode"], "\n";
    if ($status["running"]) proc_terminate($server, SIGKILL);
    proc_close($server);
    echo file_get_contents("$dir/$name.out");
}

serve("sigterm", 'tessarin_run(); echo "tessarin_run returned\n";', [SIGTERM]);
serve("sigint", 'tessarin_run(); echo "tessarin_run returned\n";', [SIGINT]);
serve("pcntl", <<<'PHP'
pcntl_async_signals(true);
$seen = 0;
pcntl_signal(SIGTERM, function () use (&$seen) {
    echo "handler ", ++$seen, "\n";
    if ($seen == 2) exit(4);
});
tessarin_run();
echo "not reached\n";
PHP, [SIGTERM, SIGTERM]);

array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
int(3)
== sigterm: exit 0
tessarin_run returned
shutdown function
int(3)
== sigint: exit 0
tessarin_run returned
shutdown function
int(3)
int(3)
== pcntl: exit 4
handler 1
handler 2
shutdown function
