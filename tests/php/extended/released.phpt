--TEST--
A TessarinUserException thrown by a served method with a PHP object for a string member: the caller gets "Object", and the object is let go of once the reply is made
--INI--
tessarin.ExtendedTypes=1
tessarin.Exceptions=1
--FILE--
<?php
class Noted {
    function __construct(public string $name) {}
    function __destruct() { if ($this->name != "quiet") echo "released {$this->name}\n"; }
}
class Judge {
    public $name = "member";
    function reject($code, $where) {
        throw new TessarinUserException("IDL:Extended/Rejected:1.0",
            ["reason" => new Noted($this->name), "code" => $code, "where" => $where, "t" => [0, 0, 0]]);
    }
}
$judge = new Judge;
$served = new TessarinObject($judge, "IDL:Extended/Judge:1.0");
$where = new TessarinStruct("IDL:Extended/Point:1.0");
$where->x = 1;
$where->y = 2;
try {
    $served->reject(5, $where);
} catch (TessarinUserException $e) {
    echo "caught\n";
    var_dump($e->reason, $e->getMembers()["code"]);
}
$judge->name = "quiet";
$before = memory_get_usage();
for ($i = 0; $i < 3000; $i++) {
    try {
        $served->reject($i, $where);
    } catch (TessarinUserException $e) {
    }
}
$grown = memory_get_usage() - $before;
echo $grown < 64 * 1024 ? "flat\n" : "grew $grown bytes\n";
?>
--EXPECT--
released member
caught
string(6) "Object"
int(5)
flat
