--TEST--
Careless input and a silent peer: local objects and texts with bytes after a NUL are invalid references, unserialize takes only an IOR, a silent name service is one warning within the call timeout
--INI--
tessarin.CallTimeout=1000
tessarin.ConnectTimeout=1000
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
new TessarinObject("corbaloc:rir:/RootPOA");
tessarin_string_to_object("corbaloc:rir:/DynAnyFactory");
new TessarinObject($ior . "\0junk");

// A socket that is listened on and never answered.
$silent = stream_socket_server("tcp://127.0.0.1:0");
$address = stream_socket_get_name($silent, false);
var_dump(unserialize('O:14:"TessarinObject":1:{s:3:"IOR";s:' . strlen("corbaname::$address#x") . ':"corbaname::' . $address . '#x";}') instanceof TessarinObject);
$start = microtime(true);
var_dump(tessarin_string_to_object("corbaname::$address#x"));
$waited = microtime(true) - $start;
echo $waited >= 0.9 && $waited < 10 ? "within the timeout\n" : "waited $waited s\n";

// The script goes on.
$echo = new TessarinObject($ior);
var_dump($echo->add(2147483647, 1));
var_dump(unserialize(serialize($echo))->add(2, 3));
?>
--EXPECTF--
Warning: Cannot create Tessarin object from invalid IOR in %s on line 3

Warning: Cannot create Tessarin object from invalid IOR in %s on line 4

Warning: Cannot create Tessarin object from invalid IOR in %s on line 5

Warning: %sType mismatch%s in %s on line 10
bool(true)

Warning: CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE) in %s on line 12
NULL
within the timeout
int(-2147483648)
int(5)
