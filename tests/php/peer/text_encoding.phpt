--TEST--
UTF-8 text through string and wstring to a C++ peer and back under the default code set (UTF-8), and under the old default ISO-8859-1
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-text-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/text.php", <<<'PHP'
<?php
set_error_handler(function ($type, $message) { echo "  warning: $message\n"; return true; });
$links = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/links.ior")));
$echo = new TessarinObject(trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior")));
// The peer's native code set is ISO-8859-1: a string beyond Latin-1
// cannot reach it, a wstring can.
foreach (["café", "Ωmega ✓"] as $text) {
    echo "$text\n";
    echo "  string received: ", $links->codePoints($text, ""), "\n";
    echo "  wstring received: ", $links->codePoints("", $text), "\n";
    echo "  string back intact: ", var_export($echo->echoString($text) === $text, true), "\n";
    echo "  wstring back intact: ", var_export($links->echoWide($text) === $text, true), "\n";
}
PHP);
foreach ([[], ["-d", "tessarin.ORBNativeCharCodeSet=ISO-8859-1"]] as $setting) {
    echo "-- ", $setting ? $setting[1] : "default", "\n";
    echo shell_exec(implode(" ", array_map("escapeshellarg", array_merge([PHP_BINARY, "-n",
        "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
        "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
        "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
        "-d", "tessarin_test.peer_dir=" . get_cfg_var("tessarin_test.peer_dir"),
        "-d", "tessarin.ExtendedTypes=1"], $setting, ["$dir/text.php"]))) . " 2>&1");
}
unlink("$dir/text.php");
rmdir($dir);
?>
--EXPECT--
-- default
café
  string received: cafU+233|
  wstring received: |cafU+233
  string back intact: true
  wstring back intact: true
Ωmega ✓
  string received:   warning: CORBA::SystemException: DATA_CONVERSION (minor DATA_CONVERSION_CannotMapChar, completed NO)

  wstring received: |U+937mega U+10003
  string back intact:   warning: CORBA::SystemException: DATA_CONVERSION (minor DATA_CONVERSION_CannotMapChar, completed NO)
false
  wstring back intact: true
-- tessarin.ORBNativeCharCodeSet=ISO-8859-1
café
  string received: cafU+195U+169|
  wstring received: |cafU+233
  string back intact: true
  wstring back intact: true
Ωmega ✓
  string received: U+206U+169mega U+226U+156U+147|
  wstring received: |U+937mega U+10003
  string back intact: true
  wstring back intact: true
