// tessarin_peer_certificate(): who called, for a served method that decides
// by the client's TLS certificate. Keys as PHP's openssl_x509_parse names
// them.
#include "framework/zppexception.h"
#include "module/entry.h"
#include "module/keyed.h"
#include "orb/peer.h"

namespace {

ZppValue nameArray(const tessarin::orb::PeerCertificate::Name &name)
{
    ZppValue array = ZppValue::adopt(newValue());
    array.setEmptyArray();
    // A repeated field (several OU) keeps its last value, as PHP's own.
    for (const auto &[field, value] : name)
        putKey(array, field.c_str(), value);
    return array;
}

} // namespace

void tessarin_peer_certificate(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)return_value_used;
    (void)this_ptr;
    (void)tsrm_ls;
    ZPP_GUARD([&] {
        if (ZEND_NUM_ARGS() != 0)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        ZppValue result(return_value);
        result.setNull();
        const tessarin::orb::PeerCertificate *peer = tessarin::orb::servingPeer();
        if (!peer)
            return;
        result.setEmptyArray();
        putKey(result, "name", peer->oneLine);
        putKey(result, "subject", nameArray(peer->subject));
        putKey(result, "issuer", nameArray(peer->issuer));
        putKey(result, "serialNumberHex", peer->serialNumber);
        putKey(result, "validFrom_time_t", static_cast<long>(peer->validFrom));
        putKey(result, "validTo_time_t", static_cast<long>(peer->validTo));
    });
}
