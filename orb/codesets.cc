#include "orb/codesets.h"

#include "orb/corba.h"

#include <omniORB4/IIOP.h>

#include <cctype>
#include <string>

namespace tessarin::orb {
namespace {

// A code set list: its native code set, then the count and the entries.
bool listClaimsMore(cdrStream &s)
{
    CORBA::ULong native, count;
    native <<= s;
    count <<= s;
    // omniORB's own check multiplies in 32 bits, so a count of 2^30 or more
    // would pass it; no stream holds that many entries anyway.
    if (count >= (1u << 30) || !s.checkInputOverrun(4, count, omni::ALIGN_4))
        return true;
    s.skipInput(4 * count);
    return false;
}

bool componentsClaimMore(const IOP::MultipleComponentProfile &components)
{
    for (CORBA::ULong i = 0; i < components.length(); ++i) {
        if (components[i].tag != IOP::TAG_CODE_SETS)
            continue;
        cdrEncapsulationStream sets(components[i].component_data, 1);
        // Code sets for char data, then for wchar data.
        if (listClaimsMore(sets) || listClaimsMore(sets))
            return true;
    }
    return false;
}

bool profileClaimsMore(const IOP::TaggedProfile &profile)
{
    if (profile.tag == IOP::TAG_MULTIPLE_COMPONENTS) {
        IOP::MultipleComponentProfile components;
        IIOP::unmarshalMultiComponentProfile(profile, components);
        return componentsClaimMore(components);
    }
    if (profile.tag != IOP::TAG_INTERNET_IOP)
        return false;
    IIOP::ProfileBody body;
    IIOP::unmarshalProfile(profile, body);
    return componentsClaimMore(body.components);
}

} // namespace

bool claimsMissingCodeSets(const char *text)
{
    const std::string ior(text);
    if (ior.size() < 4 || ior[3] != ':')
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(ior[i])) != "IOR"[i])
            return false;
    std::string bytes;
    for (std::size_t i = 4; i + 1 < ior.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(ior[i])) ||
            !std::isxdigit(static_cast<unsigned char>(ior[i + 1])))
            return false;
        bytes += static_cast<char>(std::stoi(ior.substr(i, 2), nullptr, 16));
    }
    if (bytes.empty())
        return false;
    try {
        cdrEncapsulationStream s(reinterpret_cast<const CORBA::Octet *>(bytes.data()),
                                 static_cast<CORBA::ULong>(bytes.size()), 1);
        CORBA::String_var typeId = s.unmarshalRawString();
        IOP::TaggedProfileList profiles;
        profiles <<= s;
        for (CORBA::ULong i = 0; i < profiles.length(); ++i) {
            try {
                if (profileClaimsMore(profiles[i]))
                    return true;
            } catch (const CORBA::SystemException &) {
                // omniORB may still take the other profiles.
            }
        }
    } catch (const CORBA::SystemException &) {
    }
    return false;
}

} // namespace tessarin::orb
