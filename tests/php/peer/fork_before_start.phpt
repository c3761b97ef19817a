--TEST--
pcntl_fork before the first CORBA call: parent and child each start an ORB of their own and call the same server at the same time
--EXTENSIONS--
pcntl
--FILE--
<?php
$ior = trim(file_get_contents(get_cfg_var("tessarin_test.peer_dir") . "/echo.ior"));
$report = sys_get_temp_dir() . "/tessarin-fork-before-" . getmypid();
function calls(string $ior): string {
    $echo = new TessarinObject($ior);
    $answered = 0;
    for ($i = 0; $i < 300; $i++)
        if ($echo->echoLong($i) === $i) $answered++;
    return "$answered of 300 answered";
}
$pid = pcntl_fork();
if ($pid == 0) {
    file_put_contents($report, calls($ior));
    exit(0);
}
$mine = calls($ior);
pcntl_waitpid($pid, $status);
echo "child (exit ", pcntl_wexitstatus($status), "): ", file_get_contents($report), "\nparent: $mine\n";
unlink($report);
?>
--EXPECT--
child (exit 0): 300 of 300 answered
parent: 300 of 300 answered
