--TEST--
Failures of a served object go to PHP's error log (error_log), naming class, method, operation and interface; results of the wrong type under tessarin.StrictTypes
--SKIPIF--
<?php if (!getenv("TESSARIN_SERVANT_CLIENT")) die("skip TESSARIN_SERVANT_CLIENT not set"); ?>
--FILE--
<?php
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/peers.inc";
$log = sys_get_temp_dir() . "/tessarin-served-log-" . getmypid() . ".log";
$server = startServer("$here/serve_sloppy.inc", ["error_log" => $log, "log_errors" => "1",
                                                   "tessarin.StrictTypes" => "1"]);
// command => the client's reply (the lines logged follow, in order)
foreach (cppClient($server[1], ["describe", "x", "fail", "now", "risky", "2", "mix", "1", "2.5",
                                "level", "undeclared"]) as $reply) {
    echo $reply, "\n";
}
[$code, $out, $err] = stopServer($server);
echo "-- error log\n";
// PHP writes each line after the time: "[03-Jan-2027 15:00:00 UTC] ".
echo str_replace($here, "HERE", preg_replace('/^\[[^\]]+\] /m', "", file_get_contents($log)));
echo "-- standard error\n", $err;
unlink($log);
?>
--EXPECT--
describe system NO_IMPLEMENT minor=0x54530003 completed=1
fail system UNKNOWN minor=0x54530006 completed=2
risky system BAD_OPERATION minor=0x54530004 completed=2
mix system BAD_OPERATION minor=0x54530004 completed=2
level system NO_IMPLEMENT minor=0x54530001 completed=1
undeclared system BAD_OPERATION minor=0x54530008 completed=1
-- error log
[TessarinObject::Invoke] SloppyWorker::describe() for operation "describe" of IDL:ServantTest/Worker:1.0: the class has no such method; declare it public (or give the class __call) (the client gets NO_IMPLEMENT)
PHP Warning:  SloppyWorker::fail() threw RuntimeException: refused: now in HERE/serve_sloppy.inc on line 30
[TessarinObject::Invoke] SloppyWorker::fail() for operation "fail" of IDL:ServantTest/Worker:1.0: the method threw RuntimeException: refused: now; catch it there, or throw a TessarinUserException of a declared exception (the client gets UNKNOWN)
[TessarinObject::Invoke] SloppyWorker::risky() for operation "risky" of IDL:ServantTest/Worker:1.0: the result (array) does not convert to long: Value must be of IDL type long, array given (the client gets BAD_OPERATION)
[TessarinObject::Invoke] SloppyWorker::mix() for operation "mix" of IDL:ServantTest/Worker:1.0: an out value does not convert to its IDL type: Value must be of IDL type string, array given (the client gets BAD_OPERATION)
[TessarinObject::Invoke] SloppyWorker::__get() for operation "_get_level" of IDL:ServantTest/Worker:1.0: attributes are not served; set tessarin.ServeAttributes=1 to answer them from the object's properties
[TessarinImplementation::invoke] "undeclared" not served by SloppyWorker (IDL:ServantTest/Worker:1.0): Could not find operation "undeclared"
-- standard error
[TessarinObject::Invoke] call_user_function failed
[TessarinImplementation::invoke] Exception
[TessarinImplementation::invoke] Exception
Getting properties from PHP is not implemented yet.