--TEST--
Every IDL kind as in, out and inout value of a method a PHP script serves: the result, the out value and the inout value each come back as sent
--INI--
tessarin.ExtendedTypes=1
--FILE--
<?php
$here = getenv("TESSARIN_EXTENDED_PHP_DIR") ?: __DIR__;
require "$here/../process.inc";
function struct($id, array $members)
{
    $s = new TessarinStruct($id);
    foreach ($members as $name => $value)
        $s->$name = $value;
    return $s;
}
function shown($v)
{
    if ($v instanceof TessarinObject)
        return "object " . tessarin_object_to_string($v);
    if ($v instanceof TessarinUnion)
        return "union " . json_encode([$v->_d, $v->_v]);
    if ($v instanceof TessarinStruct)
        return get_class($v) . " " . json_encode($v);
    return json_encode($v, JSON_UNESCAPED_UNICODE);
}

// Operation, in value, inout value sent; the value received where the
// mapping changes it.
$rows = [
    ["kBoolean", true, false],
    ["kOctet", 200, 1],
    ["kChar", "x", "y", 120],
    ["kWChar", "€", "a"],
    ["kShort", -32768, 1],
    ["kUShort", 65535, 1],
    ["kLong", -2147483648, 1],
    ["kULong", 4294967295, 1, -1],
    ["kLongLong", PHP_INT_MIN, 1],
    ["kULongLong", "18446744073709551615", 1],
    ["kFloat", 1.5, 2.5],
    ["kDouble", 0.1, 2.5],
    ["kLongDouble", 1.5, 2.5],
    ["kString", "text", "old"],
    ["kWString", "Grüße", "old"],
    ["kFixed", "-123.40", "1.00"],
    ["kEnum", "blue", "red"],
    ["kStruct", struct("IDL:Extended/Point:1.0", ["x" => 1, "y" => -2]),
        struct("IDL:Extended/Point:1.0", ["x" => 0, "y" => 0])],
    ["kUnion", new TessarinUnion("IDL:Extended/Choice:1.0", 2, "text"),
        new TessarinUnion("IDL:Extended/Choice:1.0", 1, 5)],
    ["kSequence", [1 << 40, -1], [1]],
    ["kArray", [1, 2, 3], [0, 0, 0]],
    ["kAny", 7, "old"],
    ["kObject", null, null], // the served object itself, below
    ["kValueBox", "boxed", null],
];
$dir = sys_get_temp_dir() . "/tessarin-kinds-" . getmypid();
mkdir($dir);
$iorFile = "$dir/kinds.ior";
$server = proc_open([PHP_BINARY, "-n",
    "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
    "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
    "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
    "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0", "-d", "tessarin.ExtendedTypes=1",
    "$here/serve_kinds.inc", $iorFile, implode(",", array_column($rows, 0))],
    [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/err", "w"]], $pipes);
for ($i = 0; $i < 300 && !file_exists($iorFile); $i++)
    usleep(100000);
$kinds = new TessarinObject(trim(file_get_contents($iorFile)));

foreach ($rows as $row) {
    [$op, $in, $inout] = $row;
    if ($op == "kObject")
        $in = $inout = $kinds;
    $expected = shown(array_key_exists(3, $row) ? $row[3] : $in);
    $out = null;
    $result = $kinds->$op($in, $out, $inout);
    foreach (["result" => $result, "out" => $out, "inout" => $inout] as $what => $got) {
        if (shown($got) !== $expected)
            echo "$op $what: ", shown($got), ", not $expected\n";
    }
    echo "$op ", $op == "kObject" ? "the served object" : $expected, "\n";
}

endProcess($server);
echo "server's standard error:\n", file_get_contents("$dir/err");
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
kBoolean true
kOctet 200
kChar 120
kWChar "€"
kShort -32768
kUShort 65535
kLong -2147483648
kULong -1
kLongLong -9223372036854775808
kULongLong "18446744073709551615"
kFloat 1.5
kDouble 0.1
kLongDouble 1.5
kString "text"
kWString "Grüße"
kFixed "-123.40"
kEnum "blue"
kStruct TessarinStruct {"RepositoryId":"IDL:Extended\/Point:1.0","x":1,"y":-2}
kUnion union [2,"text"]
kSequence [1099511627776,-1]
kArray [1,2,3]
kAny 7
kObject the served object
kValueBox "boxed"
server's standard error:
