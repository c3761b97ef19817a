<?php
// What every network test script shares: faults set through the lab's
// control script, and checked calls that print the time each took and
// what it reported.
$lab = getenv("LAB_CTL");
$dir = getenv("LAB_DIR");
$limit = ini_get("tessarin.CallTimeout") + 1000; // ms a failing request may take, with slack for a busy machine
$passed = $failed = 0;

function lab(string $command): void {
    global $lab;
    exec("$lab $command 2>&1", $out, $status);
    if ($status != 0) echo "lab $command: exit $status ", implode(" ", $out), "\n";
}

// $command in $seconds, while the script goes on.
function later(float $seconds, string $command): void {
    global $lab;
    exec("(sleep $seconds; $lab $command) >/dev/null 2>&1 &");
}

// Runs $call: its time in ms, its result and its warnings.
function timed(callable $call): array {
    $warnings = [];
    set_error_handler(function ($level, $message) use (&$warnings) {
        $warnings[] = $message;
        return true;
    });
    $start = hrtime(true);
    try {
        $result = $call();
    } finally {
        restore_error_handler();
    }
    return [(hrtime(true) - $start) / 1e6, $result, $warnings];
}

function verdict(bool $ok, string $line): bool {
    global $passed, $failed;
    $ok ? $passed++ : $failed++;
    echo $ok ? "ok" : "not ok", " $line\n";
    return $ok;
}

// One call that must end within $limitMs: with $want and no warning when
// $expect is null, else with one warning matching the pattern $expect.
function check(string $what, callable $call, ?string $expect, float $limitMs, $want = null): bool {
    [$ms, $result, $warnings] = timed($call);
    $said = $warnings ? "warning: " . implode(" | ", $warnings) : "answer " . var_export($result, true);
    $ok = $ms <= $limitMs && ($expect === null
        ? !$warnings && $result === $want
        : count($warnings) == 1 && preg_match($expect, $warnings[0]));
    return verdict($ok, sprintf("%s: %.0f ms (limit %.0f), %s", $what, $ms, $limitMs, $said));
}

// $count calls under a fault: each answers or ends in one warning, none
// past $limitMs; every call's time and report printed, then a summary.
function series(string $what, int $count, callable $call, float $limitMs): void {
    $times = [];
    $answered = 0;
    $ok = true;
    for ($i = 1; $i <= $count; $i++) {
        [$ms, $result, $warnings] = timed(fn() => $call($i));
        $times[] = $ms;
        if (!$warnings && $result === $i) $answered++;
        $fine = $ms <= $limitMs && (!$warnings ? $result === $i : count($warnings) == 1);
        $ok = $ok && $fine;
        printf("  %s call %d: %.1f ms, %s\n", $what, $i, $ms,
               $warnings ? "warning: " . implode(" | ", $warnings) : "answer " . var_export($result, true));
    }
    sort($times);
    verdict($ok, sprintf("%s: %d of %d answered, ms min %.1f median %.1f max %.1f (limit %.0f)", $what,
                         $answered, $count, $times[0], $times[intdiv($count, 2)], end($times), $limitMs));
}

function done(): void {
    global $passed, $failed;
    echo "$passed passed, $failed failed\n";
    exit($failed ? 1 : 0);
}

function reference(string $file): TessarinObject {
    global $dir;
    return new TessarinObject(trim(file_get_contents("$dir/$file")));
}
