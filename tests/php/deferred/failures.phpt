--TEST--
A deferred request reports its failure at the wait: a user exception, a dead peer; failures before sending at tessarin_send
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$s = sleeper();
$refused = tessarin_send($s, "refuse", 20);
var_dump($refused->wait(), $refused->wait()); // reported at every wait
var_dump(tessarin_send($s, "nosuch"), tessarin_send($s, "sleep"), tessarin_send($s, "sleep", 1, 2));
var_dump(tessarin_send(new stdClass, "sleep", 1));

// A peer of its own, which dies while the request is outstanding.
$dir = sys_get_temp_dir() . "/deferred-" . getmypid();
@mkdir($dir);
$peer = proc_open([get_cfg_var("tessarin_test.sleeper_peer"), $dir,
                   "-ORBendPoint", "giop:tcp:127.0.0.1:"],
                  [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/err", "w"]], $pipes);
for ($i = 0; $i < 200 && !file_exists("$dir/sleeper.ior"); $i++) usleep(50000);
$mortal = new TessarinObject(trim(file_get_contents("$dir/sleeper.ior")));
$dying = tessarin_send($mortal, "die", 50);
$other = tessarin_send($mortal, "sleep", 2000);
// The peer's death ends both requests at once (they share its connection):
// either may be the one wait_any sees first.
var_dump(in_array(tessarin_wait_any([$dying, $other]), [0, 1], true));
var_dump($dying->wait(), $other->wait());
proc_close($peer);
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
Warning: User exception: IDL:DeferredTest/Refused:1.0 in %s on line 5

Warning: User exception: IDL:DeferredTest/Refused:1.0 in %s on line 5
NULL
NULL

Warning: Could not find operation "nosuch" in %s on line 6

Warning: Wrong parameter count for member function in %s on line 6

Warning: Wrong parameter count for member function in %s on line 6
NULL
NULL
NULL

Warning: [%s] ZPP Exception: "Type mismatch" in %s on line 7
NULL
bool(true)

Warning: CORBA::COMM_FAILURE in %s on line 22

Warning: CORBA::COMM_FAILURE in %s on line 22
NULL
NULL
