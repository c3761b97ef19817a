--TEST--
Serialised forms: a TessarinObject travels as its IOR, a TessarinStruct as its repository id and members
--FILE--
<?php
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
$text = serialize($echo);
echo $text, "\n";
$back = unserialize($text);
var_dump($back->add(1, 2));
$f = new TessarinStruct("IDL:BridgeTest/Failure:1.0");
$f->reason = "x";
echo serialize($f), "\n";
$g = unserialize(serialize($f));
var_dump($g->reason, $g->code);
?>
--EXPECTF--
O:14:"TessarinObject":1:{s:3:"IOR";s:%d:"IOR:%s";}
int(3)
O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:26:"IDL:BridgeTest/Failure:1.0";s:7:"Members";a:2:{s:6:"reason";s:1:"x";s:4:"code";N;}}
string(1) "x"
NULL
