<?php
// Calls the PHP object that serve.php serves, through its IOR file.
if ($argc != 2) {
    fwrite(STDERR, "usage: call.php <ior-file>\n");
    exit(2);
}
$calculator = tessarin_string_to_object(trim(file_get_contents($argv[1])));

echo "add(20, 22) = ", $calculator->add(20, 22), "\n";

$pair = new TessarinStruct("IDL:Demo/Pair:1.0");
$pair->a = 5;
$pair->b = 7;
echo "sum({a: 5, b: 7}) = ", $calculator->sum($pair), "\n";

echo "divide(1, 4) = ", $calculator->divide(1, 4), "\n";
echo "divide(1, 0) raises:\n";
$calculator->divide(1, 0);
