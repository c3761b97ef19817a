/*
 * Rebuilds an object reference without one kind of profile component. withoutOrbType copies the
 * profiles out of the object's IOR, decodes each IIOP profile, filters its components and encodes
 * it again, then turns the result into text and has the ORB parse that into a new reference.
 */
#include "ird/references.h"

#include <omniORB4/omniIOR.h>

#include <cstring>
#include <string>

namespace tessarin::ird {

namespace {

// The stringified form of an IOR: "IOR:" and the hex digits of its CDR
// encapsulation.
std::string stringified(const char *typeId, const IOP::TaggedProfileList &profiles)
{
    cdrMemoryStream stream;
    // An encapsulation opens with its byte-order flag, which tells the reader how to decode the
    // rest.
    stream.marshalBoolean(omni::myByteOrder);
    // A CDR string length counts the terminating zero, so the octets copied below include it.
    CORBA::ULong length = static_cast<CORBA::ULong>(std::strlen(typeId) + 1);
    length >>= stream;
    stream.put_octet_array(reinterpret_cast<const CORBA::Octet *>(typeId), length);
    profiles >>= stream;
    static const char digits[] = "0123456789abcdef";
    const auto *bytes = static_cast<const unsigned char *>(stream.bufPtr());
    std::string text = "IOR:";
    text.reserve(4 + 2 * stream.bufSize());
    for (CORBA::ULong i = 0; i < stream.bufSize(); ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

// The profile's components without those tagged `tag`.
void dropComponents(IIOP::ProfileBody &body, IOP::ComponentId tag)
{
    IOP::MultipleComponentProfile &components = body.components;
    CORBA::ULong kept = 0;
    // Compacts in place: kept cannot overtake i, so no component is overwritten before it is read.
    for (CORBA::ULong i = 0; i < components.length(); ++i)
        if (components[i].tag != tag)
            components[kept++] = components[i];
    components.length(kept);
}

} // namespace

CORBA::Object_ptr withoutOrbType(CORBA::ORB_ptr orb, CORBA::Object_ptr obj)
{
    omniIOR *ior = obj->_PR_getobj()->_getIOR();
    // The holder releases the IOR on every way out, exceptions included.
    omniIOR_var holder(ior);
    IOP::TaggedProfileList profiles(ior->iopProfiles());
    for (CORBA::ULong i = 0; i < profiles.length(); ++i) {
        if (profiles[i].tag != IOP::TAG_INTERNET_IOP)
            continue;
        IIOP::ProfileBody body;
        IIOP::unmarshalProfile(profiles[i], body);
        dropComponents(body, IOP::TAG_ORB_TYPE);
        IIOP::encodeProfile(body, profiles[i]);
    }
    std::string text = stringified(ior->repositoryID(), profiles);
    return orb->string_to_object(text.c_str());
}

} // namespace tessarin::ird
