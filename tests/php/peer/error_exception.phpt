--TEST--
The set_error_handler -> ErrorException pattern: each failure becomes one catchable exception, and the proxy stays usable
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$peer = new TessarinObject($ior);
set_error_handler(function (int $type, string $message, string $file, int $line) {
    throw new ErrorException($message, 0, $type, $file, $line);
});
try { $peer->noSuchThing(1); } catch (ErrorException $e) { echo "caught: ", $e->getMessage(), "\n"; }
$y = null; $x = 5;
try { $peer->failAfter($x, $y); echo "no exception\n"; } catch (ErrorException $e) { echo "caught: ", $e->getMessage(), "\n"; }
try { new TessarinStruct("IDL:Nope:1.0"); } catch (ErrorException $e) { echo "caught: ", $e->getMessage(), "\n"; }
echo $peer->add(1, 2), "\n";
?>
--EXPECT--
caught: Could not find operation "noSuchThing"
caught: User exception: IDL:BridgeTest/Failure:1.0
caught: Could not find struct or exception
3
