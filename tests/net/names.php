<?php
// A corbaname: reference whose server restarted, under a new object key,
// and bound its name anew: the call resolves the name again.
require __DIR__ . "/check.php";
$named = new TessarinObject("corbaname::" . getenv("LAB_NAMING") . "#slow");
check("through the name", fn() => $named->hold(1), null, $limit, 1);
sleep(2); // this client lets the connection go first
lab("slow_stop");
lab("slow_start");
check("the server restarted: the name resolved again", fn() => $named->hold(2), null, $limit, 2);
check("the next call", fn() => $named->hold(3), null, $limit, 3);
done();
