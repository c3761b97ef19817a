--TEST--
Named arguments are refused with a clear error
--FILE--
<?php
try {
    th_add(a: 1, b: 2);
} catch (Error $e) {
    echo $e->getMessage(), "\n";
}
$box = new TestBox("t");
try {
    $box->describe(x: 1);
} catch (Error $e) {
    echo $e->getMessage(), "\n";
}
?>
--EXPECT--
th_add() does not accept named arguments
describe() does not accept named arguments
