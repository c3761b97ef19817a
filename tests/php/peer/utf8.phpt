--TEST--
With tessarin.ORBNativeCharCodeSet=UTF-8, UTF-8 strings travel intact both ways: to a PHP servant with the same setting, from a Tcl (Combat) client to it, and transcoded for a C++ peer whose native code set is ISO-8859-1
--SKIPIF--
<?php if (!shell_exec("command -v tclsh idl2tcl")) die("skip Tcl Combat (tcl-combat) not installed"); ?>
--INI--
tessarin.ORBNativeCharCodeSet=UTF-8
--FILE--
<?php
require getenv("TESSARIN_PEER_PHP_DIR") . "/../process.inc";
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$peer = new TessarinObject($ior);
var_dump(bin2hex($peer->echoString("café")));

$dir = sys_get_temp_dir() . "/tessarin-utf8-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/server.php", <<<'PHP'
<?php
class Echoer {
    function echoString($v) { return "received " . bin2hex($v) . " " . $v; }
    function mix($a, &$b, &$c) { $b = "Ωmega ✓"; return $a; }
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
                     "-d", "tessarin.ORBNativeCharCodeSet=UTF-8",
                     "$dir/server.php", "$dir/served.ior"],
                    [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/out", "a"]], $pipes);
for ($i = 0; $i < 200 && !file_exists("$dir/served.ior"); $i++) usleep(50000);
$served = new TessarinObject(file_get_contents("$dir/served.ior"));
var_dump($served->echoString("Ωmega ✓"));
$b = null;
$c = 0.0;
$served->mix(1, $b, $c);
var_dump($b === "Ωmega ✓");

// Combat writes a string's characters as single bytes in its native code
// set, so it declares ISO-8859-1 and negotiates UTF-8 with the servant.
$port = substr(strrchr(get_cfg_var("tessarin.ORBIfaceRepoAddr"), ":"), 1);
exec("cd $dir && idl2tcl --name echo --ir corbaloc::127.0.0.1:$port/InterfaceRepository 2>&1", $output, $status);
file_put_contents("$dir/client.tcl", <<<TCL
package require combat
corba::init -ORBNativeCodeSet iso8859-1
source echo.tcl
fconfigure stdout -encoding utf-8
set obj [corba::string_to_object file://$dir/served.ior]
puts [\$obj echoString "caf\u00e9 \u03a9mega \u2713"]
TCL);
echo shell_exec("cd $dir && timeout 20 tclsh client.tcl 2>&1");
endProcess($server);
echo file_get_contents("$dir/out");
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
string(10) "636166c3a9"
string(40) "received cea96d65676120e29c93 Ωmega ✓"
bool(true)
received 636166c3a920cea96d65676120e29c93 café Ωmega ✓
