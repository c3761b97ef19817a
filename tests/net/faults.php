<?php
// Calls across the lab under each fault: each ends within its deadline in
// one warning, and the next call after the fault heals answers.
require __DIR__ . "/check.php";
$echo = reference("peer/echo.ior");
$slow = reference("slow.ior");

check("the C++ peer, before any fault", fn() => $echo->echoLong(1), null, $limit, 1);

// No connection to the PHP server's port yet: the first call connects.
lab("lab_cut server");
check("partition during connect", fn() => $slow->hold(0), "/TIMEOUT.*completed NO|TRANSIENT/", $limit);
lab("lab_heal server");
check("after healing", fn() => $slow->hold(0), null, $limit, 0);

check("an open connection", fn() => $echo->echoLong(2), null, $limit, 2);
lab("lab_cut server");
check("partition during a call", fn() => $echo->echoLong(2), "/TIMEOUT|TRANSIENT|COMM_FAILURE/", $limit);
lab("lab_heal server");
check("after healing", fn() => $echo->echoLong(3), null, $limit, 3);

// The request reaches the served object; its reply finds the link cut.
later(0.3, "lab_cut server");
check("partition during a served reply", fn() => $slow->hold(800), "/TIMEOUT/", $limit);
lab("lab_heal server");
check("after healing", fn() => $slow->hold(1), null, $limit, 1);

lab("lab_loss client 5");
series("5 % loss", 100, fn($i) => $echo->echoLong($i), $limit);
lab("lab_heal client");
check("after healing", fn() => $echo->echoLong(4), null, $limit, 4);

// The servers close connections idle for 3 s; this client closes its own
// after 1 s (tessarin.IdleConnectionTimeout), before they do.
sleep(5);
check("5 s idle", fn() => $echo->echoLong(6), null, $limit, 6);
check("5 s idle", fn() => $slow->hold(6), null, $limit, 6);

// The repository server, restarted on the same port and key.
lab("repository_stop");
check("the repository stopped", fn() => $echo->echoLong(7), "/TRANSIENT|COMM_FAILURE|No interface repository/", $limit);
lab("repository_start");
check("the repository restarted on the same port", fn() => $echo->echoLong(8), null, $limit, 8);

lab("lab_delay server 50 20");
series("50 ms ± 20 ms delay", 20, fn($i) => $echo->echoLong($i), $limit);
series("50 ms ± 20 ms delay, the PHP server", 5, fn($i) => $slow->hold($i), $limit);
done();
