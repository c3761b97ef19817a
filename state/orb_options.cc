// The ORB argument vector built from the settings.
#include "orb/options.h"
#include "state/globals.h"

#include <strings.h>

namespace {

// Settings by name, their lengths (with the NUL) counted here.
template <std::size_t N> const char *text(const OrbSettings &settings, const char (&key)[N])
{
    return settings.string(key, static_cast<uint>(N));
}
template <std::size_t N> long number(const OrbSettings &settings, const char (&key)[N])
{
    return settings.integer(key, static_cast<uint>(N));
}

// A string setting that is there and not empty.
template <std::size_t N> const char *setValue(const OrbSettings &settings, const char (&key)[N])
{
    const char *value = text(settings, key);
    return value && *value ? value : nullptr;
}

// Appends `option` with the first pair member that is set.
template <std::size_t A, std::size_t I>
bool appendFirstSet(std::vector<std::string> &args, const OrbSettings &settings,
                    const char (&addrKey)[A], const char *addrOption, const char (&iorKey)[I],
                    const char *iorOption)
{
    if (const char *addr = setValue(settings, addrKey)) {
        args.insert(args.end(), {addrOption, addr});
        return true;
    }
    if (const char *ior = setValue(settings, iorKey)) {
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
            // The final 0 asks for the current value, not the one from before a runtime change.
            // The string stays the engine's; buildOrbOptions copies it into its vector.
            return zend_ini_string(key, length, 0);
        },
        [](const char *key, uint length) { return zend_ini_long(key, length, 0); },
    };
}

std::vector<std::string> buildOrbOptions(const OrbSettings &settings)
{
    std::vector<std::string> args{"tessarin"};
    // An empty debug level is passed too, as an empty value.
    if (const char *level = text(settings, "tessarin.ORBDebugLevel"))
        args.insert(args.end(), {"-ORBDebugLevel", level});
    appendFirstSet(args, settings, "tessarin.ORBImplRepoAddr", "-ORBImplRepoAddr",
                   "tessarin.ORBImplRepoIOR", "-ORBImplRepoIOR");
    if (!appendFirstSet(args, settings, "tessarin.ORBIfaceRepoAddr", "-ORBIfaceRepoAddr",
                        "tessarin.ORBIfaceRepoIOR", "-ORBIfaceRepoIOR"))
        args.insert(args.end(), {"-ORBIfaceRepoAddr", tessarin::orb::defaultRepositoryAddress()});
    appendFirstSet(args, settings, "tessarin.ORBNamingAddr", "-ORBNamingAddr",
                   "tessarin.ORBNamingIOR", "-ORBNamingIOR");
    if (number(settings, "tessarin.ORBNoIIOPServer") != 0) {
        args.emplace_back("-ORBNoIIOPServer");
    } else if (const char *addr = setValue(settings, "tessarin.ORBIIOPAddr")) {
        args.insert(args.end(), {"-ORBIIOPAddr", addr});
    }
    // Where served objects say they are, for clients behind NAT or outside
    // a container: written into their references in place of the address
    // they listen on.
    if (const char *publish = setValue(settings, "tessarin.PublishAddress"))
        args.insert(args.end(), {"-ORBPublishAddr", publish});
    if (number(settings, "tessarin.ORBMemTrace") != 0)
        args.emplace_back("-ORBMemTrace");
    // ISO-8859-1 is the ORB's own default: only another code set is passed.
    if (const char *codeSet = setValue(settings, "tessarin.ORBNativeCharCodeSet");
        codeSet && strcasecmp(codeSet, "ISO-8859-1") != 0)
        args.insert(args.end(), {"-ORBNativeCharCodeSet", codeSet});
    return args;
}

tessarin::orb::Limits buildOrbLimits(const OrbSettings &settings)
{
    tessarin::orb::Limits limits;
    limits.callTimeout = number(settings, "tessarin.CallTimeout");
    limits.connectTimeout = number(settings, "tessarin.ConnectTimeout");
    limits.idleTimeout = number(settings, "tessarin.IdleConnectionTimeout");
    limits.retryTransient = number(settings, "tessarin.RetryTransient");
    if (const char *transports = setValue(settings, "tessarin.AllowTransports"))
        limits.transports = transports;
    return limits;
}

tessarin::orb::Tls buildOrbTls(const OrbSettings &settings)
{
    tessarin::orb::Tls tls;
    auto stringOf = [&](const char *value) { return value ? std::string(value) : std::string(); };
    tls.caFile = stringOf(setValue(settings, "tessarin.SSLCAFile"));
    tls.keyFile = stringOf(setValue(settings, "tessarin.SSLKeyFile"));
    tls.keyPasswordFile = stringOf(setValue(settings, "tessarin.SSLKeyPasswordFile"));
    tls.verifyPeer = number(settings, "tessarin.SSLVerifyPeer");
    tls.listen = stringOf(setValue(settings, "tessarin.SSLListen"));
    tls.only = number(settings, "tessarin.SSLOnly") != 0;
    // The names as the transport list writes them (orb/options.cc).
    if (const char *transports = setValue(settings, "tessarin.AllowTransports")) {
        const std::string list = transports;
        for (std::size_t at = list.find("ssl"); at != std::string::npos;
             at = list.find("ssl", at + 1)) {
            const bool startsName = at == 0 || list[at - 1] == ',' || list[at - 1] == ' ';
            const bool endsName =
                at + 3 == list.size() || list[at + 3] == ',' || list[at + 3] == ' ';
            tls.outgoing = tls.outgoing || (startsName && endsName);
        }
    }
    return tls;
}
