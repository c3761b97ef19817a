--TEST--
tessarin.Exceptions: getContext() gives the operation, the object (type id, host:port) and the repository where they apply
--INI--
tessarin.Exceptions=1
--FILE--
<?php
require getenv("TESSARIN_PEER_PHP_DIR") . "/corbaloc.inc";
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$peer = explode("/", substr(corbalocOf($ior), strlen("corbaloc::")))[0];
$repository = ini_get("tessarin.EmbeddedRepository") !== "" ? "tessarin.EmbeddedRepository"
                                                            : get_cfg_var("tessarin.ORBIfaceRepoAddr");
// A port nothing listens on (below the ephemeral range): connections to it are refused.
$p = proc_open([getenv("TESSARIN_FREE_PORT")], [1 => ["pipe", "w"]], $pipes, null,
               array_diff_key(getenv(), ["LD_PRELOAD" => 1]));
$closed = "127.0.0.1:" . trim(stream_get_contents($pipes[1]));
proc_close($p);

function shown(array $context): string
{
    global $repository, $peer, $closed;
    return str_replace([$repository, $peer, $closed], ["REPOSITORY", "PEER", "CLOSED"],
                       json_encode($context, JSON_UNESCAPED_SLASHES));
}

// The context of the exception that `$code` (given $ior) throws, in a
// process whose repository is down.
function withRepositoryDown(string $code): string
{
    global $closed, $ior;
    $p = proc_open([PHP_BINARY, "-n", "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                    "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                    "-d", "tessarin.Exceptions=1", "-d", "tessarin.ORBIfaceRepoAddr=inet:$closed",
                    "-r", "try { $code; } catch (TessarinException \$e) { echo json_encode(\$e->getContext()); }",
                    "--", $ior], [1 => ["pipe", "w"], 2 => ["file", "/dev/null", "w"]], $pipes);
    $out = stream_get_contents($pipes[1]);
    proc_close($p);
    return shown(json_decode($out, true) ?? [$out]);
}

$echo = new TessarinObject($ior);
$cases = [
    "user exception" => fn() => $echo->fail(3),
    "unknown operation" => fn() => $echo->nope(),
    "unknown attribute" => fn() => $echo->nothing,
    "unknown struct" => fn() => new TessarinStruct("IDL:BridgeTest/Nothing:1.0"),
    "bad reference" => fn() => new TessarinObject("IOR:nonsense"),
    "not of the type" => fn() => new TessarinObject($ior, "IDL:BridgeTest/Links:1.0"),
    "refused connection" => fn() => new TessarinObject("corbaloc::$closed/echo", "IDL:BridgeTest/Echo:1.0"),
    "script's own" => fn() => throw new TessarinUserException("IDL:BridgeTest/Failure:1.0"),
    "deferred, at send" => fn() => tessarin_send($echo, "nope"),
];
$deferred = tessarin_send($echo, "fail", 3);
$cases["deferred, at the wait"] = fn() => $deferred->wait();
$cases["deferred, at the next wait"] = fn() => $deferred->wait();
foreach ($cases as $name => $case) {
    try {
        $case();
        echo "$name: no exception\n";
    } catch (TessarinException $e) {
        echo "$name: ", get_class($e), " ", shown($e->getContext()), "\n";
    }
}
echo "repository down, new proxy: ", withRepositoryDown('new TessarinObject($argv[1])'), "\n";
?>
--EXPECT--
user exception: TessarinUserException {"operation":"fail","target":{"id":"IDL:BridgeTest/Echo:1.0","address":"PEER"}}
unknown operation: TessarinException {"operation":"nope","target":{"id":"IDL:BridgeTest/Echo:1.0","address":"PEER"},"repository":"REPOSITORY"}
unknown attribute: TessarinException {"operation":"_get_nothing","target":{"id":"IDL:BridgeTest/Echo:1.0","address":"PEER"},"repository":"REPOSITORY"}
unknown struct: TessarinException {"repository":"REPOSITORY"}
bad reference: TessarinSystemException []
not of the type: TessarinException {"target":{"id":"IDL:BridgeTest/Links:1.0","address":"PEER"}}
refused connection: TessarinSystemException {"target":{"id":"IDL:BridgeTest/Echo:1.0","address":"CLOSED"}}
script's own: TessarinUserException []
deferred, at send: TessarinException {"operation":"nope","target":{"id":"IDL:BridgeTest/Echo:1.0","address":"PEER"},"repository":"REPOSITORY"}
deferred, at the wait: TessarinUserException {"operation":"fail","target":{"id":"IDL:BridgeTest/Echo:1.0","address":"PEER"}}
deferred, at the next wait: TessarinUserException {"operation":"fail","target":{"id":"IDL:BridgeTest/Echo:1.0","address":"PEER"}}
repository down, new proxy: {"target":{"id":"IDL:BridgeTest/Echo:1.0","address":"PEER"},"repository":"inet:CLOSED"}