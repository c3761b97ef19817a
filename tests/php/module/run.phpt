--TEST--
tessarin_run with an argument: the single warning "Wrong parameter count for member function", null, and the script goes on
--FILE--
<?php
var_dump(tessarin_run(1));
echo "done\n";
?>
--EXPECTF--
Warning: Wrong parameter count for member function in %s on line 2
NULL
done
