/*
 * Stores in an Any a small heap record, a pointer and a count, instead of the elements themselves.
 * The lend functions check the count and insert the record with two callbacks; the marshal
 * callback writes the count and then the caller's elements, and the destroy callback frees the
 * record but leaves those elements alone.
 */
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
    // An empty sequence is its count alone, so the pointer goes unused and may be null.
    if (lent->length)
        out.put_octet_array(lent->bytes, static_cast<int>(lent->length));
}

void destroyLentOctets(void *data)
{
    std::unique_ptr<LentOctets> owned(static_cast<LentOctets *>(data));
}

struct LentLongs {
    const CORBA::Long *values;
    CORBA::ULong length;
};

// As omniORB's sequences of fixed-size elements marshal themselves.
void marshalLentLongs(cdrStream &out, void *data)
{
    const auto *lent = static_cast<const LentLongs *>(data);
    lent->length >>= out;
    if (lent->length == 0)
        return;
    // A stream of the other byte order needs each element swapped on its own; otherwise memory
    // already matches and goes out as one block.
    if (out.marshal_byte_swap()) {
        for (CORBA::ULong i = 0; i < lent->length; ++i)
            lent->values[i] >>= out;
        return;
    }
    out.put_octet_array(reinterpret_cast<const CORBA::Octet *>(lent->values),
                        static_cast<int>(lent->length * sizeof(CORBA::Long)), omni::ALIGN_4);
}

void destroyLentLongs(void *data)
{
    std::unique_ptr<LentLongs> owned(static_cast<LentLongs *>(data));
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

void lendLongs(CORBA::Any &any, const CORBA::Long *values, CORBA::ULong n)
{
    // Keeps the byte count within int for the marshaller's cast: with 4-byte elements 536870911
    // pass, giving 2147483644 bytes.
    if (n > static_cast<CORBA::ULong>(INT_MAX) / sizeof(CORBA::Long))
        throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO);
    CORBA::TypeCode_var type = any.type();
    auto lent = std::make_unique<LentLongs>(LentLongs{values, n});
    any.PR_insert(type.in(), marshalLentLongs, destroyLentLongs, lent.get());
    lent.release(); // the Any owns it now
}

} // namespace tessarin::orb
