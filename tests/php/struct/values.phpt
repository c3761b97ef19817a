--TEST--
TessarinStruct: construction, members as properties (and its repository id), copies, the alias
--FILE--
<?php
var_dump(new TessarinStruct());
$bad = new TessarinStruct("IDL:StructTest/Point:1.0", 2);
$unknown = new TessarinStruct("IDL:StructTest/Nothing:1.0");
var_dump($unknown->x);

$id = 42;
new TessarinStruct($id);
var_dump($id);

$p = new TessarinStruct("IDL:StructTest/Point:1.0");
var_dump($p->x, $p->y, $p->c, $p->RepositoryId);
$p->x = 3;
$p->c = "not a member";
var_dump($p->x, $p->c);
var_dump($p->anything(1));

$l = new VavedStruct("IDL:StructTest/Labelled:1.0");
$path = [1];
$l->path = $path;
$path[] = 2;
$read = $l->path;
$read[0] = "changed";
var_dump($l->path);
var_dump(get_class($l), tessarin_is_valid($l), tessarin_is_valid($p));
echo "done\n";
?>
--EXPECTF--
Warning: Wrong parameter count for member function in %s on line 2
object(TessarinStruct)#%d (1) {
  [0]=>
  int(%d)
}

Warning: Wrong parameter count for member function in %s on line 3

Warning: Could not find struct or exception in %s on line 4

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 5
object(TessarinStruct)#%d (1) {
  [0]=>
  int(%d)
}

Warning: Could not find struct or exception in %s on line 8
int(42)
NULL
NULL
NULL
string(24) "IDL:StructTest/Point:1.0"
int(3)
string(12) "not a member"
NULL
array(1) {
  [0]=>
  int(1)
}
string(11) "VavedStruct"
bool(true)
bool(true)
done
