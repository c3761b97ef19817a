--TEST--
Nil references as null in results, out values, arguments, struct members and sequence elements with tessarin.NullReferences=1; warnings with the default 0
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-nil-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/nil.php", <<<'PHP'
<?php
set_error_handler(function ($type, $message) { echo "  warning: $message\n"; return true; });
$peers = get_cfg_var("tessarin_test.peer_dir");
$echo = new TessarinObject(trim(file_get_contents("$peers/echo.ior")));
// The same operations served by PHP, called through its own reference.
class Links {
    function echoEcho($e) { return $e; }
    function outEcho($e, &$o) { $o = $e; }
    function echoEchoes($e) { return $e; }
    function echoLink($l) { return $l; }
    function nils(&$o, &$list, &$l) {
        $o = null;
        $list = [null];
        $l = new TessarinStruct("IDL:BridgeTest/Link:1.0");
        $l->label = "none";
        return null;
    }
    function show($e, $list, $l) {
        $state = fn($r) => $r === null ? "nil" : "set";
        return $state($e) . " [" . implode(",", array_map($state, $list)) . "] " . $state($l->target);
    }
}
$served = new TessarinObject(new Links, "IDL:BridgeTest/Links:1.0");
$targets = ["C++" => new TessarinObject(trim(file_get_contents("$peers/links.ior"))),
            "PHP" => new TessarinObject(tessarin_object_to_string($served))];
function link_to($target) {
    $l = new TessarinStruct("IDL:BridgeTest/Link:1.0");
    $l->label = "to";
    $l->target = $target;
    return $l;
}
function shown($v) {
    if (is_array($v)) return "[" . implode(",", array_map("shown", $v)) . "]";
    return is_object($v) ? get_class($v) : var_export($v, true);
}
// position => what comes back of a nil sent there.
$rows = [
    "argument" => fn($links) => $links->show(null, [], link_to($echo)),
    "sequence element argument" => fn($links) => $links->show($echo, [null, $echo], link_to($echo)),
    "member argument" => fn($links) => $links->show($echo, [], link_to(null)),
    "result" => fn($links) => shown($links->echoEcho(null)),
    "out value" => function ($links) { $o = 1; $links->outEcho(null, $o); return shown($o); },
    "sequence elements of a result" => fn($links) => shown($links->echoEchoes([null, $echo, null])),
    "member of a result" => fn($links) => shown($links->echoLink(link_to(null))->target),
    "unset member" => fn($links) => shown($links->echoLink(new TessarinStruct("IDL:BridgeTest/Link:1.0"))->target),
    "all made by the peer" => function ($links) {
        $o = $list = $l = 1;
        $r = $links->nils($o, $list, $l);
        return shown([$r, $o, $list, is_object($l) ? $l->target : $l]);
    },
];
foreach ($targets as $peer => $links) {
    echo "$peer peer\n";
    foreach ($rows as $what => $row) {
        echo "$what: ", $row($links), "\n";
    }
    // Set references are unchanged.
    echo "set: ", $links->show($echo, [$echo], link_to($echo)), " ", $links->echoEcho($echo)->echoLong(5), "\n";
}
PHP);
foreach ([1, 0] as $setting) {
    echo "-- tessarin.NullReferences=$setting\n";
    echo shell_exec(implode(" ", array_map("escapeshellarg", [PHP_BINARY, "-n",
        "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
        "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
        "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
        "-d", "tessarin_test.peer_dir=" . get_cfg_var("tessarin_test.peer_dir"),
        "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0",
        "-d", "tessarin.NullReferences=$setting", "$dir/nil.php"])) . " 2>&1");
}
unlink("$dir/nil.php");
rmdir($dir);
?>
--EXPECTF--
-- tessarin.NullReferences=1
C++ peer
argument: nil [] set
sequence element argument: set [nil,set] set
member argument: set [] nil
result: NULL
out value: NULL
sequence elements of a result: [NULL,TessarinObject,NULL]
member of a result: NULL
unset member: NULL
all made by the peer: [NULL,NULL,[NULL],NULL]
set: set [set] set 5
PHP peer
argument: nil [] set
sequence element argument: set [nil,set] set
member argument: set [] nil
result: NULL
out value: NULL
sequence elements of a result: [NULL,TessarinObject,NULL]
member of a result: NULL
unset member: NULL
all made by the peer: [NULL,NULL,[NULL],NULL]
set: set [set] set 5
-- tessarin.NullReferences=0
C++ peer
argument:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"

sequence element argument:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"

member argument:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"

result:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
NULL
out value:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
1
sequence elements of a result:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
NULL
member of a result:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
  warning: Attempt to read property "target" on null
NULL
unset member:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
  warning: Attempt to read property "target" on null
NULL
all made by the peer:   warning: Cannot create Tessarin object from invalid CORBA object
[NULL,NULL,NULL,NULL]
set: set [set] set 5
PHP peer
argument:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"

sequence element argument:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"

member argument:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"

result:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
NULL
out value:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
1
sequence elements of a result:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
NULL
member of a result:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
  warning: Attempt to read property "target" on null
NULL
unset member:   warning: [framework/zppclassstatic.h:%d] ZPP Exception: "Type mismatch"
  warning: Attempt to read property "target" on null
NULL
all made by the peer: [TessarinObject::Invoke] Links::nils() for operation "nils" of IDL:BridgeTest/Links:1.0: an out value does not convert to its IDL type: Type mismatch (the client gets BAD_OPERATION)
[TessarinImplementation::invoke] Exception
  warning: CORBA::SystemException: BAD_OPERATION (minor 0x54530004, completed MAYBE)
[NULL,1,1,1]
set: set [set] set 5
