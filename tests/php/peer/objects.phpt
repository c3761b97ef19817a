--TEST--
isset, empty, unset and clone on proxies and structs, as PHP users expect
--FILE--
<?php
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
$echo->counter = 5;
unset($echo->counter);              // nothing is sent
var_dump($echo->lastOperation(), $echo->counter);

// property => [isset, empty], read from the peer without a warning
$echo->counter = 0;
foreach (["name", "counter", "shade", "nosuch"] as $property) {
    echo "$property: ", json_encode([isset($echo->$property), empty($echo->$property)]), "\n";
}
$echo->counter = 3;
echo "counter 3: ", json_encode([isset($echo->counter), empty($echo->counter)]), "\n";

// A proxy's clone stands for the same CORBA object.
$copy = clone $echo;
$copy->counter = 9;
var_dump($echo->counter);

// A struct's clone is a value of its own, and the original is left as it was.
$f = new TessarinStruct("IDL:BridgeTest/Failure:1.0");
$f->reason = "first";
$f->code = 1;
$g = clone $f;
$g->reason = "second";
$f->code = 2;
var_dump($f->reason, $f->code, $g->reason, $g->code, get_class($g));
var_dump(isset($f->reason), isset($f->nosuch));
$echo->fail(clone $g);
?>
--EXPECTF--
Warning: Cannot unset attribute "counter": CORBA attributes cannot be unset in %s on line %d
string(12) "_set_counter"
int(5)
name: [true,false]
counter: [true,true]
shade: [true,false]
nosuch: [false,true]
counter 3: [true,false]
int(9)
string(5) "first"
int(2)
string(6) "second"
int(1)
string(14) "TessarinStruct"
bool(true)
bool(false)

Warning: User exception: IDL:BridgeTest/Failure:1.0 in %s on line %d
