<?php
// One request of the pools test: serves a Pools::Probe and calls it, with
// whatever tessarin.ExtendedTypes and tessarin.Exceptions its pool set.
class Probe
{
    public function twice($x) { return 2 * $x; }
    public function refuse()
    {
        $refused = new TessarinStruct("IDL:Pools/Refused:1.0");
        $refused->code = 7;
        tessarin_set_exception($refused);
    }
}
$warnings = [];
set_error_handler(function ($type, $message) use (&$warnings) {
    $warnings[] = $message;
    return true;
});
$probe = tessarin_string_to_object(tessarin_object_to_string(new TessarinObject(new Probe, "IDL:Pools/Probe:1.0")));
if (!$probe) {
    echo json_encode(["warnings" => $warnings]), "\n";
    exit;
}
$twice = $probe->twice(21);
try {
    $probe->refuse();
    $refuse = "returned";
} catch (TessarinUserException $e) {
    $refuse = "threw " . $e->getRepositoryId();
}
echo json_encode(["settings" => [ini_get("tessarin.ExtendedTypes"), ini_get("tessarin.Exceptions")],
                  "twice" => $twice, "refuse" => $refuse,
                  "classes" => class_exists("TessarinUnion") && class_exists("TessarinException"),
                  "warnings" => $warnings]), "\n";
