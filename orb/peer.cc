#include "orb/peer.h"

#include "orb/ssl_context.h"

#include <omniORB4/omniInterceptors.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <mutex>

namespace tessarin::orb {
namespace {

// Static TLS (see orb/forwards.cc). The certificate belongs to the
// connection, which outlives the request being received.
thread_local X509 *received __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local const PeerCertificate *serving __attribute__((tls_model("initial-exec"))) = nullptr;

CORBA::Boolean noteCertificate(omni::omniInterceptors::serverReceiveRequest_T::info_T &info)
{
    // A plain connection has no details; a TLS one (full_peerdetails, set
    // by configureTls) its certificate, null without one. A servant that
    // decides by the subject sees verified certificates only.
    auto *details = static_cast<sslContext::PeerDetails *>(info.peerdetails());
    received = details && details->verified() ? details->cert() : nullptr;
    return true;
}

// A request no servant of ours took (another POA's, a refused one) leaves
// nothing behind for a later collocated call on the thread.
template <class Info> CORBA::Boolean forgetCertificate(Info &)
{
    received = nullptr;
    return true;
}

std::string utf8(const ASN1_STRING *value)
{
    unsigned char *out = nullptr;
    const int length = ASN1_STRING_to_UTF8(&out, value);
    if (length < 0)
        return {};
    std::unique_ptr<unsigned char, void (*)(void *)> owned(out, [](void *p) { OPENSSL_free(p); });
    return std::string(reinterpret_cast<const char *>(out), static_cast<std::size_t>(length));
}

PeerCertificate::Name entries(const X509_NAME *name)
{
    PeerCertificate::Name out;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        const char *shortName = nid == NID_undef ? "UNDEF" : OBJ_nid2sn(nid);
        out.emplace_back(shortName, utf8(X509_NAME_ENTRY_get_data(entry)));
    }
    return out;
}

std::string oneLine(const X509_NAME *name)
{
    char *text = X509_NAME_oneline(name, nullptr, 0);
    if (!text)
        return {};
    std::string out(text);
    OPENSSL_free(text);
    return out;
}

std::string serial(const X509 *certificate)
{
    std::unique_ptr<BIGNUM, void (*)(BIGNUM *)> number(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr), BN_free);
    if (!number)
        return {};
    char *hex = BN_bn2hex(number.get());
    if (!hex)
        return {};
    std::string out(hex);
    OPENSSL_free(hex);
    return out;
}

long long epochSeconds(const ASN1_TIME *time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return 0;
    return static_cast<long long>(timegm(&parts));
}

} // namespace

void notePeerCertificates()
{
    // omniORB skips a function already in the list.
    static std::mutex adding;
    std::lock_guard<std::mutex> lock(adding);
    omni::omniInterceptors *interceptors = omniORB::getInterceptors();
    interceptors->serverReceiveRequest.add(noteCertificate);
    interceptors->serverSendReply.add(
        forgetCertificate<omni::omniInterceptors::serverSendReply_T::info_T>);
    interceptors->serverSendException.add(
        forgetCertificate<omni::omniInterceptors::serverSendException_T::info_T>);
}

std::optional<PeerCertificate> takeReceivedPeer()
{
    X509 *certificate = received;
    received = nullptr;
    if (!certificate)
        return std::nullopt;
    PeerCertificate peer;
    peer.oneLine = oneLine(X509_get_subject_name(certificate));
    peer.subject = entries(X509_get_subject_name(certificate));
    peer.issuer = entries(X509_get_issuer_name(certificate));
    peer.serialNumber = serial(certificate);
    peer.validFrom = epochSeconds(X509_get0_notBefore(certificate));
    peer.validTo = epochSeconds(X509_get0_notAfter(certificate));
    return peer;
}

ServingPeer::ServingPeer(const PeerCertificate *peer) : before_(serving)
{
    serving = peer;
}

ServingPeer::~ServingPeer()
{
    serving = before_;
}

const PeerCertificate *servingPeer()
{
    return serving;
}

} // namespace tessarin::orb
