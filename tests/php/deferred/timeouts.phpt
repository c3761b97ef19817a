--TEST--
tessarin_set_timeout bounds one proxy's calls and requests; other proxies of the object are not bounded; a clone keeps it
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$bounded = sleeper();
$free = sleeper();
$twin = tessarin_string_to_object(tessarin_object_to_string($bounded));
var_dump(tessarin_set_timeout($bounded, 100));
$clone = clone $bounded;
$cut = timed(function () use ($bounded) { var_dump($bounded->sleep(800)); });
$whole = timed(function () use ($free, $twin) { var_dump($free->sleep(400), $twin->sleep(400)); });
echo $cut / $whole < 0.4 ? "bounded alone\n" : "bounded $cut s, the others $whole s\n";
var_dump($clone->sleep(800), $bounded->sleep(10));
$late = tessarin_send($bounded, "sleep", 800);
$inTime = tessarin_send($free, "sleep", 300);
var_dump($late->wait(), $inTime->wait());
// 0: the process's setting (none here) again.
var_dump(tessarin_set_timeout($bounded, 0), $bounded->sleep(300));
tessarin_set_timeout($bounded, -1);
tessarin_set_timeout("no proxy", 5);
?>
--EXPECTF--
bool(true)

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE) in %s on line 8
NULL
int(400)
int(400)
bounded alone

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE) in %s on line 11
NULL
int(10)

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE) in %s on line 14
NULL
int(300)
bool(true)
int(300)

Warning: [%s] ZPP Exception: "Type mismatch" in %s on line 17

Warning: [%s] ZPP Exception: "Type mismatch" in %s on line 18
