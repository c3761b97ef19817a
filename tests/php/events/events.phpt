--TEST--
Structs inside any pushed to and pulled from Debian's omniORB event service (omniEvents)
--INI--
tessarin.ExtendedTypes=1
tessarin.Exceptions=1
--SKIPIF--
<?php
if (!trim(shell_exec("command -v omniEvents eventc 2>/dev/null") ?? "")) die("skip omniEvents not installed");
?>
--FILE--
<?php
$dir = sys_get_temp_dir() . "/tessarin-events-" . getmypid();
mkdir($dir);
// A free loopback port, for the service's own.
$probe = stream_socket_server("tcp://127.0.0.1:0");
$port = (int)substr(strrchr(stream_socket_get_name($probe, false), ":"), 1);
fclose($probe);
$service = proc_open(["omniEvents", "-f", "-p", (string)$port, "-l", $dir, "-t", "$dir/trace"],
    [1 => ["file", "$dir/out", "w"], 2 => ["file", "$dir/err", "w"]], $pipes, null,
    array_merge(getenv(), ["ORBendPointPublish" => "giop:tcp:127.0.0.1:$port"]));
$ior = "";
for ($i = 0; $i < 100 && strncmp($ior, "IOR:", 4) != 0; $i++) {
    usleep(100000);
    $ior = trim(shell_exec("eventc -v corbaloc::127.0.0.1:$port/omniEvents 2>/dev/null") ?? "");
}
$channel = new TessarinObject($ior);

class Supplier { function disconnect_push_supplier() {} }
class Consumer { function disconnect_pull_consumer() {} }
$push = $channel->for_suppliers()->obtain_push_consumer();
$push->connect_push_supplier(new TessarinObject(new Supplier(), "IDL:omg.org/CosEventComm/PushSupplier:1.0"));
$pull = $channel->for_consumers()->obtain_pull_supplier();
$pull->connect_pull_consumer(new TessarinObject(new Consumer(), "IDL:omg.org/CosEventComm/PullConsumer:1.0"));

foreach ([[1, 2], [-3, 40]] as [$x, $y]) {
    $point = new TessarinStruct("IDL:Extended/Point:1.0");
    $point->x = $x;
    $point->y = $y;
    $push->push($point);
}
$sample = new TessarinStruct("IDL:Extended/Sample:1.0");
$sample->id = 1 << 42;
$sample->big = "18446744073709551615";
$sample->label = "événement";
$sample->t = [1, 2, 3];
$sample->c = new TessarinUnion("IDL:Extended/Choice:1.0", 2, "two");
$sample->extra = new TessarinAny(5, "unsigned short");
$sample->price = "9.99";
$push->push($sample);
$push->push(new TessarinAny($sample));

// The channel hands events on in its own time: ask until one is there.
function next_event($pull)
{
    for ($i = 0; $i < 100; $i++) {
        $has = false;
        $got = $pull->try_pull($has);
        if ($has)
            return $got;
        usleep(50000);
    }
    return "no event";
}
for ($i = 0; $i < 2; $i++) {
    $got = next_event($pull);
    echo get_class($got), " ", $got->x, ",", $got->y, "\n";
}
for ($i = 0; $i < 2; $i++) {
    $got = next_event($pull);
    echo get_class($got), " ", $got->id, " ", $got->big, " ", $got->label, " ", json_encode($got->t),
        " ", $got->c->text, " ", $got->extra, " ", $got->price, "\n";
}
$has = true;
var_dump($pull->try_pull($has), $has);

$pull->disconnect_pull_supplier();
$push->disconnect_push_consumer();
// Killed: under run-tests the service ignores SIGTERM.
proc_terminate($service, 9);
proc_close($service);
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECT--
TessarinStruct 1,2
TessarinStruct -3,40
TessarinStruct 4398046511104 18446744073709551615 événement [1,2,3] two 5 9.99
TessarinStruct 4398046511104 18446744073709551615 événement [1,2,3] two 5 9.99
NULL
bool(false)
