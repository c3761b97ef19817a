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
$links = new TessarinObject(trim(file_get_contents("$peers/links.ior")));
$echo = new TessarinObject(trim(file_get_contents("$peers/echo.ior")));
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
    "argument" => fn() => $links->show(null, [], link_to($echo)),
    "sequence element argument" => fn() => $links->show($echo, [null, $echo], link_to($echo)),
    "member argument" => fn() => $links->show($echo, [], link_to(null)),
    "result" => fn() => shown($links->echoEcho(null)),
    "out value" => function () use ($links) { $o = 1; $links->outEcho(null, $o); return shown($o); },
    "sequence elements of a result" => fn() => shown($links->echoEchoes([null, $echo, null])),
    "member of a result" => fn() => shown($links->echoLink(link_to(null))->target),
    "unset member" => fn() => shown($links->echoLink(new TessarinStruct("IDL:BridgeTest/Link:1.0"))->target),
    "all made by the peer" => function () use ($links) {
        $o = $list = $l = 1;
        $r = $links->nils($o, $list, $l);
        return shown([$r, $o, $list, is_object($l) ? $l->target : $l]);
    },
];
foreach ($rows as $what => $row) {
    echo "$what: ", $row(), "\n";
}
// Set references are unchanged.
echo "set: ", $links->show($echo, [$echo], link_to($echo)), " ", $links->echoEcho($echo)->echoLong(5), "\n";
PHP);
foreach ([1, 0] as $setting) {
    echo "-- tessarin.NullReferences=$setting\n";
    echo shell_exec(implode(" ", array_map("escapeshellarg", [PHP_BINARY, "-n",
        "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
        "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
        "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
        "-d", "tessarin_test.peer_dir=" . get_cfg_var("tessarin_test.peer_dir"),
        "-d", "tessarin.NullReferences=$setting", "$dir/nil.php"])) . " 2>&1");
}
unlink("$dir/nil.php");
rmdir($dir);
?>
--EXPECTF--
-- tessarin.NullReferences=1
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
[NULL,NULL,1,1]
set: set [set] set 5
