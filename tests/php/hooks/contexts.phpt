--TEST--
Service contexts: what the request hook adds reaches a C++ servant, with the hook told the operation and the target's type id; a C++ client's context is readable in the PHP servant it calls; a call to an object of this process carries none
--FILE--
<?php
require getenv("TESSARIN_HOOKS_PHP_DIR") . "/hooks.inc";
$peer = peer();
const TOKEN = 0x54530001, TRACE = 0x54530002;

tessarin_on_request(function (string $operation, string $target, array &$contexts) {
    echo "hook: $operation on $target\n";
    $contexts[TOKEN] = "Bearer s3cr\0t";
});
$bytes = null;
var_dump($peer->received(TOKEN, $bytes), $bytes);
var_dump($peer->received(TRACE, $bytes));

// A callable of any kind; null unregisters.
function named(string $operation, string $target, array &$contexts) { $contexts[TRACE] = "named"; }
tessarin_on_request("named");
var_dump($peer->received(TRACE, $bytes), $bytes);
tessarin_on_request(null);
var_dump($peer->received(TRACE, $bytes));

class Callback
{
    public function poke(int $n): int
    {
        var_dump(tessarin_request_context(0x54530002), tessarin_request_context(7));
        return $n + 1;
    }
}
$callback = new TessarinObject(new Callback, "IDL:HookTest/Callback:1.0");
var_dump($peer->relay($callback, 41, TRACE, "trace\0id"));
var_dump(tessarin_request_context(TRACE));
// A call to an object of this process sends no request: no contexts.
tessarin_on_request(function ($op, $target, array &$contexts) { $contexts[TRACE] = "local"; });
var_dump(tessarin_string_to_object(tessarin_object_to_string($callback))->poke(1));
tessarin_on_request(42);
?>
--EXPECTF--
hook: received on IDL:HookTest/Peer:1.0
bool(true)
string(13) "Bearer s3cr%0t"
hook: received on IDL:HookTest/Peer:1.0
bool(false)
bool(true)
string(5) "named"
bool(false)
string(8) "trace%0id"
NULL
int(42)
NULL
NULL
NULL
int(2)

Fatal error: Uncaught TypeError: tessarin_on_request(): Argument #1 ($hook) must be a valid callback or null, %s
%A
