--TEST--
Served methods answered while the serving script waits: an exception, exit(), a fatal error, a runaway recursion and a time limit in a method; SIGTERM during a method; a callback during the script's own call; 8 clients at once
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-served-requests-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/server.php", <<<'PHP'
<?php
function deeper($n) { return $n ? deeper($n - 1) + 1 : 0; }
class Echoer {
    function add($a, $b) {
        switch ($a) {
            case -1: throw new RuntimeException("boom");
            case -2: exit(3);
            case -3: @trigger_error("the method gives up", E_USER_ERROR);
            case -4: return deeper(PHP_INT_MAX);
            case -5: usleep(500000); break;
            case -6: set_time_limit(1); for (;;);
        }
        return $a + $b;
    }
    // Calls back the caller's own object while the caller waits for this reply.
    function same($e) { return $e->add(20, 22) == 42; }
}
register_shutdown_function(function () { echo "shutdown function\n"; });
$servant = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
file_put_contents($argv[1] . ".tmp", tessarin_object_to_string($servant));
rename($argv[1] . ".tmp", $argv[1]);
tessarin_run();
echo "tessarin_run returned\n";
PHP);

// Without PHP's own allocator (USE_ZEND_ALLOC=0 in the sanitizer build)
// memory_limit holds only with its tracked allocations, and the runaway
// recursion must meet it.
function php(array $args, string $out) {
    $env = getenv() + ["USE_TRACKED_ALLOC" => "1"];
    return proc_open(array_merge([PHP_BINARY, "-n",
                     "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                     "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                     "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
                     "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0", "-d", "memory_limit=64M"], $args),
                     [1 => ["file", $out, "w"], 2 => ["redirect", 1]], $pipes, null, $env);
}

// Starts a server, makes `$call` (with its reference), then one more call;
// prints how the server ended (at most 10 s) and what it wrote.
function serve(string $name, callable $call) {
    global $dir;
    $ior = "$dir/$name.ior";
    $server = php(["$dir/server.php", $ior], "$dir/$name.out");
    for ($i = 0; $i < 200 && !file_exists($ior); $i++) usleep(50000);
    $client = new TessarinObject(file_get_contents($ior));
    echo "== $name\n";
    $call($client, $server);
    var_dump(@$client->add(1, 2));
    for ($i = 0; ($status = proc_get_status($server))["running"] && $i < 20; $i++) usleep(50000);
    if ($status["running"]) {
        proc_terminate($server);
        for ($i = 0; ($status = proc_get_status($server))["running"] && $i < 200; $i++) usleep(50000);
    }
    echo "server: ", $status["running"] ? "still running" : "exit " . $status["exitcode"], "\n";
    if ($status["running"]) proc_terminate($server, SIGKILL);
    proc_close($server);
    echo preg_replace('/ in \S+ on line \d+/', "", file_get_contents("$dir/$name.out"));
}

// What the client hears of a failed served call.
function failed($client, $a) {
    set_error_handler(function ($no, $text) { echo "client: $text\n"; return true; });
    var_dump($client->add($a, 0));
    restore_error_handler();
}

foreach ([-1 => "exception", -2 => "exit", -3 => "fatal", -4 => "recursion", -6 => "timeout"] as $a => $name)
    serve($name, fn($client) => failed($client, $a));

serve("sigterm", function ($client, $server) {
    // The signal arrives while the method sleeps: the call is answered, then
    // the server ends; the call after it finds none.
    $pid = proc_get_status($server)["pid"];
    $killer = proc_open(["sh", "-c", "sleep 0.2; kill -TERM $pid"], [], $pipes);
    var_dump($client->add(-5, 6));
    proc_close($killer);
    usleep(300000);
});

serve("callback", function ($client) {
    class Local { function add($a, $b) { return $a + $b; } }
    $mine = new TessarinObject(new Local, "IDL:BridgeTest/Echo:1.0");
    var_dump($client->same($mine));
});

serve("clients", function ($client) {
    global $dir;
    $ior = "$dir/clients.ior";
    file_put_contents("$dir/client.php", <<<'PHP'
<?php
$s = new TessarinObject(file_get_contents($argv[1]));
$bad = 0;
for ($i = 0; $i < 100; $i++) if ($s->add($i, $argv[2]) !== $i + (int)$argv[2]) $bad++;
echo "client $argv[2]: $bad wrong\n";
PHP);
    $clients = [];
    for ($k = 0; $k < 8; $k++)
        $clients[] = php(["$dir/client.php", $ior, $k], "$dir/client$k.out");
    foreach ($clients as $k => $c) {
        proc_close($c);
        echo file_get_contents("$dir/client$k.out");
    }
});

array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
== exception
client: CORBA::SystemException: UNKNOWN (minor 0x54530006, completed MAYBE)
NULL
int(3)
server: exit 0

Warning: Echoer::add() threw RuntimeException: boom
[TessarinObject::Invoke] Echoer::add() for operation "add" of IDL:BridgeTest/Echo:1.0: the method threw RuntimeException: boom; catch it there, or throw a TessarinUserException of a declared exception (the client gets UNKNOWN)
tessarin_run returned
shutdown function
== exit
client: CORBA::SystemException: UNKNOWN (minor 0x54530007, completed MAYBE)
NULL
NULL
server: exit 3
[TessarinObject::Invoke] Echoer::add() for operation "add" of IDL:BridgeTest/Echo:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
shutdown function
== fatal
client: CORBA::SystemException: UNKNOWN (minor 0x54530007, completed MAYBE)
NULL
NULL
server: exit 255

Fatal error: the method gives up
[TessarinObject::Invoke] Echoer::add() for operation "add" of IDL:BridgeTest/Echo:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
shutdown function
== recursion
client: CORBA::SystemException: UNKNOWN (minor 0x54530007, completed MAYBE)
NULL
NULL
server: exit 255

Fatal error: Allowed memory size of 67108864 bytes exhausted (tried to allocate %d bytes)
[TessarinObject::Invoke] Echoer::add() for operation "add" of IDL:BridgeTest/Echo:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
shutdown function
== timeout
client: CORBA::SystemException: UNKNOWN (minor 0x54530007, completed MAYBE)
NULL
NULL
server: exit 255

Fatal error: Maximum execution time of 1 second exceeded
[TessarinObject::Invoke] Echoer::add() for operation "add" of IDL:BridgeTest/Echo:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
shutdown function
== sigterm
int(1)
NULL
server: exit 0
tessarin_run returned
shutdown function
== callback
bool(true)
int(3)
server: exit 0
tessarin_run returned
shutdown function
== clients
client 0: 0 wrong
client 1: 0 wrong
client 2: 0 wrong
client 3: 0 wrong
client 4: 0 wrong
client 5: 0 wrong
client 6: 0 wrong
client 7: 0 wrong
int(3)
server: exit 0
tessarin_run returned
shutdown function
