--TEST--
Settings come from -d at system level and are listed on the info page
--INI--
test.name=from ini
--FILE--
<?php
var_dump(th_setting("test.name"), th_setting("test.level"), th_setting("test.none"));
var_dump(th_level());
phpinfo(INFO_MODULES);
?>
--EXPECTF--
string(8) "from ini"
string(1) "3"
NULL
int(3)
%A
tessarin

Version => %s

test support => enabled

Directive => Local Value => Master Value
test.name => from ini => from ini
test.level => 3 => 3
test.none => no value => no value
%A
