--TEST--
Serving a PHP object: a second PHP process serves it, this script calls it; out and inout values, user exceptions, a missing method, a PHP exception
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-serving-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/server.php", <<<'PHP'
<?php
class Echoer {
    function add($a, $b) { return $a + $b; }
    function getValue() { throw new RuntimeException("boom"); }
    function mix($a, &$b, &$c) { $b = "php got $a"; $c = $c + 1; return $a * 10; }
    function fail($code) {
        $f = new TessarinStruct("IDL:BridgeTest/Failure:1.0");
        $f->reason = "from PHP";
        $f->code = $code;
        tessarin_set_exception($f);
    }
}
$servant = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0");
file_put_contents($argv[1] . ".tmp", tessarin_object_to_string($servant));
rename($argv[1] . ".tmp", $argv[1]);
tessarin_run();
PHP);
$server = proc_open([PHP_BINARY, "-n",
                     "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                     "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                     "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
                     "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0",
                     "$dir/server.php", "$dir/served.ior"],
                    [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/err", "w"]], $pipes);
for ($i = 0; $i < 200 && !file_exists("$dir/served.ior"); $i++) usleep(50000);
$served = new TessarinObject(file_get_contents("$dir/served.ior"));
var_dump($served->add(2, 3));
$b = null;
$c = 1.5;
var_dump($served->mix(4, $b, $c), $b, $c);
$served->fail(9);
$served->echoLong(1);
$served->getValue();
var_dump($served->add(1, 1)); // the server goes on after an exception
proc_terminate($server);
proc_close($server);
echo file_get_contents("$dir/err");
echo file_get_contents("$dir/out");
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
int(5)
int(40)
string(9) "php got 4"
float(2.5)

Warning: User exception: IDL:BridgeTest/Failure:1.0 in %s on line %d
%Aint(2)
%A[TessarinObject::Invoke] call_user_function failed
[TessarinObject::Invoke] Echoer::echoLong() for operation "echoLong" of IDL:BridgeTest/Echo:1.0: the class has no such method; declare it public (or give the class __call) (the client gets NO_IMPLEMENT)
[TessarinObject::Invoke] Echoer::getValue() for operation "getValue" of IDL:BridgeTest/Echo:1.0: the method threw RuntimeException: boom; catch it there, or throw a TessarinUserException of a declared exception (the client gets UNKNOWN)

Warning: Echoer::getValue() threw RuntimeException: boom in %s on line %d
