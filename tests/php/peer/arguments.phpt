--TEST--
Arguments: out and inout values reach exactly the variables, elements, properties, references and struct members passed; objects shared by several variables change only where passed; too-deep arguments warn
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$echo = new TessarinObject($ior);

echo "-- out and inout\n";
$in = 5; $c = 1.5; $copyOfC = $c;
var_dump($echo->mix($in, $b, $c), $in, $b, $c, $copyOfC);
$a = ["in" => 6, "b" => null, "c" => 0.25];
$before = $a;
$echo->mix($a["in"], $a["b"], $a["c"]);
var_dump($a, $before["c"]);
$o = new stdClass;
$o->c = 4.0;
$echo->mix(7, $o->b, $o->c);
var_dump($o);
$target = 2.0;
$r = &$target;
$echo->mix(1, $unused, $r);
var_dump($target);
$f = new TessarinStruct("IDL:BridgeTest/Failure:1.0");
$f->code = 3;
$sameStruct = $f;
$echo->mix(10, $f->reason, $f->code);
var_dump($f->reason, $f->code, $sameStruct->reason);
$x = 1; $y = "kept";
$echo->failAfter($x, $y);
var_dump($x, $y);

echo "-- objects shared by several variables\n";
$keep = $echo;
var_dump($echo->same($keep), $keep === $echo);
$out = $keep;
$echo->selfOut($out);
var_dump($out === $echo, $keep === $echo, $out->add(1, 2));
$derived = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") .
                                                     "/derived.ior")));
$named = $derived;
$echo->selfOut($named);
var_dump($named === $derived, $derived->fromDerived(), $named->add(3, 3));

echo "-- in-place conversion changes the argument only\n";
$number = $echo;
var_dump($echo->add($number, 1), $number, $echo->add(1, 1));
$list = [$echo, "2", 3];
var_dump($echo->takeLongs($list), $list, $echo->add(2, 2));
$text = $f;
var_dump($echo->echoString($text), $text, $f->reason, $sameStruct->code);
$strings = ["4", "5"];
$echo->takeLongs($strings);
var_dump($strings);

echo "-- nested too deep or containing itself\n";
$deep = 1;
for ($i = 0; $i < 300; $i++)
    $deep = [$deep];
var_dump($echo->takeLongs($deep));
$self = [1];
$self[] = &$self;
var_dump($echo->takeLongs($self));
unset($self[1]);
var_dump($echo->add(1, 2));
?>
--EXPECTF--
-- out and inout
int(6)
int(5)
string(5) "got 5"
float(3)
float(1.5)
array(3) {
  ["in"]=>
  int(6)
  ["b"]=>
  string(5) "got 6"
  ["c"]=>
  float(0.5)
}
float(0.25)
object(stdClass)#%d (2) {
  ["c"]=>
  float(8)
  ["b"]=>
  string(5) "got 7"
}
float(4)
string(6) "got 10"
float(6)
string(6) "got 10"

Warning: User exception: IDL:BridgeTest/Failure:1.0 in %s on line %d
int(1)
string(4) "kept"
-- objects shared by several variables
bool(true)
bool(true)
bool(false)
bool(true)
int(3)
bool(false)
string(7) "derived"
int(6)
-- in-place conversion changes the argument only
int(2)
int(1)
int(2)
int(3)
array(3) {
  [0]=>
  int(1)
  [1]=>
  int(2)
  [2]=>
  int(3)
}
int(4)
string(6) "Object"
string(6) "Object"
string(6) "got 10"
float(6)
array(2) {
  [0]=>
  int(4)
  [1]=>
  int(5)
}
-- nested too deep or containing itself

Warning: Exception: "Argument 1 is nested more than 256 deep or contains itself" in %s on line %d
NULL

Warning: Exception: "Argument 1 is nested more than 256 deep or contains itself" in %s on line %d
NULL
int(3)
