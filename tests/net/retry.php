<?php
// With tessarin.RetryTransient: TRANSIENT failures before anything was
// sent are retried with back-off within the deadline; a call that may have
// run is not. A served object under a fixed key, published at the address
// of a port mapping, keeps its reference across a restart.
require __DIR__ . "/check.php";
$echo = reference("peer/echo.ior");
check("before", fn() => $echo->echoLong(1), null, $limit, 1);
lab("repository_stop");
later(0.3, "repository_start");
check("the repository restarting: retried until it is back", fn() => $echo->echoLong(2), null, $limit, 2);
lab("repository_stop");
check("the repository stays down: retried until the deadline", fn() => $echo->echoLong(3), "/TRANSIENT/", $limit);
lab("repository_start");
check("the repository back", fn() => $echo->echoLong(4), null, $limit, 4);

$ior = file_get_contents("$dir/keyed.ior");
exec("catior " . escapeshellarg($ior), $profile);
$published = getenv("LAB_PUBLISHED");
verdict(str_contains(implode(" ", $profile), str_replace(":", " ", $published) . ' "slow"'),
        "the keyed object's reference names $published and the key: " . trim(implode(" ", preg_grep('/IIOP/', $profile))));
$slow = new TessarinObject($ior);
check("the keyed object through the port mapping", fn() => $slow->hold(1), null, $limit, 1);
later(0.3, "keyed_kill");
check("the server killed during a call: not retried", fn() => $slow->hold(1000), "/COMM_FAILURE/", $limit);
$log = file_get_contents("$dir/keyed.calls");
verdict(substr_count($log, "hold 1000") == 1, "the killed call reached the server once: " . str_replace("\n", "; ", trim($log)));
lab("keyed_start");
verdict(file_get_contents("$dir/keyed.ior") === $ior, "the restarted server's reference is the same");
check("the same reference after the restart", fn() => $slow->hold(2), null, $limit, 2);
done();
