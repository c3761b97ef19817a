<?php
// One request of the web server test: calls the omniORB calculator, serves
// a PHP object for the length of the request (and calls it), tries the
// object the previous request served, and reports the worker's memory.
// Odd requests register a request hook, which must not outlive them.
class Adder
{
    public function add($a, $b) { return $a + $b; }
}
$failures = [];
set_error_handler(function ($type, $message) use (&$failures) {
    $failures[] = $message;
    return true;
});
$hooked = 0;
if ($_GET["n"] % 2)
    tessarin_on_request(function () use (&$hooked) { $hooked++; });
$calculator = new TessarinObject(trim(file_get_contents($_GET["ior"])));
$pair = new TessarinStruct("IDL:Demo/Pair:1.0");
$pair->a = (int)$_GET["n"];
$pair->b = 1;
$remote = $calculator->sum($pair);

$served = new TessarinObject(new Adder, "IDL:Demo/Calculator:1.0");
$ior = tessarin_object_to_string($served);
$local = tessarin_string_to_object($ior)->add((int)$_GET["n"], 2);

$previous = null;
if (!empty($_GET["previous"])) {
    $before = count($failures);
    tessarin_string_to_object($_GET["previous"])->add(1, 1);
    $previous = count($failures) > $before ? "withdrawn" : "still served";
}
preg_match('/^VmRSS:\s+(\d+)/m', file_get_contents("/proc/self/status"), $rss);
header("Content-Type: application/json");
echo json_encode(["pid" => getmypid(), "remote" => $remote, "local" => $local, "ior" => $ior,
                  "previous" => $previous, "hooked" => $hooked, "rss_kb" => (int)$rss[1], "failures" => $failures]), "\n";
