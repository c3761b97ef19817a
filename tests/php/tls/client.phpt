--TEST--
TLS client: PHP calls a TLS-only C++ server that requires client certificates; refused certificates, an unknown server CA and plain TCP warn and reach nothing; the bytes on the wire are not clear text
--FILE--
<?php
require getenv("TESSARIN_TLS_PHP_DIR") . "/tls.inc";
$dir = tlsFolder();
certificates($dir);

// The server publishes a relay's port: every byte between the two is recorded.
function serverBehindRelay(string $dir, string $name, string $transport, array $tls): array
{
    [$server, $ior, $port, $relayPort] = retrying(function () use ($dir, $name, $transport, $tls) {
        $port = freePort();
        $relayPort = freePort();
        return [...cppServer($dir, $name, array_merge($tls, [
            "-ORBendPoint", "giop:$transport:127.0.0.1:$port",
            "-ORBendPointPublish", "giop:$transport:127.0.0.1:$relayPort"])), $port, $relayPort];
    });
    try {
        $relay = relay($dir, $relayPort, $port, "$dir/$name.wire");
    } catch (RuntimeException $e) {
        endProcess($server);
        throw $e;
    }
    return [$server, $relay, $ior, $port];
}
[$server, $relay, $ior, $tlsPort] = serverBehindRelay($dir, "tls", "ssl", ["--ca", "$dir/ca.crt",
    "--key", "$dir/server.pem", "--password", "s3cret", "--verify", "2"]);

$call = '$greeter = tessarin_string_to_object($argv[1]);
if ($greeter) echo $greeter->hello("secret words"), "\n";';
$client = ["tessarin.SSLCAFile" => "$dir/ca.crt", "tessarin.SSLKeyFile" => "$dir/client.pem",
    "tessarin.AllowTransports" => "ssl,tcp"];
$cases = [
    "client certificate" => $client,
    "no client certificate" => array_diff_key($client, ["tessarin.SSLKeyFile" => 1]),
    "expired client certificate" => ["tessarin.SSLKeyFile" => "$dir/late.pem"] + $client,
    "client certificate of another CA" => ["tessarin.SSLKeyFile" => "$dir/stranger.pem"] + $client,
    "server's CA unknown" => ["tessarin.SSLCAFile" => "$dir/other.crt"] + $client,
    "TCP only" => ["tessarin.AllowTransports" => "tcp"] + $client,
    "CA file missing" => ["tessarin.SSLCAFile" => "/nonexistent/ca.crt"] + $client,
    "verify level 3" => ["tessarin.SSLVerifyPeer" => 3] + $client,
    "TLS only without a listen address" => ["tessarin.SSLOnly" => 1] + $client,
];
// A server's refusal ends the handshake (TRANSIENT) or, with TLS 1.3, the
// first read of the reply (COMM_FAILURE), as the alert's timing falls.
$failed = '/CORBA::COMM_FAILURE|CORBA::SystemException: TRANSIENT \(minor TRANSIENT_ConnectFailed, completed NO\)/';
// When the client's request meets the closed connection before the alert is
// read, the warning cannot say why: another try shows the reason.
foreach ($cases as $name => $settings) {
    for ($try = 0; $try < 3; $try++) {
        $out = php($dir, $settings, $call, $ior);
        $out = preg_replace('/\s*Warning: (.*) in \S+ on line \d+/', '$1', $out);
        if (!str_contains($out, "COMM_FAILURE") || str_contains($out, "(TLS: ")) {
            break;
        }
    }
    echo "$name: ", preg_replace($failed, "failed", $out), "\n";
}

$wire = file_get_contents("$dir/tls.wire");
echo "TLS wire: ", strlen($wire) > 0 ? "bytes" : "empty", ", GIOP ",
    str_contains($wire, "GIOP") ? "seen" : "unseen", ", argument ",
    str_contains($wire, "secret words") ? "seen" : "unseen", "\n";

// A plain GIOP request to the TLS port is answered with no GIOP at all.
$socket = stream_socket_client("tcp://127.0.0.1:$tlsPort");
fwrite($socket, "GIOP\x01\x02\x01\x00\x00\x00\x00\x10" . str_repeat("\0", 16));
stream_set_timeout($socket, 5);
$answer = (string) fread($socket, 4096);
echo "plain request to the TLS port: ", str_contains($answer, "GIOP") ? "GIOP answer" : "no GIOP", "\n";
fclose($socket);

// The same call in the clear through the same relay, for contrast.
[$plain, $plainRelay, $plainIor] = serverBehindRelay($dir, "plain", "tcp", []);
echo "plain: ", php($dir, [], $call, $plainIor), "\n";
$wire = file_get_contents("$dir/plain.wire");
echo "plain wire: GIOP ", str_contains($wire, "GIOP") ? "seen" : "unseen", ", argument ",
    str_contains($wire, "secret words") ? "seen" : "unseen", "\n";
foreach ([$server, $relay, $plain, $plainRelay] as $process) {
    endProcess($process);
}
?>
--EXPECT--
client certificate: hello secret words
no client certificate: failed (TLS: refused by the server: certificate required)
expired client certificate: failed (TLS: refused by the server: certificate expired)
client certificate of another CA: failed (TLS: refused by the server: unknown CA)
server's CA unknown: failed (TLS: self-signed certificate in certificate chain: /CN=ca/O=Tessarin Tests)
TCP only: failed (TLS: the object accepts TLS only: add ssl to tessarin.AllowTransports)
CA file missing: TLS: cannot read the CA file "/nonexistent/ca.crt"
verify level 3: TLS: invalid peer verification 3: expected 0 (none), 1 (when sent) or 2 (required)
TLS only without a listen address: TLS only needs a TLS listen address
TLS wire: bytes, GIOP unseen, argument unseen
plain request to the TLS port: no GIOP
plain: hello secret words
plain wire: GIOP seen, argument seen
