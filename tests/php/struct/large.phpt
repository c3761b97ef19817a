--TEST--
TessarinStruct in bulk: long sequences of structs and a struct holding one, each member exact both ways
--FILE--
<?php
$shapes = tessarin_string_to_object(getenv("TESSARIN_SHAPES_IOR"));
$n = 20000;
$line = $shapes->line($n);
$wrong = 0;
foreach ($line as $i => $p)
    $wrong += ($p->x !== $i || $p->y !== 2 * $i);
var_dump(count($line), array_is_list($line), $wrong);
var_dump($shapes->total($line) === 3 * $n * ($n - 1) / 2);

$l = new TessarinStruct("IDL:StructTest/Labelled:1.0");
$l->label = "long";
$l->where = $line[5];
$l->path = array_reverse($line);
$l->weight = 0.5;
$l->shown = true;
$expected = "label=long where=(5,10) path=";
for ($i = $n - 1; $i >= 0; $i--)
    $expected .= "(" . $i . "," . 2 * $i . ")";
var_dump($shapes->show($l) === $expected . " weight=0.5 shown=true");
echo "done\n";
?>
--EXPECT--
int(20000)
bool(true)
int(0)
bool(true)
bool(true)
done
