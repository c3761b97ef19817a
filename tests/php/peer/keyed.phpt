--TEST--
A served object under a fixed object key: the key is its reference's whole object key, a key in use is refused
--INI--
tessarin.ORBIIOPAddr=inet:127.0.0.1:0
--FILE--
<?php
class Echoer { function add($a, $b) { return $a + $b; } }
$served = new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0", "calc/main");
exec("catior " . escapeshellarg(tessarin_object_to_string($served)), $profile);
echo preg_replace('/127\.0\.0\.1 \d+/', 'HOST PORT', trim(implode("\n", preg_grep('/IIOP/', $profile)))), "\n";
var_dump($served->add(2, 3));
new TessarinObject(new Echoer, "IDL:BridgeTest/Echo:1.0", "calc/main");
?>
--EXPECTF--
1. IIOP 1.2 HOST PORT "calc/main"
int(5)

Warning: Object key already in use: calc/main in %s on line 7
