--TEST--
A served PHP object called through its own reference on the serving thread
--FILE--
<?php
// The suite may run from a copy; its include files stay in the source tree.
$here = getenv("TESSARIN_SERVANT_PHP_DIR") ?: __DIR__;
require "$here/worker.inc";
$served = new TessarinObject(new PhpWorker(), "IDL:ServantTest/Worker:1.0");
$b = null;
$c = 1.5;
var_dump($served->mix(4, $b, $c), $b, $c);
var_dump($served->describe("inherited"));
var_dump($served->touch(1));
var_dump($served->risky(3));
$served->risky(-2);
echo "done\n";
?>
--EXPECTF--
int(5)
string(5) "got 4"
float(3)
string(19) "described inherited"
NULL
int(30)

Warning: User exception: IDL:ServantTest/Refused:1.0 in %s on line %d
done
