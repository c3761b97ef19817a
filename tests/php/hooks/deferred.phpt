--TEST--
Deferred requests run the hooks too: the request hook's context reaches the C++ servant, and the reply hook hears how each ended once its reply is there
--FILE--
<?php
require getenv("TESSARIN_HOOKS_PHP_DIR") . "/hooks.inc";
$peer = peer();
const TOKEN = 0x54530001;
$events = [];
tessarin_on_request(function (string $operation, string $target, array &$contexts) {
    echo "hook: $operation on $target\n";
    $contexts[TOKEN] = "deferred\0token";
});
tessarin_on_reply(function (array $event) use (&$events) { $events[] = $event; });
$bytes = null;
$received = tessarin_send($peer, "received", TOKEN, $bytes);
$slow = tessarin_send($peer, "sleep", 30);
$refused = tessarin_send($peer, "refuse");
var_dump($received->wait(), $bytes, $slow->wait(), $refused->wait());
tessarin_on_request(null);
tessarin_on_reply(null);
$plain = tessarin_send($peer, "received", TOKEN, $bytes);
var_dump($plain->wait());

// A request hook that throws: the request is not sent.
tessarin_on_request(function () { throw new RuntimeException("no token"); });
try {
    var_dump(tessarin_send($peer, "sleep", 1));
} catch (RuntimeException $e) {
    echo "caught: ", $e->getMessage(), "\n";
}
tessarin_on_request(null);
foreach ($events as $e) {
    printf("%s %s %s %s %d\n", $e["operation"], $e["target"], $e["outcome"],
        var_export($e["exception"], true), $e["minor"]);
}
var_dump($events[1]["duration"] >= 0.03);
?>
--EXPECTF--
hook: received on IDL:HookTest/Peer:1.0
hook: sleep on IDL:HookTest/Peer:1.0
hook: refuse on IDL:HookTest/Peer:1.0

Warning: User exception: IDL:HookTest/Refused:1.0 in %s on line %d
bool(true)
string(14) "deferred%0token"
int(30)
NULL
bool(false)

Warning: Closure::__invoke() threw RuntimeException: no token in %s on line %d

Warning: The request hook failed: "sleep" not sent in %s on line %d
NULL
received IDL:HookTest/Peer:1.0 success NULL 0
sleep IDL:HookTest/Peer:1.0 success NULL 0
refuse IDL:HookTest/Peer:1.0 user exception 'IDL:HookTest/Refused:1.0' 0
bool(true)
