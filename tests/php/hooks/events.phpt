--TEST--
The reply hook's event after a success, a user exception, a system exception (a call timeout) and a call the hook makes itself, which runs no hooks
--FILE--
<?php
require getenv("TESSARIN_HOOKS_PHP_DIR") . "/hooks.inc";
$peer = peer();
$other = peer();
$events = [];
tessarin_on_reply(function (array $event) use (&$events, $other) {
    // Not hooked: no event of its own, no endless recursion. (A call's
    // deadline bounds the calls its hooks make.)
    if ($event["outcome"] == "success")
        $other->sleep(0);
    $events[] = $event;
});
$peer->sleep(30);
$peer->refuse();
tessarin_set_timeout($peer, 100);
$peer->sleep(2000);
tessarin_on_reply(null);
$peer->sleep(1);
foreach ($events as $e) {
    printf("%s %s %s %s %d %s\n", $e["operation"], $e["target"], $e["outcome"],
        var_export($e["exception"], true), $e["minor"], gettype($e["duration"]));
}
var_dump($events[0]["duration"] >= 0.03, $events[2]["duration"] >= 0.1 && $events[2]["duration"] < 1.5);
var_dump(array_keys($events[0]));
?>
--EXPECTF--
Warning: User exception: IDL:HookTest/Refused:1.0 in %s on line %d

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE) in %s on line %d
sleep IDL:HookTest/Peer:1.0 success NULL 0 double
refuse IDL:HookTest/Peer:1.0 user exception 'IDL:HookTest/Refused:1.0' 0 double
sleep IDL:HookTest/Peer:1.0 system exception 'TIMEOUT' %d double
bool(true)
bool(true)
array(6) {
  [0]=>
  string(9) "operation"
  [1]=>
  string(6) "target"
  [2]=>
  string(8) "duration"
  [3]=>
  string(7) "outcome"
  [4]=>
  string(9) "exception"
  [5]=>
  string(5) "minor"
}
