--TEST--
A proxy's timeout bounds the repository reads of its calls and requests: a repository that stopped answering
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$s = sleeper();
var_dump($s->sleep(1));
var_dump(tessarin_set_timeout($s, 200));
$ird = (int) file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/ird.pid");
// The rest of the suite needs the repository: it goes on however this test ends.
register_shutdown_function(fn () => exec("kill -CONT $ird"));
exec("kill -STOP $ird");
$call = timed(function () use ($s) { var_dump($s->sleep(1)); });
$send = timed(function () use ($s) { var_dump(tessarin_send($s, "sleep", 1)); });
// Each ended near its deadline, not at some other timeout.
foreach ([$call, $send] as $t)
    echo $t / 0.2 < 5 ? "bounded\n" : "took $t s\n";
exec("kill -CONT $ird");
var_dump($s->sleep(2));
?>
--EXPECTF--
int(1)
bool(true)

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE) in %s on line 10
NULL

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE) in %s on line 11
NULL
bounded
bounded
int(2)
