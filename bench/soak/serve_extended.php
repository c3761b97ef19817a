<?php
// Serves a PHP object as a Soak::Mirror (extended.idl) with
// tessarin.ExtendedTypes=1: each method returns what it got; refuse raises
// Soak::Refused. The stringified reference goes to the file named by the
// first argument; tessarin_run() then serves until the process is stopped.
class Mirror
{
    public function echo($a)
    {
        return $a;
    }

    public function echoAnys($a)
    {
        return $a;
    }

    public function echoChoice($c)
    {
        return $c;
    }

    public function echoLink($l)
    {
        return $l;
    }

    public function refuse($reason)
    {
        $e = new TessarinStruct("IDL:Soak/Refused:1.0");
        $e->reason = $reason;
        $e->detail = strlen($reason);
        tessarin_set_exception($e);
    }
}

$served = new TessarinObject(new Mirror(), "IDL:Soak/Mirror:1.0");
$ior = tessarin_object_to_string($served);
if (!is_string($ior)) {
    exit(1);
}
file_put_contents($argv[1] . ".tmp", $ior . "\n");
rename($argv[1] . ".tmp", $argv[1]);
tessarin_run();
