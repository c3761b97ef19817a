--TEST--
A served method that fails: the client's system exception (static stubs and Combat) and the serving script
--SKIPIF--
<?php if (!getenv("TESSARIN_SERVANT_CLIENT")) die("skip TESSARIN_SERVANT_CLIENT not set"); ?>
--ENV--
TESSARIN_PHP_LEAKS=0
--FILE--
<?php
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/peers.inc";
// how => what the serving script shows, and whether it goes on serving.
$rows = [
    "exception" => ["RuntimeException: refused by the script", true],
    "error" => ["DivisionByZeroError: Division by zero", true],
    "undefined" => ["Error: Call to undefined function no_such_function()", true],
    "exit" => ["", false],
    "fatal" => ["Fatal error: the script gives up", false],
];
foreach ($rows as $how => [$shown, $goesOn]) {
    echo "-- $how\n";
    $server = startServer("$here/serve_worker.inc");
    // A later call shows whether the server still serves.
    $cpp = cppClient($server[1], ["fail", $how, "fail", ""]);
    // Once the script has ended, the object is gone or its port closed.
    echo "static: ", preg_replace('/system (OBJECT_NOT_EXIST|TRANSIENT|COMM_FAILURE) .*/', "the object is gone", implode(" | ", $cpp)), "\n";
    if ($goesOn) {
        echo "combat: ", implode(" | ", combatClient($server[1], ["fail $how", "fail {}"])), "\n";
    } else {
        // The script has ended: Combat meets a server of its own.
        $again = startServer("$here/serve_worker.inc");
        echo "combat: ", implode(" | ", combatClient($again[1], ["fail $how"])), "\n";
        stopServer($again);
    }
    [$code, $out, $err] = stopServer($server);
    echo "server: exit ", $code, ", ", $shown === "" || str_contains($out . $err, $shown) ? "shows it" : "MISSING: $out$err", "\n";
    if (str_contains($out . $err, "unfreed")) {
        echo "native state left: $out$err\n";
    }
}
// An operation the interface lacks: nothing ran.
$server = startServer("$here/serve_worker.inc");
echo "-- undeclared\n", implode(" | ", cppClient($server[1], ["undeclared"])), "\n";
[$code, , $err] = stopServer($server);
echo $err;
?>
--EXPECT--
-- exception
static: fail system UNKNOWN minor=0x54530006 completed=2 | fail result=1
combat: fail exception: IDL:omg.org/CORBA/UNKNOWN:1.0 COMPLETED_MAYBE | fail {}: result 1
server: exit stopped, shows it
-- error
static: fail system UNKNOWN minor=0x54530006 completed=2 | fail result=1
combat: fail error: IDL:omg.org/CORBA/UNKNOWN:1.0 COMPLETED_MAYBE | fail {}: result 1
server: exit stopped, shows it
-- undefined
static: fail system UNKNOWN minor=0x54530006 completed=2 | fail result=1
combat: fail undefined: IDL:omg.org/CORBA/UNKNOWN:1.0 COMPLETED_MAYBE | fail {}: result 1
server: exit stopped, shows it
-- exit
static: fail system UNKNOWN minor=0x54530007 completed=2 | fail the object is gone
combat: fail exit: IDL:omg.org/CORBA/UNKNOWN:1.0 COMPLETED_MAYBE
server: exit 3, shows it
-- fatal
static: fail system UNKNOWN minor=0x54530007 completed=2 | fail the object is gone
combat: fail fatal: IDL:omg.org/CORBA/UNKNOWN:1.0 COMPLETED_MAYBE
server: exit 255, shows it
-- undeclared
undeclared system BAD_OPERATION minor=0x54530008 completed=1
[TessarinImplementation::invoke] "undeclared" not served by PhpWorker (IDL:ServantTest/Worker:1.0): Could not find operation "undeclared"
