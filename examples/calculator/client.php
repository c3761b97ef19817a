<?php
// Calls the omniORB calculator_server: operations with arguments, a struct
// argument, a user exception and an attribute, all typed at run time from
// the Interface Repository.
if ($argc != 2) {
    fwrite(STDERR, "usage: client.php <ior-file>\n");
    exit(2);
}
$calculator = new TessarinObject(trim(file_get_contents($argv[1])));

echo "add(2, 3) = ", $calculator->add(2, 3), "\n";

$pair = new TessarinStruct("IDL:Demo/Pair:1.0");
$pair->a = 40;
$pair->b = 2;
echo "sum({a: 40, b: 2}) = ", $calculator->sum($pair), "\n";

echo "divide(10, 4) = ", $calculator->divide(10, 4), "\n";
echo "divide(1, 0) raises:\n";
$calculator->divide(1, 0);

echo "calls = ", $calculator->calls, "\n";
