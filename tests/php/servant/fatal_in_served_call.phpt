--TEST--
A fatal error in a served method called from the serving script itself: the script ends in order
--ENV--
TESSARIN_PHP_LEAKS=0
--FILE--
<?php
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/worker.inc";
register_shutdown_function(function () { echo "shutdown functions ran\n"; });
$served = new TessarinObject(new PhpWorker(), "IDL:ServantTest/Worker:1.0");
var_dump($served->fail(""));
$served->fail("fatal");
echo "not reached\n";
?>
--EXPECTF--
int(1)

Fatal error: the script gives up in %s on line %d
[TessarinObject::Invoke] PhpWorker::fail() for operation "fail" of IDL:ServantTest/Worker:1.0: the script ended (exit or a fatal error) in the method; its objects serve no more requests (the client gets UNKNOWN)
shutdown functions ran
