--TEST--
Every IDL type with tessarin.ExtendedTypes: values echoed by the peer, unions and anys made and read in PHP
--INI--
tessarin.ExtendedTypes=1
--FILE--
<?php
$p = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/extended.ior")));
$rows = [
    ["echoLongLong", PHP_INT_MAX],
    ["echoLongLong", PHP_INT_MIN],
    ["echoULongLong", "18446744073709551615"],
    ["echoULongLong", 42],
    ["echoLongDouble", 1.5],
    ["echoWChar", "€"],
    ["echoWString", "Grüße, 世界"],
    ["echoWShort3", "äöü"],
    ["echoFixed", "-123.4"],
    ["echoTriple", [1, 2, 3]],
    ["echoGrid", [[1, 2, 3], [4, 5, 6]]],
    ["echoLongLongs", [1 << 40, -1]],
    ["echoAnys", [1, "two", 3.5, [4, 5]]],
    ["echoBoxedString", "boxed"],
    ["echoBoxedString", null],
    ["countTo", 3],
];
foreach ($rows as [$op, $value])
    echo $op, " ", json_encode($p->$op($value), JSON_UNESCAPED_UNICODE), "\n";

$u = new TessarinUnion("IDL:Extended/ByColor:1.0");
$u->other = 2.5;                 // the default branch
$back = $p->echoByColor($u);
var_dump(get_class($back), $back->_d, $back->_v, $back->other, $back->r);
$c = $p->echoChoice(new TessarinUnion("IDL:Extended/Choice:1.0", 2, "text"));
var_dump($c->_d, $c->text);
// Serialised as its repository id, discriminator and value.
$again = unserialize(serialize($back));
var_dump(get_class($again), $again->_d, $again->other);

$point = new TessarinStruct("IDL:Extended/Point:1.0");
$point->x = 1;
$point->y = 2;
echo $p->showAny($point), "\n";
echo $p->showAny(new TessarinAny(7, "long long")), "\n";
echo $p->showAny([1, 2, 3]), "\n";
$got = $p->makeAny("point");
var_dump(get_class($got), $got->x, $got->y);
$p->payload = new TessarinAny("green", "IDL:Extended/Color:1.0");
var_dump($p->payload);

// Out of range: held back with a warning, never truncated.
var_dump($p->echoULongLong(-1));
var_dump($p->echoLongLong("9223372036854775808"));
var_dump($p->echoFixed("1234.5"));
var_dump($p->echoTriple([1, 2]));
?>
--EXPECTF--
echoLongLong 9223372036854775807
echoLongLong -9223372036854775808
echoULongLong "18446744073709551615"
echoULongLong 42
echoLongDouble 1.5
echoWChar "€"
echoWString "Grüße, 世界"
echoWShort3 "äöü"
echoFixed "-123.40"
echoTriple [1,2,3]
echoGrid [[1,2,3],[4,5,6]]
echoLongLongs [1099511627776,-1]
echoAnys [1,"two",3.5,[4,5]]
echoBoxedString "boxed"
echoBoxedString null
countTo [1,2,3]
string(13) "TessarinUnion"
string(4) "blue"
float(2.5)
float(2.5)
NULL
int(2)
string(4) "text"
string(13) "TessarinUnion"
string(4) "blue"
float(2.5)
15:IDL:Extended/Point:1.0:1,2
23:7
19:1,2,3
string(14) "TessarinStruct"
int(1)
int(2)
string(5) "green"

Warning: Value out of range for unsigned long long in %s on line %d
NULL

Warning: Value out of range for long long in %s on line %d
NULL

Warning: Value does not fit fixed<5,2>: 1234.5 in %s on line %d
NULL

Warning: An array of 3 elements is expected in %s on line %d
NULL
