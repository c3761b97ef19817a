--TEST--
An array with exactly a struct's members stands for the struct; other arrays are a type mismatch, and a misspelt member is still kept without tessarin.StrictTypes
--FILE--
<?php
$shapes = tessarin_string_to_object(getenv("TESSARIN_SHAPES_IOR"));
var_dump($shapes->mirror(["y" => 5, "x" => 6])->y);
var_dump($shapes->mirror(["x" => 1]));
$p = new TessarinStruct("IDL:StructTest/Point:1.0");
$p->z = 1;
var_dump($p->z);
?>
--EXPECTF--
int(6)

Warning: [convert/struct.cc:%d] ZPP Exception: "Type mismatch" in %s on line %d
NULL
int(1)
