<?php
// Servers that close idle connections sooner than this client (which keeps
// omniORB's 120 s): the repository's closed connection costs nothing, a
// call that meets a peer's ends in one warning, and the next one answers.
require __DIR__ . "/check.php";
$echo = reference("peer/echo.ior");
check("before the servers close idle connections", fn() => $echo->echoLong(1), null, $limit, 1);
sleep(5);
check("the repository closed the idle connection", fn() => get_class(new TessarinStruct("IDL:BridgeTest/Failure:1.0")), null,
      $limit, "TessarinStruct");
check("the peer closed the idle connection", fn() => $echo->echoLong(2), "/COMM_FAILURE/", $limit);
check("the next call", fn() => $echo->echoLong(3), null, $limit, 3);
done();
