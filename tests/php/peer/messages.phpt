--TEST--
Messages: what each failure warns, exactly (the table of the README)
--FILE--
<?php
require getenv("TESSARIN_PEER_PHP_DIR") . "/corbaloc.inc";
$dir = get_cfg_var("tessarin_test.peer_dir");
$ior = fn(string $name) => trim(file_get_contents("$dir/$name.ior"));
$echo = new TessarinObject($ior("echo"));
$links = new TessarinObject($ior("links"));
$p = proc_open([getenv("TESSARIN_FREE_PORT")], [1 => ["pipe", "w"]], $pipes, null,
               array_diff_key(getenv(), ["LD_PRELOAD" => 1]));
$closed = "127.0.0.1:" . trim(stream_get_contents($pipes[1]));
proc_close($p);
// Accepts connections and never answers.
$silent = stream_socket_server("tcp://127.0.0.1:0");
$silentAt = stream_socket_get_name($silent, false);

// What `$code` warns in a PHP process of its own with `$settings`.
function elsewhere(array $settings, string $code): string
{
    $command = [PHP_BINARY, "-n", "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                "-d", "html_errors=0"];
    foreach ($settings as $key => $value)
        array_push($command, "-d", "$key=$value");
    array_push($command, "-r", 'set_error_handler(function ($t, $m) { echo $m, "\n"; return true; }); ' . $code);
    // Under the sanitizers omniidl's python would add their summary to its message.
    $lsan = getenv("LSAN_OPTIONS");
    $env = ["LSAN_OPTIONS" => ($lsan ? "$lsan:" : "") . "print_suppressions=0"] + getenv();
    $p = proc_open($command, [1 => ["pipe", "w"], 2 => ["file", "/dev/null", "w"]], $pipes, null, $env);
    $out = stream_get_contents($pipes[1]);
    proc_close($p);
    return str_replace([get_cfg_var("tessarin_test.peer_dir"), "\n"], ["PEER_DIR", "\n  "], trim($out));
}

$cases = [
    "tessarin_run(1)" => fn() => tessarin_run(1),
    "a type id the repository lacks" => fn() => new TessarinObject($ior("hidden")),
    "corbaloc: with no type id" => fn() => new TessarinObject(corbalocOf($ior("hidden"))),
    "the wrong type asked for" => fn() => new TessarinObject($ior("echo"), "IDL:BridgeTest/Links:1.0"),
    "a nil result" => fn() => $links->nils($o, $l, $k),
    "unset of an attribute" => function () use ($echo) { unset($echo->counter); },
    "an undeclared operation" => fn() => $echo->nope(),
    "an undeclared attribute" => fn() => $echo->nothing,
    "an unknown struct" => fn() => new TessarinStruct("IDL:BridgeTest/Nothing:1.0"),
    "IOR: of bad hex" => fn() => new TessarinObject("IOR:nonsense"),
    "no reference at all" => fn() => new TessarinObject("nonsense"),
    "a user exception" => fn() => $echo->fail(3),
    "a readonly attribute written" => function () use ($echo) { $echo->name = "x"; },
    "a refused connection" => fn() => new TessarinObject("corbaloc::$closed/x", "IDL:BridgeTest/Echo:1.0"),
    "a value of the wrong type" => fn() => $links->echoEcho("not an object"),
];
set_error_handler(function (int $type, string $message) { echo "  ", $message, "\n"; return true; });
foreach ($cases as $name => $case) {
    echo "$name:\n";
    $case();
}
restore_error_handler();
$echoIor = escapeshellarg($ior("echo"));
echo "a repository that is down:\n  ", elsewhere(["tessarin.ORBIfaceRepoAddr" => "inet:$closed"],
    "new TessarinObject($echoIor);"), "\n";
echo "a call that takes too long:\n  ", elsewhere(["tessarin.CallTimeout" => "300",
    "tessarin.ORBIfaceRepoAddr" => get_cfg_var("tessarin.ORBIfaceRepoAddr")],
    "new TessarinObject('corbaloc::$silentAt/x', 'IDL:BridgeTest/Echo:1.0');"), "\n";
echo "an embedded repository that does not load:\n  ", elsewhere(
    ["tessarin.EmbeddedRepository" => "$dir/no-such.idl"], "new TessarinObject($echoIor); new TessarinObject($echoIor);"), "\n";
fclose($silent);
?>
--EXPECT--
tessarin_run(1):
  Wrong parameter count for member function
a type id the repository lacks:
  Could not find interface
corbaloc: with no type id:
  Could not find interface: the reference carries no type id and the object names none; pass it: new TessarinObject($reference, $typeId)
the wrong type asked for:
  Object is not of type "IDL:BridgeTest/Links:1.0"
a nil result:
  Cannot create Tessarin object from invalid CORBA object
unset of an attribute:
  Cannot unset attribute "counter": CORBA attributes cannot be unset
an undeclared operation:
  Could not find operation "nope"
an undeclared attribute:
  Could not find attribute "nothing"
an unknown struct:
  Could not find struct or exception
IOR: of bad hex:
  CORBA::SystemException: MARSHAL (minor MARSHAL_InvalidIOR, completed NO)
no reference at all:
  CORBA::SystemException: BAD_PARAM (minor BAD_PARAM_BadSchemeName, completed NO)
a user exception:
  User exception: IDL:BridgeTest/Failure:1.0
a readonly attribute written:
  Property is read-only
a refused connection:
  CORBA::SystemException: TRANSIENT (minor TRANSIENT_ConnectFailed, completed NO)
a value of the wrong type:
  [framework/zppclassstatic.h:19] ZPP Exception: "Type mismatch"
a repository that is down:
  CORBA::SystemException: TRANSIENT (minor TRANSIENT_ConnectFailed, completed NO)
a call that takes too long:
  CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE)
an embedded repository that does not load:
  No interface repository available: tessarin.EmbeddedRepository: omniidl: 'PEER_DIR/no-such.idl' does not exist
  No interface repository available
