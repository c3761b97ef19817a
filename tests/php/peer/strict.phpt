--TEST--
tessarin.StrictTypes=1: a value that does not convert without loss to its IDL type is a TypeError naming operation, parameter, IDL type and what was given; lossless values pass
--INI--
tessarin.StrictTypes=1
--FILE--
<?php
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
foreach ([["echoLong", 7], ["echoLong", "lots"], ["echoLong", [1]], ["echoLong", 1.5],
          ["echoLong", 2147483648], ["echoULong", -1], ["echoShort", 40000], ["echoOctet", 255],
          ["echoDouble", 3], ["echoBoolean", 1], ["echoBoolean", false], ["echoChar", "ab"],
          ["echoString", null], ["echoString", new stdClass], ["echoString", "text"],
          ["echoColor", "purple"], ["echoColor", "green"], ["echoColor", 2],
          ["echoLongs", [1, 2]], ["echoLongs", [1, "2"]], ["echoLongs", "12"],
          ["echoOctets", "\x00\x7f"]] as [$operation, $value]) {
    try {
        $result = $echo->$operation($value);
        echo $operation, ": ", var_export($operation == "echoOctets" ? bin2hex($result) : $result, true), "\n";
    } catch (TypeError $e) {
        echo get_class($e), ": ", $e->getMessage(), "\n";
    }
}
// The proxy stays usable, and a failure that is no type error is still a warning.
var_dump($echo->add(2, 3));
$echo->noSuchOperation();
?>
--EXPECTF--
echoLong: 7
TypeError: echoLong(): Argument #1 ($v) must be of IDL type long, string given
TypeError: echoLong(): Argument #1 ($v) must be of IDL type long, array given
TypeError: echoLong(): Argument #1 ($v) must be of IDL type long, float given
TypeError: echoLong(): Argument #1 ($v) must be of IDL type long, int 2147483648 given
TypeError: echoULong(): Argument #1 ($v) must be of IDL type unsigned long, int -1 given
TypeError: echoShort(): Argument #1 ($v) must be of IDL type short, int 40000 given
echoOctet: 255
echoDouble: 3.0
TypeError: echoBoolean(): Argument #1 ($v) must be of IDL type boolean, int 1 given
echoBoolean: false
TypeError: echoChar(): Argument #1 ($v) must be of IDL type char, string given
TypeError: echoString(): Argument #1 ($v) must be of IDL type string, null given
TypeError: echoString(): Argument #1 ($v) must be of IDL type string, object given
echoString: 'text'
TypeError: echoColor(): Argument #1 ($v) must be of IDL type BridgeTest::Color, string given
echoColor: 'green'
echoColor: 'blue'
echoLongs: array (
  0 => 1,
  1 => 2,
)
TypeError: echoLongs(): Argument #1 ($v) must be of IDL type long, string given
TypeError: echoLongs(): Argument #1 ($v) must be of IDL type sequence<long>, string given
echoOctets: '007f'
int(5)

Warning: Could not find operation "noSuchOperation" in %s on line %d
