--TEST--
A fatal error or exit() during a module call ends the script in order: shutdown functions run, nothing native is left
--SKIPIF--
<?php if (!getenv("TESSARIN_PHP_EXTENSION")) die("skip TESSARIN_PHP_EXTENSION not set"); ?>
--ENV--
TESSARIN_PHP_LEAKS=0
--FILE--
<?php
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/peers.inc";
foreach (["fatal in a served method", "exit in a served method",
          "fatal in the error handler of a served method", "fatal in an error handler",
          "exit in an error handler", "throw in an error handler"] as $case) {
    [$code, $out, $err] = runPhp("$here/bailout.inc", [$case]);
    $shown = preg_replace('/ in \S+ on line \d+/', "", trim($out . $err));
    echo "-- $case: exit $code\n$shown\n";
}
?>
--EXPECT--
-- fatal in a served method: exit 255
Fatal error: the script gives up
shutdown functions ran
[TessarinObject::Invoke] PhpWorker::fail() for operation "fail" of IDL:ServantTest/Worker:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
-- exit in a served method: exit 3
shutdown functions ran
[TessarinObject::Invoke] PhpWorker::fail() for operation "fail" of IDL:ServantTest/Worker:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
-- fatal in the error handler of a served method: exit 255
Fatal error: the handler gives up
shutdown functions ran
[TessarinObject::Invoke] PhpWorker::fail() for operation "fail" of IDL:ServantTest/Worker:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
-- fatal in an error handler: exit 255
Fatal error: the handler gives up
shutdown functions ran
-- exit in an error handler: exit 4
shutdown functions ran
-- throw in an error handler: exit 0
caught: the handler threw
int(1)
after the call
shutdown functions ran
