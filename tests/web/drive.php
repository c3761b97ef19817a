<?php
// drive.php COUNT COMMAND-TEMPLATE: makes COUNT requests of app.php, each by
// running the template with {query} replaced, checks every answer and that
// the worker's memory stays flat after the first requests warmed it up.
[$self, $count, $template] = $argv;
$previous = "";
$rss = [];
$pids = [];
for ($n = 1; $n <= $count; $n++) {
    $query = http_build_query(["n" => $n, "ior" => getenv("CALCULATOR_IOR"), "previous" => $previous]);
    $reply = (string)shell_exec(str_replace("{query}", escapeshellarg($query), $template));
    // A FastCGI reply starts with its headers.
    if (($blank = strpos($reply, "\r\n\r\n")) !== false) $reply = substr($reply, $blank + 4);
    $answer = json_decode($reply, true);
    $expected = ["remote" => $n + 1, "local" => $n + 2, "previous" => $n == 1 ? null : "withdrawn",
                 "failures" => $n == 1 ? [] : ["OBJECT_NOT_EXIST"],
                 "hooked" => $n % 2 ? ($n == 1 ? 2 : 3) : 0];
    $got = is_array($answer) ? ["remote" => $answer["remote"], "local" => $answer["local"],
                                "previous" => $answer["previous"],
                                "failures" => array_map(fn ($f) => preg_match('/OBJECT_NOT_EXIST/', $f) ? "OBJECT_NOT_EXIST" : $f,
                                                        $answer["failures"]),
                                "hooked" => $answer["hooked"]] : null;
    if ($got !== $expected) {
        fwrite(STDERR, "request $n: expected " . json_encode($expected) . ", got " . json_encode($answer) . "\n");
        exit(1);
    }
    $previous = $answer["ior"];
    $rss[$n] = $answer["rss_kb"];
    $pids[$answer["pid"]] = true;
}
// Allocators settle over the first requests; after that, growth would be a leak per request.
$warm = intdiv($count, 4);
$growth = $rss[$count] - $rss[$warm];
printf("%d requests in %d worker(s); worker memory %d kB after %d requests, %d kB after %d\n",
       $count, count($pids), $rss[$warm], $warm, $rss[$count], $count);
if ($growth > 1024) {
    fwrite(STDERR, "worker memory grew by $growth kB over " . ($count - $warm) . " requests\n");
    exit(1);
}
