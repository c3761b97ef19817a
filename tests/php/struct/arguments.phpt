--TEST--
Struct arguments shared by several variables: out and inout values and in-place conversions change only the variable passed; a sequence's elements keep their structs
--FILE--
<?php
$shapes = tessarin_string_to_object(getenv("TESSARIN_SHAPES_IOR"));
function point($x, $y) {
    $p = new TessarinStruct("IDL:StructTest/Point:1.0");
    $p->x = $x;
    $p->y = $y;
    return $p;
}
$p = point(3, -4);
$d = point(100, 100);
$keep = $d;
$m = $p;
$shapes->scale($p, $d, $m);
var_dump([$d->x, $d->y], [$keep->x, $keep->y], [$m->x, $m->y], [$p->x, $p->y],
         $keep === $d, $m === $p);

$l = new TessarinStruct("IDL:StructTest/Labelled:1.0");
$where = $l->where = point(0, 0);
$spare = point(0, 0);
$shapes->scale(point(2, 5), $l->where, $spare);
$shapes->scale(point(0, 0), $spare, $l->where);
var_dump([$l->where->x, $l->where->y], [$where->x, $where->y]);

$n = $p;
var_dump(count($shapes->line($n)), $n, $shapes->mirror($p)->x);

$points = [$p, point(1, 1)];
var_dump($shapes->total($points), $points[0] === $p);
?>
--EXPECT--
array(2) {
  [0]=>
  int(6)
  [1]=>
  int(-8)
}
array(2) {
  [0]=>
  int(100)
  [1]=>
  int(100)
}
array(2) {
  [0]=>
  int(4)
  [1]=>
  int(-3)
}
array(2) {
  [0]=>
  int(3)
  [1]=>
  int(-4)
}
bool(false)
bool(false)
array(2) {
  [0]=>
  int(5)
  [1]=>
  int(11)
}
array(2) {
  [0]=>
  int(0)
  [1]=>
  int(0)
}
int(1)
int(1)
int(-4)
int(1)
bool(true)
