#include "orb/tls.h"
#include "orb/dii.h"
#include "orb/options.h"

#include "orb/ssl_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>

namespace tessarin::orb {
namespace {

// omniORB keeps the pointers, its context possibly beyond a later ORB's
// start: every string given lives as long as the process.
const char *kept(std::string text)
{
    static std::deque<std::string> strings;
    return strings.emplace_back(std::move(text)).c_str();
}

void requireReadable(const std::string &path, const char *what)
{
    if (path.empty())
        return;
    std::ifstream file(path);
    if (!file)
        throw BadOption(std::string("TLS: cannot read the ") + what + " \"" + path + "\"");
}

std::string firstLine(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        throw BadOption("TLS: cannot read the key password file \"" + path + "\"");
    std::string line;
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Static TLS (see orb/forwards.cc), kept small: a dlopened library's share
// of it is what glibc keeps spare. The refusal of this thread's last
// certificate check, written where OpenSSL checks it; a long subject is cut.
thread_local char refusal[200] __attribute__((tls_model("initial-exec"))) = "";

int noteRefusal(int preverifyOk, X509_STORE_CTX *context)
{
    if (preverifyOk)
        return preverifyOk;
    const int error = X509_STORE_CTX_get_error(context);
    char subject[160] = "";
    if (X509 *certificate = X509_STORE_CTX_get_current_cert(context))
        X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
    // A server tells its log, with the alert it sends (noteAlert).
    std::snprintf(refusal, sizeof refusal, "%s: %s", X509_verify_cert_error_string(error), subject);
    return preverifyOk;
}

// A fatal alert is how a peer says why it refused the handshake; the
// reading thread is the one whose call fails.
void noteAlert(const SSL *ssl, int where, int value)
{
    const bool fatal = std::strcmp(SSL_alert_type_string(value), "F") == 0;
    if (!(where & SSL_CB_ALERT) || !fatal)
        return;
    // TLS 1.3's "certificate required" (116) is newer than OpenSSL 3.0's names.
    const char *what =
        (value & 0xff) == 116 ? "certificate required" : SSL_alert_desc_string_long(value);
    const bool server = SSL_is_server(ssl);
    // A server's alerts once the client finished its handshake (a client
    // gone without close_notify) refuse no one.
    unsigned char finished[64];
    if (server && SSL_get_peer_finished(ssl, finished, sizeof finished) > 0)
        return;
    const bool read = (where & SSL_CB_READ) != 0;
    if (read && !server && refusal[0] == '\0')
        std::snprintf(refusal, sizeof refusal, "refused by the server: %s", what);
    else if (server && read)
        std::fprintf(stderr, "[tessarin] TLS client refused this server: %s\n", what);
    else if (server)
        std::fprintf(stderr, "[tessarin] TLS client refused: %s%s%s\n", what,
                     refusal[0] ? ", " : "", refusal);
    if (server)
        refusal[0] = '\0';
}

int verifyMode(long level)
{
    switch (static_cast<VerifyPeer>(level)) {
    case VerifyPeer::None:
        return SSL_VERIFY_NONE;
    case VerifyPeer::WhenSent:
        return SSL_VERIFY_PEER;
    case VerifyPeer::Required:
        return SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    }
    throw BadOption("TLS: invalid peer verification " + std::to_string(level) +
                    ": expected 0 (none), 1 (when sent) or 2 (required)");
}

// Whether outgoing connections may use TLS (set at ORB start).
std::atomic<bool> outgoingTls{false};

// An IIOP profile of port 0 with a TLS component: the object has no plain
// endpoint (a server listening on TLS only).
bool onlyOverTls(CORBA::Object_ptr target)
{
    IIOP::ProfileBody body;
    if (!firstIiopProfile(target, body) || body.address.port != 0)
        return false;
    for (CORBA::ULong c = 0; c < body.components.length(); ++c)
        if (body.components[c].tag == IOP::TAG_SSL_SEC_TRANS)
            return true;
    return false;
}

} // namespace

void noteTlsOnly(CORBA::Object_ptr target) noexcept
{
    try {
        if (!outgoingTls && refusal[0] == '\0' && onlyOverTls(target))
            std::snprintf(refusal, sizeof refusal,
                          "the object accepts TLS only: add ssl to tessarin.AllowTransports");
    } catch (...) {
        // The warning goes on without the reason.
    }
}

void configureTls(const Tls &tls)
{
    outgoingTls = tls.outgoing;
    if (!tls.wanted())
        return;
    const int mode = verifyMode(tls.verifyPeer);
    requireReadable(tls.caFile, "CA file");
    requireReadable(tls.keyFile, "certificate and key file");
    // Without a password omniORB loads no key at all, 4.3 not with an empty
    // one either; an unencrypted key ignores it.
    std::string password =
        tls.keyPasswordFile.empty() ? "unencrypted" : firstLine(tls.keyPasswordFile);
    static std::mutex configuring;
    std::lock_guard<std::mutex> lock(configuring);
    sslContext::certificate_authority_file = kept(tls.caFile);
    sslContext::key_file = tls.keyFile.empty() ? nullptr : kept(tls.keyFile);
    sslContext::key_file_password = tls.keyFile.empty() ? nullptr : kept(std::move(password));
    sslContext::verify_mode = mode;
    sslContext::verify_callback = noteRefusal;
    sslContext::info_callback = noteAlert;
    // Interceptors get the certificate and whether it was verified
    // (orb/peer.cc): 4.3's default, not 4.2's.
    sslContext::full_peerdetails = true;
}

std::string takeTlsFailure()
{
    std::string why = refusal;
    refusal[0] = '\0';
    if (why.empty()) {
        char text[256] = "";
        if (const unsigned long error = ERR_peek_last_error())
            ERR_error_string_n(error, text, sizeof text);
        // "error:0A000418:SSL routines::tlsv1 alert unknown ca": the reason.
        why = text;
        const auto colon = why.rfind(':');
        if (colon != std::string::npos)
            why.erase(0, colon + 1);
    }
    ERR_clear_error();
    return why;
}

} // namespace tessarin::orb
