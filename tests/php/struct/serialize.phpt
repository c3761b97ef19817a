--TEST--
TessarinStruct: serialised as "RepositoryId" and "Members", restored through the repository
--FILE--
<?php
$p = new VavedStruct("IDL:StructTest/Point:1.0");
$p->x = 3;
$p->c = "z";
$text = serialize($p);
echo $text, "\n";
$back = unserialize($text);
var_dump(get_class($back), $back->x, $back->y, $back->c);
$back->x = 9;
var_dump($p->x);

echo "restored without a repository id\n";
$broken = unserialize('O:14:"TessarinStruct":1:{s:7:"Members";a:0:{}}');
var_dump(is_object($broken));
echo "restored without members\n";
$bare = unserialize('O:14:"TessarinStruct":1:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";}');
var_dump($bare->x);
echo serialize($bare), "\n";
echo "done\n";
?>
--EXPECTF--
O:11:"VavedStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";s:7:"Members";a:3:{s:1:"x";i:3;s:1:"y";N;s:1:"c";s:1:"z";}}
string(11) "VavedStruct"
int(3)
NULL
string(1) "z"
int(3)
restored without a repository id

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 13
bool(true)
restored without members

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 17
object(TessarinStruct)#%d (1) {
  [0]=>
  int(%d)
}

Warning: [%s:%d] ZPP Exception: "Type mismatch" in %s on line 18
O:14:"TessarinStruct":0:{}
done
