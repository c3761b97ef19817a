--TEST--
A served PHP method throws TessarinUserException: a C++ client, a Combat client and a PHP client catch it with its members
--INI--
tessarin.ExtendedTypes=1
tessarin.Exceptions=1
--SKIPIF--
<?php if (!getenv("TESSARIN_JUDGE_CLIENT")) die("skip TESSARIN_JUDGE_CLIENT not set"); ?>
--FILE--
<?php
$here = getenv("TESSARIN_EXTENDED_PHP_DIR") ?: __DIR__;
require "$here/../process.inc";
$peerDir = get_cfg_var("tessarin_test.peer_dir");
$dir = sys_get_temp_dir() . "/tessarin-judge-" . getmypid();
mkdir($dir);
$iorFile = "$dir/judge.ior";
$server = proc_open([PHP_BINARY, "-n",
    "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
    "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
    "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
    "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0",
    "-d", "tessarin.ExtendedTypes=1", "-d", "tessarin.Exceptions=1",
    "$here/serve_judge.inc", $iorFile],
    [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/err", "w"]], $pipes);
for ($i = 0; $i < 300 && !file_exists($iorFile); $i++)
    usleep(100000);

echo "C++ client:\n";
passthru(escapeshellarg(getenv("TESSARIN_JUDGE_CLIENT")) . " " . escapeshellarg($iorFile));

echo "Combat client:\n";
$ird = trim(file_get_contents("$peerDir/ird.ior"));
exec("cd " . escapeshellarg($dir) . " && idl2tcl --ir " . escapeshellarg($ird) . " --name judge_ir 2>&1", $out, $rc);
if ($rc != 0)
    echo implode("\n", $out), "\n";
passthru("tclsh " . escapeshellarg(getenv("TESSARIN_JUDGE_TCL")) . " $dir/judge_ir.tcl " . escapeshellarg($iorFile));

echo "PHP client:\n";
$judge = new TessarinObject(trim(file_get_contents($iorFile)));
var_dump($judge->twice(21));
$s = new TessarinStruct("IDL:Extended/Sample:1.0");
$s->id = 1000;
$s->label = "php";
$s->t = [0, 0, 0];
$s->c = new TessarinUnion("IDL:Extended/Choice:1.0", 1, 0);
$s->price = "0";
try {
    $judge->check($s);
} catch (TessarinUserException $e) {
    var_dump($e->getRepositoryId(), $e->reason, $e->getMembers()["code"], $e->detail->label);
}

endProcess($server);
echo "server's standard error:\n", file_get_contents("$dir/err");
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
C++ client:
twice 2199023255552
check id=5 label=cafU+233
check Refused reason=too big code=500 detail.id=500 detail.label=cafU+233 detail.c=3
reject Rejected reason=rejected code=-7 where=1,2 t=1,2,0
Combat client:
twice 42
reject IDL:Extended/Rejected:1.0 reason=rejected code=600 where=3,4 t=3 4 0
PHP client:
int(42)
string(24) "IDL:Extended/Refused:1.0"
string(7) "too big"
int(1000)
string(3) "php"
server's standard error:
