--TEST--
A script that ends with requests outstanding ends at once, leaks nothing, and the peer goes on
--FILE--
<?php
require getenv("TESSARIN_DEFERRED_PHP_DIR") . "/sleeper.inc";
$dir = sys_get_temp_dir() . "/deferred-end-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/client.php", <<<'PHP'
<?php
$s = new TessarinObject(trim(file_get_contents($argv[1])));
$label = null;
$kept = [];
for ($i = 0; $i < 5; $i++) $kept[] = tessarin_send($s, "mix", 3000, $label, $i);
tessarin_send($s, "sleep", 3000); // dropped at once
echo "sent\n";
PHP);
$run = function (string $script) use ($dir) {
    $child = proc_open([PHP_BINARY, "-n",
                        "-d", "extension=" . getenv("TESSARIN_PHP_EXTENSION"),
                        "-d", "tessarin_php.module=" . get_cfg_var("tessarin_php.module"),
                        "-d", "tessarin.ORBIfaceRepoAddr=" . get_cfg_var("tessarin.ORBIfaceRepoAddr"),
                        $script, get_cfg_var("tessarin_test.peer_dir") . "/sleeper.ior"],
                       [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/err", "w"]], $pipes);
    return proc_close($child);
};
$took = timed(function () use ($run, $dir, &$status) { $status = $run("$dir/client.php"); });
echo "exit $status: ", file_get_contents("$dir/out"), file_get_contents("$dir/err");
echo $took / 3.0 < 0.5 ? "ended at once\n" : "took $took s\n";
var_dump(sleeper()->sleep(1));
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
exit 0: sent
ended at once
int(1)
