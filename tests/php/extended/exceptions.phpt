--TEST--
tessarin.Exceptions: each failure thrown as its class with its fields, caught by type; out values converted before stay
--INI--
tessarin.ExtendedTypes=1
tessarin.Exceptions=1
--FILE--
<?php
$p = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/extended.ior")));

try {
    $p->refuse(77);
} catch (TessarinUserException $e) {
    var_dump(get_class($e), $e instanceof TessarinException, $e instanceof Exception);
    var_dump($e->getMessage(), $e->getRepositoryId(), array_keys($e->getMembers()));
    // "code" is one of Exception's own: only in getMembers().
    var_dump($e->reason, $e->getMembers()["code"], $e->getCode());
    var_dump(get_class($e->detail), $e->detail->id, $e->detail->c->_d, $e->detail->c->text);
}

try {
    $p->echoWShort3("abcd");
} catch (TessarinUserException $e) {
    echo "not this one\n";
} catch (TessarinSystemException $e) {
    var_dump($e->getMessage(), $e->getName(), sprintf("0x%x", $e->getMinor()),
             $e->getCompleted() === TessarinSystemException::COMPLETED_NO);
}

foreach ([fn() => $p->nope(), fn() => $p->echoLongLong(), fn() => new TessarinStruct("IDL:No/Such:1.0")]
         as $failing) {
    try {
        $failing();
    } catch (TessarinSystemException $e) {
        echo "not this one\n";
    } catch (TessarinException $e) {
        var_dump(get_class($e), $e->getMessage());
    }
}

// Out arguments keep the values converted before the failure.
$a = 0;
$b = "";
$c = new TessarinUnion("IDL:Extended/Choice:1.0", 1, 1);
$d = null;
$p->outs(4, $a, $b, $c, $d);
var_dump($a, $b, $c->number, $d->id);
echo "no warning on the way\n";
?>
--EXPECTF--
string(21) "TessarinUserException"
bool(true)
bool(true)
string(40) "User exception: IDL:Extended/Refused:1.0"
string(24) "IDL:Extended/Refused:1.0"
array(3) {
  [0]=>
  string(6) "reason"
  [1]=>
  string(4) "code"
  [2]=>
  string(6) "detail"
}
string(2) "no"
int(77)
int(0)
string(14) "TessarinStruct"
int(1234567890123)
int(2)
string(3) "two"
string(%d) "CORBA::SystemException: BAD_PARAM %s"
string(9) "BAD_PARAM"
string(%d) "0x%x"
bool(true)
string(17) "TessarinException"
string(31) "Could not find operation "nope""
string(17) "TessarinException"
string(41) "Wrong parameter count for member function"
string(17) "TessarinException"
string(34) "Could not find struct or exception"
int(8)
string(5) "été"
int(2)
int(1234567890123)
no warning on the way
