--TEST--
A PHP object passed where the IDL says string goes as "Object" (its __toString is not called) and is let go of when the call returns
--FILE--
<?php
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
class Noted {
    function __construct(public string $name) {}
    function __destruct() { echo "released {$this->name}\n"; }
}
class Named { function __toString(): string { return "named"; } }
var_dump($echo->echoString(new Noted("argument")));
echo "after the call\n";
$kept = new Noted("variable");
var_dump($echo->echoString($kept));
// Converted in place, as a numeric string passed for a long is: the
// variable holds the string, and nothing holds the object.
var_dump($kept);
var_dump($echo->echoString(new Named));
// Nothing of 5000 calls stays.
$before = memory_get_usage();
for ($i = 0; $i < 5000; $i++)
    $echo->echoString(new Named);
$grown = memory_get_usage() - $before;
echo $grown < 64 * 1024 ? "flat\n" : "grew $grown bytes\n";
echo "done\n";
?>
--EXPECT--
released argument
string(6) "Object"
after the call
released variable
string(6) "Object"
string(6) "Object"
string(6) "Object"
flat
done
