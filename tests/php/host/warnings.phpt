--TEST--
Warnings of the module become PHP warnings with file and line; texts are not re-formatted
--FILE--
<?php
var_dump(th_add(1));
th_warn("50% of %s", 7);
echo "still running\n";
?>
--EXPECTF--
Warning: Wrong parameter count for th_add() in %s on line 2
NULL

Warning: 50% of %s: 7 (7) in %s on line 3
still running
