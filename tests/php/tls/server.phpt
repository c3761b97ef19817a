--TEST--
TLS server: a PHP server requiring client certificates answers the C++ client with one and sees its subject; no, expired or foreign certificates and plain TCP are refused and logged; with certificates optional, plain and anonymous callers get null
--FILE--
<?php
require getenv("TESSARIN_TLS_PHP_DIR") . "/tls.inc";
$dir = tlsFolder();
certificates($dir);
$greeter = <<<'PHP'
class Greeter {
    function hello($who) {
        $peer = tessarin_peer_certificate();
        if ($peer !== null) {
            file_put_contents($GLOBALS["argv"][1] . ".peer", serialize($peer));
        }
        return "hello $who from " . ($peer["subject"]["CN"] ?? "nobody");
    }
}
var_dump(tessarin_peer_certificate());
PHP;
$tls = ["tessarin.SSLCAFile" => "$dir/ca.crt", "tessarin.SSLKeyFile" => "$dir/server.pem",
    "tessarin.SSLKeyPasswordFile" => "$dir/server.password", "tessarin.SSLListen" => "127.0.0.1:0"];
[$strict, $ior] = phpServer($dir, "strict", $tls + ["tessarin.SSLVerifyPeer" => 2,
    "tessarin.SSLOnly" => 1], $greeter);

$client = ["--ca", "$dir/ca.crt"];
$key = fn($name) => ["--key", "$dir/$name.pem"];
$cases = [
    "client certificate" => [...$client, ...$key("client")],
    "no client certificate" => $client,
    "expired client certificate" => [...$client, ...$key("late")],
    "client certificate of another CA" => [...$client, ...$key("stranger")],
    "server's CA unknown" => ["--ca", "$dir/other.crt", ...$key("stranger")],
    "no TLS" => [],
];
// TRANSIENT or COMM_FAILURE, as the server's alert falls (see client.phpt).
foreach ($cases as $name => $options) {
    echo "$name: ", preg_replace('/^(COMM_FAILURE|TRANSIENT) .*/', "failed", cppCall($ior, $options)), "\n";
}
// A PHP client ends without closing its TLS connections: no refusal.
echo "PHP client: ", php($dir, ["tessarin.SSLCAFile" => "$dir/ca.crt",
    "tessarin.SSLKeyFile" => "$dir/client.pem", "tessarin.AllowTransports" => "ssl,tcp"],
    'echo tessarin_string_to_object($argv[1])->hello("PHP");', $ior), "\n";
$peer = unserialize(file_get_contents("$dir/strict.ior.peer"));
echo "subject: ", $peer["name"], "; CN ", $peer["subject"]["CN"], ", O ", $peer["subject"]["O"],
    "; issuer CN ", $peer["issuer"]["CN"], "\n";
$serial = trim(explode("=", run(["openssl", "x509", "-in", "$dir/client.crt", "-noout", "-serial"]))[1]);
echo "serial as openssl's: ", var_export($peer["serialNumberHex"] === $serial, true), "\n";
echo "valid now: ", var_export($peer["validFrom_time_t"] <= time() && time() < $peer["validTo_time_t"], true), "\n";
endProcess($strict);
// Once per refused handshake; the order is the clients'.
echo file_get_contents("$dir/strict.log");

// Certificates optional, plain TCP beside TLS.
[$open, $ior] = phpServer($dir, "open", $tls + ["tessarin.SSLVerifyPeer" => 1,
    "tessarin.ORBIIOPAddr" => "inet:127.0.0.1:0"], $greeter);
echo "optional, anonymous TLS: ", cppCall($ior, $client), "\n";
echo "optional, client certificate: ", cppCall($ior, [...$client, ...$key("client")]), "\n";
echo "optional, plain TCP: ", cppCall($ior, []), "\n";
endProcess($open);
?>
--EXPECT--
client certificate: hello C++ from client
no client certificate: failed
expired client certificate: failed
client certificate of another CA: failed
server's CA unknown: failed
no TLS: failed
PHP client: hello PHP from client
subject: /CN=client/O=Tessarin Tests; CN client, O Tessarin Tests; issuer CN ca
serial as openssl's: true
valid now: true
NULL
[tessarin] TLS client refused: certificate required
[tessarin] TLS client refused: certificate expired, certificate has expired: /CN=late/O=Tessarin Tests
[tessarin] TLS client refused: unknown CA, unable to get local issuer certificate: /CN=stranger/O=Tessarin Tests
[tessarin] TLS client refused this server: unknown CA
optional, anonymous TLS: hello C++ from nobody
optional, client certificate: hello C++ from client
optional, plain TCP: hello C++ from nobody
