--TEST--
Without tessarin.CallTimeout, a call is bounded by default_socket_timeout, as PHP's own network clients are; ini_get shows the bound
--INI--
default_socket_timeout=1
--FILE--
<?php
var_dump(ini_get("tessarin.CallTimeout"));
// A socket that is listened on and never answered.
$silent = stream_socket_server("tcp://127.0.0.1:0");
$address = stream_socket_get_name($silent, false);
$start = microtime(true);
var_dump(tessarin_string_to_object("corbaname::$address#x"));
$waited = microtime(true) - $start;
echo $waited >= 0.9 && $waited < 10 ? "within the timeout\n" : "waited $waited s\n";
?>
--EXPECTF--
string(4) "1000"

Warning: %sTIMEOUT%s in %s on line %d
NULL
within the timeout
