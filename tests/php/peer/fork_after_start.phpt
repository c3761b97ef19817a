--TEST--
pcntl_fork after the ORB started: every CORBA call of the child fails at once with one warning and the parent's ORB goes on, for calls at the same time, a child alone, and an object the parent serves
--EXTENSIONS--
pcntl
--ENV--
TESSARIN_PHP_LEAKS=0
--FILE--
<?php
$dir = get_cfg_var("tessarin_test.peer_dir");
$echo = new TessarinObject(trim(file_get_contents("$dir/echo.ior")));
var_dump($echo->echoLong(1));
$report = sys_get_temp_dir() . "/tessarin-fork-" . getmypid();

// Runs $work, counting its answers and its warnings by text.
function tally(callable $work, int $count): string {
    $warnings = [];
    set_error_handler(function ($level, $message) use (&$warnings) {
        $warnings[$message] = ($warnings[$message] ?? 0) + 1;
        return true;
    });
    $answered = 0;
    for ($i = 1; $i <= $count; $i++)
        if ($work($i) === $i) $answered++;
    restore_error_handler();
    $text = "$answered of $count answered";
    foreach ($warnings as $message => $n) $text .= "; $n x $message";
    return $text;
}

// Forks; the child runs $child and reports through a file, the parent runs
// $parent meanwhile, then waits for the child.
function forked(string $case, callable $child, callable $parent) {
    global $report;
    $pid = pcntl_fork();
    if ($pid == 0) {
        file_put_contents($report, $child());
        exit(0);
    }
    $mine = $parent();
    pcntl_waitpid($pid, $status);
    echo "== $case\nchild (exit ", pcntl_wexitstatus($status), "): ", file_get_contents($report),
         "\nparent: $mine\n";
}

forked("both at once",
       fn() => tally(fn($i) => $echo->echoLong($i), 300),
       fn() => tally(fn($i) => $echo->echoLong($i), 300));
forked("the child alone, the parent after it exited",
       fn() => tally(fn($i) => $echo->echoLong($i), 3) . "\n"
               . tally(fn($i) => tessarin_string_to_object(trim(file_get_contents("$dir/echo.ior"))) ?? -1, 1) . "\n"
               . tally(fn($i) => tessarin_run() ?? -1, 1),
       fn() => "waits");
var_dump($echo->echoLong(2));

// An object the parent serves: the child reaches neither it nor the ORB;
// after the child, another process calls it while the parent serves.
class Echoer { function add($a, $b) { return $a + $b; } }
$served = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
file_put_contents("$report.ior", tessarin_object_to_string($served));
forked("an object the parent serves",
       fn() => tally(fn($i) => $served->add($i, 0), 2) . "\n" . tally(fn($i) => tessarin_run() ?? -1, 1),
       fn() => "serves");
file_put_contents("$report.php", <<<'PHP'
<?php
$served = new TessarinObject(file_get_contents($argv[1]));
echo "another process: ", $served->add(40, 2), "\n";
exec("kill -TERM " . (int)$argv[2]);
PHP);
$client = proc_open([PHP_BINARY, "-n",
                     "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                     "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                     "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
                     "$report.php", "$report.ior", getmypid()],
                    [1 => ["file", "$report.out", "w"], 2 => ["file", "$report.out", "a"]], $pipes);
tessarin_run(); // until the other process's SIGTERM
proc_close($client);
echo file_get_contents("$report.out");
array_map("unlink", glob("$report*"));
?>
--EXPECT--
int(1)
== both at once
child (exit 0): 0 of 300 answered; 300 x No ORB in this process: it was forked after the ORB started; fork before the first CORBA call
parent: 300 of 300 answered
== the child alone, the parent after it exited
child (exit 0): 0 of 3 answered; 3 x No ORB in this process: it was forked after the ORB started; fork before the first CORBA call
0 of 1 answered; 1 x No ORB in this process: it was forked after the ORB started; fork before the first CORBA call
0 of 1 answered; 1 x No ORB in this process: it was forked after the ORB started; fork before the first CORBA call
parent: waits
int(2)
== an object the parent serves
child (exit 0): 0 of 2 answered; 2 x No ORB in this process: it was forked after the ORB started; fork before the first CORBA call
0 of 1 answered; 1 x No ORB in this process: it was forked after the ORB started; fork before the first CORBA call
parent: serves
another process: 42
