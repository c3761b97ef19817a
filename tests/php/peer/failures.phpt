--TEST--
Failures reach the script as one warning each: user exceptions, unknown operations, unknown types
--FILE--
<?php
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
var_dump($echo->fail(3));
var_dump($echo->nope());
new TessarinStruct("IDL:BridgeTest/Nothing:1.0");
new TessarinObject("IOR:nonsense");
echo "done\n";
?>
--EXPECTF--
Warning: User exception: IDL:BridgeTest/Failure:1.0 in %s on line 3
NULL

Warning: Could not find operation "nope" in %s on line 4
NULL

Warning: Could not find struct or exception in %s on line 5

Warning: %s in %s on line 6
done
