--TEST--
Remote calls: results, out and inout arguments written back into the caller's variables, objects in results, aliases, __call with by-value arguments
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$echo = new TessarinObject($ior);
var_dump($echo->add(2, 3));
$b = null;
$c = 1.5;
var_dump($echo->mix(5, $b, $c), $b, $c);
var_dump($echo->makeLongs(2));
$self = $echo->self();
var_dump(get_class($self), $self->add(5, 5));
$alias = new VavedObject($ior);
var_dump(get_class($alias), $alias->add(1, 1));
// Called by name, __call makes the same request; its arguments are values.
$b = null;
$c = 1.5;
var_dump($echo->__call('add', [2, 3]), $alias->__call('mix', [5, &$b, $c]), $b, $c);
?>
--EXPECT--
int(5)
int(6)
string(5) "got 5"
float(3)
array(2) {
  [0]=>
  int(0)
  [1]=>
  int(1)
}
string(14) "TessarinObject"
int(10)
string(11) "VavedObject"
int(2)
int(5)
int(6)
NULL
float(1.5)
