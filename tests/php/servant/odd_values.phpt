--TEST--
Values from a careless peer: nil references (also inside a sequence: no element before it is kept), enum ordinals out of range
--SKIPIF--
<?php if (!getenv("TESSARIN_ODD_PEER")) die("skip TESSARIN_ODD_PEER not set"); ?>
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-odd-" . getmypid();
mkdir($dir);
$peer = proc_open([getenv("TESSARIN_ODD_PEER"), "--ior-file", "$dir/odd.ior",
    "-ORBendPoint", "giop:tcp:127.0.0.1:"], [1 => ["file", "/dev/null", "w"], 2 => ["file", "$dir/err", "w"]], $pipes);
for ($i = 0; $i < 300 && !file_exists("$dir/odd.ior"); $i++) {
    usleep(100000);
}
$odd = new TessarinObject(trim(file_get_contents("$dir/odd.ior")));
foreach (["nilBase", "basesWithNil", "badHue", "huesWithBad"] as $operation) {
    echo "-- $operation\n";
    $result = $odd->$operation();
    echo is_array($result) ? count($result) . " kept: " . implode(",", array_map(fn($e) => is_object($e) ? get_class($e) : $e, $result)) : var_export($result, true), "\n";
}
proc_terminate($peer);
proc_close($peer);
echo file_get_contents("$dir/err");
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
-- nilBase

Warning: Cannot create Tessarin object from invalid CORBA object in %s on line %d
NULL
-- basesWithNil

Warning: Cannot create Tessarin object from invalid CORBA object in %s on line %d
NULL
-- badHue

Warning: CORBA::SystemException: MARSHAL (minor %s, completed %s) in %s on line %d
NULL
-- huesWithBad

Warning: CORBA::SystemException: MARSHAL (minor %s, completed %s) in %s on line %d
NULL
