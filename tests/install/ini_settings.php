<?php
// ini_settings.php TESSARIN_INI: every setting the loaded extension
// registers is listed (commented out, with its default) in the shipped ini.
preg_match_all('/^;([a-z]+\.[A-Za-z]+) =/m', file_get_contents($argv[1]), $listed);
$settings = array_keys(ini_get_all("tessarin"));
$missing = array_diff($settings, $listed[1]);
echo $missing ? "not in tessarin.ini: " . implode(", ", $missing) . "\n" : "every setting is listed\n";
exit($missing ? 1 : 0);
