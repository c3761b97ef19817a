--TEST--
References by corbaloc with and without a type id, a wrong type, the naming service through corbaloc (omniNames), and the object's own operations
--SKIPIF--
<?php if (!array_filter(explode(":", getenv("PATH")), fn($d) => is_executable("$d/omniNames"))) die("skip omniNames (omniorb-nameserver) not installed"); ?>
--INI--
tessarin.ORBIIOPAddr=inet:127.0.0.1:0
tessarin.NullReferences=1
--FILE--
<?php
// Not under this build's sanitizers: they would report the helper's own leaks.
function freePort(): string
{
    $p = proc_open([getenv("TESSARIN_FREE_PORT")], [1 => ["pipe", "w"]], $pipes, null,
                   array_diff_key(getenv(), ["LD_PRELOAD" => 1]));
    $port = trim(stream_get_contents($pipes[1]));
    proc_close($p);
    return $port;
}
require getenv("TESSARIN_PEER_PHP_DIR") . "/corbaloc.inc";
require getenv("TESSARIN_PEER_PHP_DIR") . "/../process.inc";
$dir = get_cfg_var("tessarin_test.peer_dir");
$echoIor = trim(file_get_contents("$dir/echo.ior"));
$derivedIor = trim(file_get_contents("$dir/derived.ior"));
$echoLoc = corbalocOf($echoIor);
$port = explode(":", explode("/", $echoLoc)[0])[3];
set_error_handler(function ($type, $message) { echo "  warning: $message\n"; return true; });

// reference, type id given (null: none) => a call that shows the binding.
$rows = [
    "corbaloc, no type id (the peer names none)" => [$echoLoc, null, "echoLong"],
    "corbaloc, its type" => [$echoLoc, "IDL:BridgeTest/Echo:1.0", "echoLong"],
    "corbaloc, a wrong type" => [$echoLoc, "IDL:BridgeTest/Derived:1.0", "echoLong"],
    "corbaloc, an unknown key" => ["corbaloc::127.0.0.1:$port/NoSuchKey", "IDL:BridgeTest/Echo:1.0", "echoLong"],
    "IOR narrowed to a base" => [$derivedIor, "IDL:BridgeTest/BaseA:1.0", "fromA"],
    "IOR, a type it is not" => [$derivedIor, "IDL:BridgeTest/Echo:1.0", "echoLong"],
    "type id unknown to the repository" => [$echoLoc, "IDL:Nowhere/Nothing:1.0", "echoLong"],
];
foreach ($rows as $what => [$reference, $type, $call]) {
    echo "$what\n";
    $o = $type === null ? new TessarinObject($reference) : new TessarinObject($reference, $type);
    var_dump($call == "fromA" ? $o->fromA() : $o->echoLong(7));
}

echo "own operations\n";
$echo = new TessarinObject($echoIor);
$derived = new TessarinObject($derivedIor);
var_dump($echo->_is_a("IDL:BridgeTest/Echo:1.0"), $echo->_is_a("IDL:BridgeTest/Derived:1.0"),
         $derived->_IS_A("IDL:BridgeTest/GrandBase:1.0"), $echo->_non_existent());
// Every object is a CORBA::Object (omniORB answers without asking), which
// is no interface of the repository: the reference is kept all the same.
var_dump((new TessarinObject("corbaloc::127.0.0.1:$port/NoSuchKey", "IDL:omg.org/CORBA/Object:1.0"))->_non_existent());
// The peer's ORB has no repository: omniORB looks the type id up in ours.
var_dump($echo->_get_interface()->is_a("IDL:BridgeTest/Echo:1.0"));
$echo->_is_a();
$echo->_is_a(5);
$echo->_non_existent(1);

class Served { function echoLong($v) { return $v * 2; } }
$served = new TessarinObject(new Served, "IDL:BridgeTest/Echo:1.0");
$local = corbalocOf(tessarin_object_to_string($served));
echo "served object, corbaloc without type id: the object names its interface\n";
$byLoc = new TessarinObject($local);
var_dump($byLoc->echoLong(21));
$def = $byLoc->_get_interface();
var_dump(get_class($def), $def->is_a("IDL:BridgeTest/Echo:1.0"), $def->_is_a("IDL:omg.org/CORBA/InterfaceDef:1.0"));

echo "naming service\n";
$ns = sys_get_temp_dir() . "/tessarin-names-" . getmypid();
mkdir($ns);
for ($try = 0; $try < 5; $try++) {
    $nsPort = freePort();
    $names = proc_open(["omniNames", "-start", $nsPort, "-always", "-logdir", $ns,
                        "-ORBendPoint", "giop:tcp:127.0.0.1:$nsPort"],
                       [1 => ["file", "$ns/out", "w"], 2 => ["file", "$ns/out", "a"]], $pipes, $ns,
                       // A peer of its own: not under this build's sanitizers.
                       array_diff_key(getenv(), ["LD_PRELOAD" => 1]));
    $up = false;
    for ($i = 0; $i < 100 && !$up; $i++) {
        usleep(50000);
        $up = @fsockopen("127.0.0.1", (int)$nsPort) !== false;
        if (!proc_get_status($names)["running"]) break;
    }
    if ($up) break;
    proc_close($names);
}
// Stopped however the script ends.
register_shutdown_function(function () use ($names, $ns) {
    endProcess($names);
    array_map("unlink", glob("$ns/*"));
    rmdir($ns);
});
$root = new TessarinObject("corbaloc::127.0.0.1:$nsPort/NameService");
$name = [new TessarinStruct("IDL:omg.org/CosNaming/NameComponent:1.0")];
$name[0]->id = "echo";
$name[0]->kind = "";
$root->rebind($name, $echo);
var_dump($root->to_string($name), $root->resolve_str("echo")->echoLong(3));
// Every binding fits: the iterator is nil.
$root->list(10, $bindings, $iterator);
var_dump(count($bindings), $bindings[0]->binding_name[0]->id, $iterator);
$typed = new TessarinObject("corbaloc::127.0.0.1:$nsPort/NameService", "IDL:omg.org/CosNaming/NamingContext:1.0");
var_dump($typed->resolve($name)->echoLong(4));
new TessarinObject("corbaloc::127.0.0.1:$nsPort/NameService", "IDL:BridgeTest/Echo:1.0");
?>
--EXPECTF--
corbaloc, no type id (the peer names none)
  warning: Could not find interface: the reference carries no type id and the object names none; pass it: new TessarinObject($reference, $typeId)
  warning: [bridge/%s.cc:%d] ZPP Exception: "Null pointer"
NULL
corbaloc, its type
int(7)
corbaloc, a wrong type
  warning: Object is not of type "IDL:BridgeTest/Derived:1.0"
  warning: [bridge/%s.cc:%d] ZPP Exception: "Null pointer"
NULL
corbaloc, an unknown key
  warning: CORBA::SystemException: OBJECT_NOT_EXIST (minor OBJECT_NOT_EXIST_NoMatch, completed NO)
  warning: [bridge/%s.cc:%d] ZPP Exception: "Null pointer"
NULL
IOR narrowed to a base
string(1) "a"
IOR, a type it is not
  warning: Object is not of type "IDL:BridgeTest/Echo:1.0"
  warning: [bridge/%s.cc:%d] ZPP Exception: "Null pointer"
NULL
type id unknown to the repository
  warning: Object is not of type "IDL:Nowhere/Nothing:1.0"
  warning: [bridge/%s.cc:%d] ZPP Exception: "Null pointer"
NULL
own operations
bool(true)
bool(false)
bool(true)
bool(false)
  warning: Could not find interface
bool(true)
bool(true)
  warning: Wrong parameter count for member function
  warning: [bridge/typed.cc:%d] ZPP Exception: "Type mismatch"
  warning: Wrong parameter count for member function
served object, corbaloc without type id: the object names its interface
int(42)
string(14) "TessarinObject"
bool(true)
bool(true)
naming service
string(4) "echo"
int(3)
int(1)
string(4) "echo"
NULL
int(4)
  warning: Object is not of type "IDL:BridgeTest/Echo:1.0"
