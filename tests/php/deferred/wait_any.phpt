--TEST--
tessarin_wait_any answers the key of the first reply; bounded waits time out and can be waited again
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$s = sleeper();
$slow = tessarin_send($s, "sleep", 600);
$fast = tessarin_send($s, "sleep", 20);
var_dump(tessarin_wait_any(["slow" => $slow, "fast" => $fast]));
var_dump(tessarin_wait_any([7 => $slow, 9 => $fast]));
var_dump($fast->wait(), $fast->wait()); // the same result every time
var_dump(tessarin_wait_any(["slow" => $slow], 10), tessarin_wait_all([$slow, $fast], 10));
var_dump($slow->isReady(), $slow->wait(10));
var_dump($slow->wait(), $slow->isReady());
var_dump(tessarin_wait_any([]), tessarin_wait_all([]));
tessarin_wait_any(["not a request"]);
?>
--EXPECTF--
string(4) "fast"
int(9)
int(20)
int(20)
NULL
bool(false)

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_NoPollerResponseInTime, completed MAYBE) in %s on line 10
bool(false)
NULL
int(600)
bool(true)
NULL
bool(true)

Warning: [%s] ZPP Exception: "Type mismatch" in %s on line 13
