#include "orb/lentoctets.h"
#include "orb/exceptions.h"

#include <climits>
#include <memory>

namespace tessarin::orb {
namespace {

struct LentOctets {
    const CORBA::Octet *bytes;
    CORBA::ULong length;
};

void marshalLentOctets(cdrStream &out, void *data)
{
    const auto *lent = static_cast<const LentOctets *>(data);
    lent->length >>= out;
    if (lent->length)
        out.put_octet_array(lent->bytes, static_cast<int>(lent->length));
}

void destroyLentOctets(void *data)
{
    std::unique_ptr<LentOctets> owned(static_cast<LentOctets *>(data));
}

} // namespace

void lendOctets(CORBA::Any &any, const char *buf, CORBA::ULong n)
{
    if (n > static_cast<CORBA::ULong>(INT_MAX))
        raise(Fault::TooLarge, CORBA::COMPLETED_NO);
    CORBA::TypeCode_var type = any.type();
    auto lent =
        std::make_unique<LentOctets>(LentOctets{reinterpret_cast<const CORBA::Octet *>(buf), n});
    any.PR_insert(type.in(), marshalLentOctets, destroyLentOctets, lent.get());
    lent.release(); // the Any owns it now
}

} // namespace tessarin::orb
