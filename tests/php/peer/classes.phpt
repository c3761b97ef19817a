--TEST--
The old class names derive from the new ones; scripts' subclasses of TessarinObject and TessarinStruct work as proxies, served objects and values; a struct's RepositoryId reads as the views show it and var_export() gives code that makes it again
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
class Adder { function add($a, $b) { return $a + $b; } }
foreach ([[new VavedObject($ior), "TessarinObject"],
          [new VavedStruct("IDL:BridgeTest/Failure:1.0"), "TessarinStruct"]] as [$old, $new])
    echo get_class($old), " instanceof $new: ", var_export($old instanceof $new, true), "\n";

class Calc extends TessarinObject {
    function twice($x) { return $this->add($x, $x); }
}
$calc = new Calc($ior);
var_dump($calc->twice(21), $calc instanceof TessarinObject);

class ServedAdder extends TessarinObject {
    function __construct() { parent::__construct(new Adder, "IDL:BridgeTest/Echo:1.0"); }
}
$served = new ServedAdder;
var_dump(tessarin_string_to_object(tessarin_object_to_string($served))->add(40, 2));

class Refusal extends TessarinStruct {
    function __construct(string $reason) {
        parent::__construct("IDL:BridgeTest/Failure:1.0");
        $this->reason = $reason;
        $this->code = 7;
    }
}
$refusal = new Refusal("no");
var_dump($refusal->RepositoryId, $refusal->reason);
$code = var_export($refusal, true);
echo $code, "\n";
$again = eval("return $code;");
var_dump(get_class($again), $again->RepositoryId, $again->reason, $again->code);
$plain = TessarinStruct::__set_state(["RepositoryId" => "IDL:BridgeTest/Failure:1.0", "code" => 3]);
var_dump(get_class($plain), $plain->code, $plain->reason);
try {
    TessarinStruct::__set_state(["code" => 3]);
} catch (ValueError $e) {
    echo $e->getMessage(), "\n";
}
?>
--EXPECT--
VavedObject instanceof TessarinObject: true
VavedStruct instanceof TessarinStruct: true
int(42)
bool(true)
int(42)
string(26) "IDL:BridgeTest/Failure:1.0"
string(2) "no"
\Refusal::__set_state(array(
   'RepositoryId' => 'IDL:BridgeTest/Failure:1.0',
   'reason' => 'no',
   'code' => 7,
))
string(7) "Refusal"
string(26) "IDL:BridgeTest/Failure:1.0"
string(2) "no"
int(7)
string(14) "TessarinStruct"
int(3)
NULL
TessarinStruct::__set_state(): Argument #1 ($properties) must hold the "RepositoryId" string
