--TEST--
Large values round-trip exactly: a million longs, 10 MiB with every byte value, nested sequences; nothing is left in the request allocator
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$echo = new TessarinObject($ior);

// Extremes, signs and a pattern that no off-by-one or truncation keeps.
$longs = [];
for ($i = 0; $i < 1000000; $i++)
    $longs[] = ($i * 2654435761) % 4294967296 - 2147483648;
$longs[1] = 2147483647;
$longs[2] = -2147483648;
$back = $echo->echoLongs($longs);
var_dump($back === $longs, array_is_list($back));
var_dump($echo->takeLongs($longs));
// Integers for more than a block, then an element of another type: the
// elements after it are converted one by one.
$mixed = range(0, 2999);
$mixed[2100] = "7";
var_dump($echo->echoLongs($mixed) === array_replace($mixed, [2100 => 7]));

$bytes = "";
for ($i = 0; $i < 256; $i++)
    $bytes .= chr($i);
$bytes = str_repeat($bytes, 40960);
$bytes = substr_replace($bytes, "\0\xff\0", 12345, 3);
$back = $echo->echoOctets($bytes);
var_dump(strlen($back), $back === $bytes, $echo->takeOctets($bytes));
// A received string is PHP's own: kept, copied and changed like any other,
// and the call leaves it nothing shared with the next.
$copy = $back;
$copy[0] = "x";
$again = $echo->echoOctets($bytes);
$again[1] = "y";
var_dump($back === $bytes, $copy[0], strlen($copy), $again[1], $again[0] === $bytes[0]);
unset($back, $copy, $again);
// Bytes a call takes stay PHP's: the variables sharing them are untouched,
// and a change to one of them afterwards changes that one only.
$shared = $bytes;
var_dump($echo->takeOctets($shared), $shared === $bytes);
$shared[0] = "z";
var_dump($bytes[0] === "\0", $shared[0]);

$lists = [];
for ($i = 0; $i < 1000; $i++)
    $lists[] = range($i, $i + 999);
$lists[7] = [];
var_dump($echo->echoLongsList($lists) === $lists);
echo "done\n";
?>
--EXPECT--
bool(true)
bool(true)
int(1000000)
bool(true)
int(10485760)
bool(true)
int(10485760)
bool(true)
string(1) "x"
int(10485760)
string(1) "y"
bool(true)
int(10485760)
bool(true)
bool(true)
string(1) "z"
bool(true)
done
