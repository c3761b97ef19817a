--TEST--
A PHP object served by a second PHP process: replies, user exception, refusals
--SKIPIF--
<?php if (!getenv("TESSARIN_PHP_EXTENSION")) die("skip TESSARIN_PHP_EXTENSION not set"); ?>
--FILE--
<?php
// The suite may run from a copy; its include files stay in the source tree.
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require_once "$here/peers.inc";
$dir = sys_get_temp_dir() . "/tessarin-servant-" . getmypid();
mkdir($dir);
$iorFile = "$dir/worker.ior";
$server = proc_open([PHP_BINARY, "-n",
    "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
    "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
    "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
    "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0",
    "$here/serve_worker.inc", $iorFile],
    [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/err", "w"]], $pipes);
for ($i = 0; $i < 300 && !file_exists($iorFile); $i++) {
    usleep(100000);
}
$worker = new TessarinObject(trim(file_get_contents($iorFile)));

$b = null;
$c = 2.5;
var_dump($worker->mix(5, $b, $c), $b, $c);
var_dump($worker->describe("remote"));
var_dump($worker->touch(7));
var_dump($worker->risky(3));
$worker->risky(-4);
var_dump($worker->risky(1));
$worker->absent();
$worker->level;

endProcess($server);
echo "server's standard error:\n", file_get_contents("$dir/err");
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
int(6)
string(5) "got 5"
float(5)
string(16) "described remote"
NULL
int(30)

Warning: User exception: IDL:ServantTest/Refused:1.0 in %s on line %d
int(10)

Warning: CORBA::SystemException: NO_IMPLEMENT (minor 0x54530003, completed NO) in %s on line %d

Warning: CORBA::SystemException: NO_IMPLEMENT (minor 0x54530001, completed NO) in %s on line %d
server's standard error:
[TessarinObject::Invoke] call_user_function failed
[TessarinObject::Invoke] PhpWorker::absent() for operation "absent" of IDL:ServantTest/Worker:1.0: the class has no such method; declare it public (or give the class __call) (the client gets NO_IMPLEMENT)
Getting properties from PHP is not implemented yet.
[TessarinObject::Invoke] PhpWorker::__get() for operation "_get_level" of IDL:ServantTest/Worker:1.0: attributes are not served; set tessarin.ServeAttributes=1 to answer them from the object's properties
