--TEST--
TessarinStruct on the wire: struct arguments and results, sequences of structs, out values, exceptions
--FILE--
<?php
$shapes = tessarin_string_to_object(getenv("TESSARIN_SHAPES_IOR"));
$p = new TessarinStruct("IDL:StructTest/Point:1.0");
$p->x = 3;
$p->y = -4;
$m = $shapes->mirror($p);
var_dump(get_class($m), $m->x, $m->y);

$l = new TessarinStruct("IDL:StructTest/Labelled:1.0");
$l->where = new TessarinStruct("IDL:StructTest/Point:1.0");
$l->path = [];
$l->c = "never sent";
var_dump($shapes->show($l));

$line = $shapes->line(3);
var_dump(count($line), $line[2]->x, $line[2]->y, $shapes->total($line));

$doubled = null;
$moved = $p;
$shapes->scale($p, $doubled, $moved);
var_dump($doubled->x, $moved->y);

$got = $shapes->makeLabelled("tag");
var_dump($got->where->y, $shapes->show(unserialize(serialize($got))));

$twin = new TessarinStruct("IDL:StructTest/Twin:1.0");
var_dump($shapes->mirror($twin));
$shapes->show(new TessarinStruct("IDL:StructTest/Labelled:1.0"));
$shapes->refuse(7);
echo "done\n";
?>
--EXPECTF--
string(14) "TessarinStruct"
int(-4)
int(3)
string(45) "label= where=(0,0) path= weight=0 shown=false"
int(3)
int(2)
int(4)
int(9)
int(6)
int(-3)
int(8)
string(59) "label=tag where=(7,8) path=(1,2)(3,4) weight=2.5 shown=true"

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 27
NULL

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 28

Warning: User exception: IDL:StructTest/Refused:1.0 in %s on line 29
done
