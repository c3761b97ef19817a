--TEST--
Arrays and strings through the layer and back: lists, keys of every kind, nesting, bytes
--FILE--
<?php
$inner = [1.5, true, null, "a\0b"];
$ref = 5;
$cases = [
    "empty" => [],
    "list" => [3, -4, PHP_INT_MAX >> 33, "x", $inner],
    "string keys" => ["b" => 1, "a" => [2, 3], "" => "empty key"],
    "sparse" => [5 => "five", 1 => "one", -3 => "minus three"],
    "list order broken" => [1 => "b", 0 => "a"],
    "mixed" => [0 => "zero", "k" => "v", 1 => "one"],
    "reference inside" => [&$ref, 2],
    "deep" => [[[["x" => [[]]]]]],
];
foreach ($cases as $name => $value) {
    $back = th_echo($value);
    $expect = $name === "reference inside" ? [5, 2] : $value;
    printf("%s: %s %s\n", $name, $back === $expect ? "same" : "DIFFERENT " . var_export($back, true),
        array_is_list($back) === array_is_list($expect) ? "" : "list-ness changed");
}
$bytes = "";
for ($i = 0; $i < 256; $i++)
    $bytes .= chr($i);
var_dump(th_echo($bytes) === $bytes, th_echo("") === "");
?>
--EXPECT--
empty: same 
list: same 
string keys: same 
sparse: same 
list order broken: same 
mixed: same 
reference inside: same 
deep: same 
bool(true)
bool(true)
