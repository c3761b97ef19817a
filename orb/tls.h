// IIOP over TLS through omniORB's SSL transport: its process-wide
// configuration, read once at ORB_init, and the endpoints served objects
// listen on.
#pragma once

#include <omniORB4/CORBA.h>

#include <string>

namespace tessarin::orb {

// How a peer's certificate is checked, for incoming and outgoing connections.
enum class VerifyPeer : long {
    None = 0,     // any certificate or none (a client then trusts any server)
    WhenSent = 1, // a certificate sent must chain to the CA file
    Required = 2, // a server also refuses clients without one
};

struct Tls {
    std::string caFile;          // CA certificates, PEM
    std::string keyFile;         // this side's certificate and private key, PEM
    std::string keyPasswordFile; // its first line is the key's password
    long verifyPeer = static_cast<long>(VerifyPeer::WhenSent);
    std::string listen; // "host:port" of a TLS endpoint for served objects
    bool only = false;  // no plain TCP endpoint beside it
    // "ssl" is among the transports outgoing connections may use.
    bool outgoing = false;

    bool wanted() const
    {
        return !caFile.empty() || !keyFile.empty() || !listen.empty() || outgoing;
    }
};

// Gives omniORB's SSL transport the files and verify mode of `tls`. Before
// ORB_init, once per process; nothing when !tls.wanted(). Throws BadOption
// for a file that cannot be read or a verify level out of range.
void configureTls(const Tls &tls);

// Why the last TLS handshake of this thread failed, once: the certificate
// check that refused a peer ("certificate has expired: /CN=..."), else the
// last OpenSSL error left on the thread ("tlsv1 alert unknown ca"); "" when
// nothing failed. Clears both.
std::string takeTlsFailure();

void noteTlsOnly(CORBA::Object_ptr target) noexcept;

// Runs `body`; when a connection to `target` fails because the object
// listens on TLS only while this process may not use it, takeTlsFailure()
// says so.
template <typename Body> decltype(auto) notingTlsOnly(CORBA::Object_ptr target, Body &&body)
{
    try {
        return body();
    } catch (const CORBA::TRANSIENT &) {
        noteTlsOnly(target);
        throw;
    }
}

} // namespace tessarin::orb
