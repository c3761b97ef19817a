--TEST--
Structs under tessarin.StrictTypes=1: an array with exactly the members stands for a struct, any other array or a lossy member is a TypeError, writing a member the struct lacks an Error
--INI--
tessarin.StrictTypes=1
--FILE--
<?php
$shapes = tessarin_string_to_object(getenv("TESSARIN_SHAPES_IOR"));
$m = $shapes->mirror(["x" => 3, "y" => -4]);
var_dump(get_class($m), $m->x, $m->y);
var_dump($shapes->total([["x" => 1, "y" => 2], ["y" => 3, "x" => 4]]));
$p = new TessarinStruct("IDL:StructTest/Point:1.0");
$p->y = 0;
$p->x = "1";
foreach ([["x" => 1], ["x" => 1, "y" => 2, "z" => 3], ["x" => "1", "y" => 2], $p] as $bad) {
    try {
        $shapes->mirror($bad);
    } catch (TypeError $e) {
        echo get_class($e), ": ", $e->getMessage(), "\n";
    }
}
try {
    $p->z = 1;
} catch (Error $e) {
    echo get_class($e), ": ", $e->getMessage(), "\n";
}
?>
--EXPECT--
string(14) "TessarinStruct"
int(-4)
int(3)
int(10)
TypeError: mirror(): Argument #1 ($p) must be of IDL type IDL:StructTest/Point:1.0: an array for it has exactly its members
TypeError: mirror(): Argument #1 ($p) must be of IDL type IDL:StructTest/Point:1.0: an array for it has exactly its members
TypeError: mirror(): Argument #1 ($p) must be of IDL type long, string given
TypeError: mirror(): Argument #1 ($p) must be of IDL type long, string given
Error: Struct IDL:StructTest/Point:1.0 has no member "z"
