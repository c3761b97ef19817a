--TEST--
serialize() of module objects 600 arrays deep round-trips; a value too deep for the layer fails with an Error and leaves nothing behind
--FILE--
<?php
$deep = "leaf";
for ($i = 0; $i < 600; $i++)
    $deep = [new TestBox("level$i"), $deep];
$text = serialize($deep);
var_dump(substr_count($text, 'O:7:"TestBox":1:{s:5:"label";'));
$back = unserialize($text);
$levels = 0;
for ($v = $back; is_array($v); $v = $v[1]) {
    $box = $v[0];
    if (!$box instanceof TestBox)
        echo "level $levels: not a box\n";
    $levels++;
}
var_dump($levels, $v, $box);

$nested = [];
for ($i = 0; $i < 300; $i++)
    $nested = [$nested, new TestBox("inner")];
$box = new TestBox("outer");
try {
    $box->colour = $nested;
} catch (Error $e) {
    echo get_class($e), ": ", $e->getMessage(), "\n";
}
var_dump(serialize($box));
?>
--EXPECTF--
int(600)
int(600)
string(4) "leaf"
object(TestBox)#%d (2) {
  ["label"]=>
  string(6) "level0"
  ["woken"]=>
  bool(true)
}
Error: value nested too deep
string(42) "O:7:"TestBox":1:{s:5:"label";s:5:"outer";}"
