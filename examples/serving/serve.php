<?php
// Serves a PHP object as a Demo::Calculator. The stringified reference goes
// to the file named by the first argument; tessarin_run() then answers the
// clients' requests on this script's thread until the process is stopped.
class PhpCalculator
{
    private $calls = 0;

    public function add($a, $b)
    {
        $this->calls++;
        return $a + $b;
    }

    public function sum($pair)
    {
        $this->calls++;
        return $pair->a + $pair->b;
    }

    public function divide($a, $b)
    {
        $this->calls++;
        if ($b == 0) {
            $e = new TessarinStruct("IDL:Demo/DivisionByZero:1.0");
            $e->reason = "cannot divide $a by zero (call {$this->calls})";
            tessarin_set_exception($e);
            return 0;
        }
        return $a / $b;
    }
}

if ($argc != 2) {
    fwrite(STDERR, "usage: serve.php <ior-file>\n");
    exit(2);
}
$served = new TessarinObject(new PhpCalculator(), "IDL:Demo/Calculator:1.0");
$ior = tessarin_object_to_string($served);
if (!is_string($ior)) {
    exit(1);
}
file_put_contents($argv[1] . ".tmp", $ior . "\n");
rename($argv[1] . ".tmp", $argv[1]);
echo "serve.php: serving a PHP Demo::Calculator\n";
tessarin_run();
