--TEST--
The module's settings are PHP ini entries of the extension: ini_get and ini_get_all see them at system level, with their defaults; ini_set cannot change them
--INI--
tessarin.ORBIfaceRepoAddr=inet:127.0.0.1:2
tessarin.ORBNativeCharCodeSet=UTF-8
--FILE--
<?php
var_dump(ini_get("tessarin.ORBIfaceRepoAddr"), ini_get("tessarin.ORBNativeCharCodeSet"),
         ini_get("tessarin.ORBDebugLevel"), ini_get("tessarin.ORBNamingAddr"));
$all = ini_get_all("tessarin");
var_dump($all["tessarin.ORBIfaceRepoAddr"], $all["tessarin.ORBNamingAddr"]["local_value"]);
var_dump(array_key_exists("zpp.AbortOnException", $all), ini_get_all("tessarin", false)["tessarin.ORBNoIIOPServer"]);
$system = true;
foreach ($all as $entry) $system = $system && $entry["access"] === INI_SYSTEM;
var_dump($system);
var_dump(ini_set("tessarin.ORBIfaceRepoAddr", "inet:h:1"), ini_get("tessarin.ORBIfaceRepoAddr"));
?>
--EXPECT--
string(16) "inet:127.0.0.1:2"
string(5) "UTF-8"
string(1) "0"
string(0) ""
array(3) {
  ["global_value"]=>
  string(16) "inet:127.0.0.1:2"
  ["local_value"]=>
  string(16) "inet:127.0.0.1:2"
  ["access"]=>
  int(4)
}
NULL
bool(true)
string(1) "0"
bool(true)
bool(false)
string(16) "inet:127.0.0.1:2"
