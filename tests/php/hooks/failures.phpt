--TEST--
A request hook that throws, or gives contexts that are not id => bytes, fails that call alone with a message that says so (no event follows: nothing was sent); the next call goes out
--FILE--
<?php
require getenv("TESSARIN_HOOKS_PHP_DIR") . "/hooks.inc";
$peer = peer();
$events = 0;
tessarin_on_reply(function (array $event) use (&$events) { $events++; });
$cases = [
    "throws" => function () { throw new RuntimeException("no token"); },
    "string key" => function ($op, $target, array &$contexts) { $contexts["token"] = "x"; },
    "integer bytes" => function ($op, $target, array &$contexts) { $contexts[1] = 5; },
    "no array" => function ($op, $target, &$contexts) { $contexts = "x"; },
];
foreach ($cases as $name => $hook) {
    echo "-- $name\n";
    tessarin_on_request($hook);
    var_dump($peer->sleep(1));
}
tessarin_on_request(null);
var_dump($peer->sleep(2), $events);

?>
--EXPECTF--
-- throws

Warning: Closure::__invoke() threw RuntimeException: no token in %s on line %d

Warning: The request hook failed: "sleep" not sent in %s on line %d
NULL
-- string key

Warning: The request hook gave a context that is not id => bytes: "sleep" not sent in %s on line %d
NULL
-- integer bytes

Warning: The request hook gave a context that is not id => bytes: "sleep" not sent in %s on line %d
NULL
-- no array

Warning: The request hook made its contexts no array: "sleep" not sent in %s on line %d
NULL
int(2)
int(1)
