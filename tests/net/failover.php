<?php
// A reference with two addresses (a server on two endpoints): with the
// first unreachable from the start, the call goes to the second.
require __DIR__ . "/check.php";
$both = reference("peer2/echo.ior");
lab("lab_block server " . getenv("LAB_SERVER"));
check("the first address unreachable", fn() => $both->echoLong(1), null, $limit, 1);
check("the next call", fn() => $both->echoLong(2), null, $limit, 2);
lab("lab_heal server");
done();
