--TEST--
Debug views: var_dump, print_r, var_export, json_encode, (array), get_object_vars and foreach show a struct's repository id and members by name, a proxy its type id; serialisation is unchanged
--FILE--
<?php
$shapes = tessarin_string_to_object(getenv("TESSARIN_SHAPES_IOR"));
var_dump($shapes);
$got = $shapes->makeLabelled("tag");
var_dump($got);
$p = new VavedStruct("IDL:StructTest/Point:1.0");
$p->x = 1;
print_r($p);
echo "\n";
var_export($p);
echo "\n", json_encode($p), "\n";
var_dump((array)$p == get_object_vars($p));
foreach ($p as $name => $value) {
    echo "$name: ", var_export($value, true), "\n";
    $p->y = 2; // a write while iterating is seen, and the loop ends
}
$vars = get_object_vars($p);
$p->x = 5;
var_dump($vars["x"], get_object_vars($p)["x"]); // an earlier copy keeps its values
echo serialize($p), "\n";
?>
--EXPECTF--
object(TessarinObject)#%d (1) {
  ["RepositoryId"]=>
  string(25) "IDL:StructTest/Shapes:1.0"
}
object(TessarinStruct)#%d (6) {
  ["RepositoryId"]=>
  string(27) "IDL:StructTest/Labelled:1.0"
  ["label"]=>
  string(3) "tag"
  ["where"]=>
  object(TessarinStruct)#%d (3) {
    ["RepositoryId"]=>
    string(24) "IDL:StructTest/Point:1.0"
    ["x"]=>
    int(%i)
    ["y"]=>
    int(%i)
  }
  ["path"]=>
  array(2) {
    [0]=>
    object(TessarinStruct)#%d (3) {
      ["RepositoryId"]=>
      string(24) "IDL:StructTest/Point:1.0"
      ["x"]=>
      int(1)
      ["y"]=>
      int(2)
    }
    [1]=>
    object(TessarinStruct)#%d (3) {
      ["RepositoryId"]=>
      string(24) "IDL:StructTest/Point:1.0"
      ["x"]=>
      int(3)
      ["y"]=>
      int(4)
    }
  }
  ["weight"]=>
  float(2.5)
  ["shown"]=>
  bool(true)
}
VavedStruct Object
(
    [RepositoryId] => IDL:StructTest/Point:1.0
    [x] => 1
    [y] => 
)

\VavedStruct::__set_state(array(
   'RepositoryId' => 'IDL:StructTest/Point:1.0',
   'x' => 1,
   'y' => NULL,
))
{"RepositoryId":"IDL:StructTest\/Point:1.0","x":1,"y":null}
bool(true)
RepositoryId: 'IDL:StructTest/Point:1.0'
x: 1
y: 2
int(1)
int(5)
O:11:"VavedStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";s:7:"Members";a:2:{s:1:"x";i:5;s:1:"y";i:2;}}
