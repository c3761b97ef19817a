// The certificate a TLS client presented, for the served request it sent.
//
// omniORB hands a request's connection details to interceptors only, on the
// worker thread that received it. An interceptor notes the certificate
// there; the servant's invoke() (same thread) takes it before it hands the
// request on, and whichever thread answers the request shows it through a
// ServingPeer for as long as the answer runs.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::orb {

struct PeerCertificate {
    using Name = std::vector<std::pair<std::string, std::string>>; // short name, UTF-8 value
    std::string oneLine;                                           // "/CN=.../O=..."
    Name subject;
    Name issuer;
    std::string serialNumber; // hexadecimal
    long long validFrom = 0;  // seconds since the epoch
    long long validTo = 0;
};

// Installs the interceptor; idempotent.
void notePeerCertificates();

// The certificate of the client whose request this thread received last,
// once: nothing for a plain connection, a client without certificate, a
// collocated call or a second take.
std::optional<PeerCertificate> takeReceivedPeer();

// While it lives, servingPeer() on this thread answers `peer` (may be null);
// nests, restoring the one before.
class ServingPeer {
public:
    explicit ServingPeer(const PeerCertificate *peer);
    ~ServingPeer();
    ServingPeer(const ServingPeer &) = delete;
    ServingPeer &operator=(const ServingPeer &) = delete;

private:
    const PeerCertificate *before_;
};

// The client certificate of the request this thread answers now, null
// outside a served request or when the client sent none.
const PeerCertificate *servingPeer();

} // namespace tessarin::orb
