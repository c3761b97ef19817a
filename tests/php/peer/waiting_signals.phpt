--TEST--
SIGTERM, SIGINT and SIGQUIT end a call that waits on a silent peer as PHP's default ends the process (a CLI client, a CLI script that also serves, a page of php -S, SIGTERM and SIGQUIT), and end tessarin_run after an orderly shutdown; with a pcntl handler (async signals or ticks) the call ends at once with one warning, then the handler runs or exits
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-waiting-" . getmypid();
@mkdir($dir);
// Listened on and never answered.
$silent = stream_socket_server("tcp://127.0.0.1:0");
$silentPort = parse_url("tcp://" . stream_socket_get_name($silent, false), PHP_URL_PORT);

// PHP as started from a terminal: every one of the signals at its default
// (a shell's background job would have SIGINT and SIGQUIT ignored).
function php(array $args): array {
    return array_merge(["env", "--default-signal=TERM,INT,QUIT", PHP_BINARY, "-n",
        "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
        "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
        "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
        "-d", "tessarin.CallTimeout=60000"], $args);
}

// A reference that names the silent port.
file_put_contents("$dir/publish.php", '<?php class Echoer {}
echo tessarin_object_to_string(new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0"));');
$p = proc_open(php(["-d", "tessarin.PublishAddress=inet:127.0.0.1:$silentPort", "$dir/publish.php"]),
               [1 => ["pipe", "w"]], $pipes);
$silentIor = stream_get_contents($pipes[1]);
proc_close($p);

$prologue = '<?php class Echoer { function add($a, $b) { return $a + $b; } }
register_shutdown_function(function () { echo "shutdown function\n"; });
$ready = function () { file_put_contents(getenv("READY"), "ready"); };
';
$situations = [
    "client" => '$quiet = new TessarinObject(getenv("SILENT_IOR")); $ready(); $quiet->add(1, 2);
echo "call returned\n";',
    "serving client" => '$served = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
$quiet = new TessarinObject(getenv("SILENT_IOR")); $ready(); $quiet->add(1, 2);
echo "call returned\n";',
    "tessarin_run" => '$served = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
$ready(); tessarin_run(); echo "tessarin_run returned\n";',
    "php -S" => null,
];
// A script handler: the call gives up at once with one warning, then the
// handler runs (and may end the script).
$handled = [
    "client, async handler" => 'pcntl_async_signals(true);
pcntl_signal(SIGINT, function ($s) { echo "handler ran\n"; });
$quiet = new TessarinObject(getenv("SILENT_IOR")); $ready(); $quiet->add(1, 2);
echo "call returned\n";',
    "serving client, async handler" => 'pcntl_async_signals(true);
pcntl_signal(SIGQUIT, function ($s) { echo "handler ran\n"; });
$served = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
$quiet = new TessarinObject(getenv("SILENT_IOR")); $ready(); $quiet->add(1, 2);
echo "call returned\n";',
    "client, ticks handler" => 'declare(ticks=1);
pcntl_signal(SIGTERM, function ($s) { echo "handler ran\n"; });
$quiet = new TessarinObject(getenv("SILENT_IOR")); $ready(); $quiet->add(1, 2);
echo "call returned\n";',
    "client, handler exits" => 'pcntl_async_signals(true);
pcntl_signal(SIGINT, function ($s) { echo "handler ran\n"; exit(3); });
$quiet = new TessarinObject(getenv("SILENT_IOR")); $ready(); $quiet->add(1, 2);
echo "call returned\n";',
    "tessarin_run, async handler" => 'pcntl_async_signals(true);
pcntl_signal(SIGTERM, function ($s) { echo "handler ran\n"; exit(4); });
$served = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
$ready(); tessarin_run(); echo "tessarin_run returned\n";',
];
$handledSignals = ["client, async handler" => SIGINT, "serving client, async handler" => SIGQUIT,
    "client, ticks handler" => SIGTERM, "client, handler exits" => SIGINT,
    "tessarin_run, async handler" => SIGTERM];
file_put_contents("$dir/page.php", $prologue . $situations["client"]);

// Not under this build's sanitizers: they would report the helper's own leaks.
function freePort(): int {
    $p = proc_open([getenv("TESSARIN_FREE_PORT")], [1 => ["pipe", "w"]], $pipes, null,
                   array_diff_key(getenv(), ["LD_PRELOAD" => 1]));
    $port = (int) stream_get_contents($pipes[1]);
    proc_close($p);
    return $port;
}

$runs = [];
foreach ($situations as $name => $body) {
    $signals = ["SIGTERM" => SIGTERM, "SIGINT" => SIGINT, "SIGQUIT" => SIGQUIT];
    // php -S takes SIGINT itself and stops once the page it runs is done.
    if ($body === null) unset($signals["SIGINT"]);
    foreach ($signals as $signalName => $signal) $runs[] = [$name, $body, $signalName, $signal];
}
foreach ($handled as $name => $body) {
    $signal = $handledSignals[$name];
    $runs[] = [$name, $body, [SIGINT => "SIGINT", SIGTERM => "SIGTERM", SIGQUIT => "SIGQUIT"][$signal], $signal];
}
foreach ($runs as [$name, $body, $signalName, $signal]) {
    {
        $ready = "$dir/ready";
        @unlink($ready);
        $env = array_merge(getenv(), ["SILENT_IOR" => $silentIor, "READY" => $ready]);
        $out = "$dir/out";
        $client = null;
        if ($body === null) {
            $port = freePort();
            $process = proc_open(php(["-S", "127.0.0.1:$port", "-t", $dir]),
                                 [1 => ["file", $out, "w"], 2 => ["file", "/dev/null", "w"]], $pipes, null, $env);
            for ($i = 0; $i < 100 && !($client = @stream_socket_client("tcp://127.0.0.1:$port")); $i++) usleep(50000);
            fwrite($client, "GET /page.php HTTP/1.0\r\n\r\n");
        } else {
            file_put_contents("$dir/script.php", $prologue . $body);
            $process = proc_open(php(["$dir/script.php"]), [1 => ["file", $out, "w"], 2 => ["file", $out, "a"]],
                                 $pipes, null, $env);
        }
        for ($i = 0; $i < 200 && !file_exists($ready); $i++) usleep(50000);
        usleep(300000); // inside the wait
        $start = microtime(true);
        proc_terminate($process, $signal);
        for ($i = 0; ($status = proc_get_status($process))["running"] && $i < 200; $i++) usleep(50000);
        $took = microtime(true) - $start;
        echo "$name, $signalName: ", $status["running"] ? "still running"
            : ($status["signaled"] ? "ended by the signal" : "exit " . $status["exitcode"]),
            $took < 5 ? "" : " after $took s", "\n";
        if ($status["running"]) proc_terminate($process, SIGKILL);
        proc_close($process);
        if ($client) fclose($client);
        $output = str_replace($dir, "DIR", trim(file_get_contents($out)));
        if ($output !== "") echo "  ", str_replace("\n", "\n  ", $output), "\n";
    }
}
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
client, SIGTERM: ended by the signal
client, SIGINT: ended by the signal
client, SIGQUIT: ended by the signal
serving client, SIGTERM: ended by the signal
serving client, SIGINT: ended by the signal
serving client, SIGQUIT: ended by the signal
tessarin_run, SIGTERM: exit 0
  tessarin_run returned
  shutdown function
tessarin_run, SIGINT: exit 0
  tessarin_run returned
  shutdown function
tessarin_run, SIGQUIT: exit 0
  tessarin_run returned
  shutdown function
php -S, SIGTERM: ended by the signal
php -S, SIGQUIT: ended by the signal
client, async handler, SIGINT: exit 0
  Warning: CORBA::COMM_FAILURE in DIR/script.php on line 6
  handler ran
  call returned
  shutdown function
serving client, async handler, SIGQUIT: exit 0
  Warning: CORBA::COMM_FAILURE in DIR/script.php on line 7
  handler ran
  call returned
  shutdown function
client, ticks handler, SIGTERM: exit 0
  Warning: CORBA::COMM_FAILURE in DIR/script.php on line 6
  handler ran
  call returned
  shutdown function
client, handler exits, SIGINT: exit 3
  Warning: CORBA::COMM_FAILURE in DIR/script.php on line 6
  handler ran
  shutdown function
tessarin_run, async handler, SIGTERM: exit 4
  handler ran
  shutdown function
