// The ORB argument vector built from the settings.
#include "orb/options.h"
#include "state/globals.h"

#include <strings.h>

namespace {

// A string setting that is there and not empty.
const char *setValue(const OrbSettings &settings, const char *key, uint length)
{
    const char *value = settings.string(key, length);
    return value && *value ? value : nullptr;
}

// Appends `option` with the first pair member that is set.
bool appendFirstSet(std::vector<std::string> &args, const OrbSettings &settings,
                    const char *addrKey, uint addrLength, const char *addrOption,
                    const char *iorKey, uint iorLength, const char *iorOption)
{
    if (const char *addr = setValue(settings, addrKey, addrLength)) {
        args.insert(args.end(), {addrOption, addr});
        return true;
    }
    if (const char *ior = setValue(settings, iorKey, iorLength)) {
        args.insert(args.end(), {iorOption, ior});
        return true;
    }
    return false;
}

} // namespace

OrbSettings engineOrbSettings()
{
    return {
        [](const char *key, uint length) -> const char * {
            return zend_ini_string(key, length, 0);
        },
        [](const char *key, uint length) { return zend_ini_long(key, length, 0); },
    };
}

std::vector<std::string> buildOrbOptions(const OrbSettings &settings)
{
    std::vector<std::string> args{"tessarin"};
    // An empty debug level is passed too, as an empty value.
    if (const char *level = settings.string("tessarin.ORBDebugLevel", 23))
        args.insert(args.end(), {"-ORBDebugLevel", level});
    appendFirstSet(args, settings, "tessarin.ORBImplRepoAddr", 25, "-ORBImplRepoAddr",
                   "tessarin.ORBImplRepoIOR", 24, "-ORBImplRepoIOR");
    if (!appendFirstSet(args, settings, "tessarin.ORBIfaceRepoAddr", 26, "-ORBIfaceRepoAddr",
                        "tessarin.ORBIfaceRepoIOR", 25, "-ORBIfaceRepoIOR"))
        args.insert(args.end(), {"-ORBIfaceRepoAddr", tessarin::orb::defaultRepositoryAddress()});
    appendFirstSet(args, settings, "tessarin.ORBNamingAddr", 23, "-ORBNamingAddr",
                   "tessarin.ORBNamingIOR", 22, "-ORBNamingIOR");
    if (settings.integer("tessarin.ORBNoIIOPServer", 25) != 0) {
        args.emplace_back("-ORBNoIIOPServer");
    } else if (const char *addr = setValue(settings, "tessarin.ORBIIOPAddr", 21)) {
        args.insert(args.end(), {"-ORBIIOPAddr", addr});
    }
    // Where served objects say they are, for clients behind NAT or outside
    // a container: written into their references in place of the address
    // they listen on.
    if (const char *publish = setValue(settings, "tessarin.PublishAddress", 24))
        args.insert(args.end(), {"-ORBPublishAddr", publish});
    if (settings.integer("tessarin.ORBMemTrace", 21) != 0)
        args.emplace_back("-ORBMemTrace");
    // ISO-8859-1 is the ORB's own default: only another code set is passed.
    if (const char *codeSet = setValue(settings, "tessarin.ORBNativeCharCodeSet", 30);
        codeSet && strcasecmp(codeSet, "ISO-8859-1") != 0)
        args.insert(args.end(), {"-ORBNativeCharCodeSet", codeSet});
    return args;
}

tessarin::orb::Limits buildOrbLimits(const OrbSettings &settings)
{
    tessarin::orb::Limits limits;
    limits.callTimeout = settings.integer("tessarin.CallTimeout", 21);
    limits.connectTimeout = settings.integer("tessarin.ConnectTimeout", 24);
    limits.idleTimeout = settings.integer("tessarin.IdleConnectionTimeout", 31);
    limits.retryTransient = settings.integer("tessarin.RetryTransient", 24);
    if (const char *transports = setValue(settings, "tessarin.AllowTransports", 25))
        limits.transports = transports;
    return limits;
}
