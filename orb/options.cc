#include "orb/options.h"

#include <cctype>
#include <cstring>
#include <map>

#include "orb/contexts.h"
#include "orb/fork.h"
#include "orb/forwards.h"
#include "orb/peer.h"
#include "orb/retry.h"
#include "orb/waiting.h"

namespace tessarin::orb {
namespace {

struct InetAddress {
    std::string host; // as written, IPv6 with its brackets
    std::string port;
};

[[noreturn]] void badValue(const std::string &what, const std::string &value,
                           const std::string &option, const char *expected)
{
    throw BadOption("Invalid " + what + " \"" + value + "\" for " + option + ": expected " +
                    expected);
}

bool isHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool isIpv6Char(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

bool validHost(const std::string &host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        for (std::size_t i = 1; i + 1 < host.size(); ++i)
            if (!isIpv6Char(host[i]))
                return false;
        return host.find(':') != std::string::npos;
    }
    for (char c : host)
        if (!isHostNameChar(c))
            return false;
    return true;
}

bool validPort(const std::string &port)
{
    if (port.empty() || port.size() > 5)
        return false;
    unsigned long value = 0;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value <= 65535;
}

// MICO's "inet:host:port"; the port follows the last colon, so that a
// bracketed IPv6 host keeps its own colons.
InetAddress parseInet(const std::string &option, const std::string &value)
{
    static const char prefix[] = "inet:";
    static const char expected[] = "inet:host:port";
    if (value.compare(0, sizeof prefix - 1, prefix) != 0)
        badValue("address", value, option, expected);
    const std::string rest = value.substr(sizeof prefix - 1);
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos)
        badValue("address", value, option, expected);
    InetAddress address{rest.substr(0, colon), rest.substr(colon + 1)};
    if (!validHost(address.host) || !validPort(address.port))
        badValue("address", value, option, expected);
    return address;
}

std::string traceLevel(const std::string &option, const std::string &value)
{
    // An empty level is what an empty setting passes: no tracing.
    if (value.empty())
        return "0";
    if (value.size() > 9)
        badValue("level", value, option, "a number from 0");
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            badValue("level", value, option, "a number from 0");
    return value;
}

std::string requireReference(const std::string &option, const std::string &value)
{
    if (value.empty())
        badValue("reference", value, option, "an IOR or a corbaloc URI");
    return value;
}

enum class Kind {
    RepositoryAddr,
    RepositoryIor,
    NamingAddr,
    NamingIor,
    ListenAddr,
    PublishAddr,
    DebugLevel,
    CodeSet,
    DroppedWithValue,
    DroppedFlag,
};

const std::map<std::string, Kind> &micoOptions()
{
    static const std::map<std::string, Kind> options{
        {"-ORBIfaceRepoAddr", Kind::RepositoryAddr},  {"-ORBIfaceRepoIOR", Kind::RepositoryIor},
        {"-ORBNamingAddr", Kind::NamingAddr},         {"-ORBNamingIOR", Kind::NamingIor},
        {"-ORBIIOPAddr", Kind::ListenAddr},           {"-ORBDebugLevel", Kind::DebugLevel},
        {"-ORBImplRepoAddr", Kind::DroppedWithValue}, {"-ORBImplRepoIOR", Kind::DroppedWithValue},
        {"-ORBNoIIOPServer", Kind::DroppedFlag},      {"-ORBMemTrace", Kind::DroppedFlag},
        {"-ORBNativeCharCodeSet", Kind::CodeSet},     {"-ORBPublishAddr", Kind::PublishAddr},
    };
    return options;
}

void appendTranslation(std::vector<std::string> &out, Kind kind, const std::string &option,
                       const std::string &value)
{
    switch (kind) {
    case Kind::RepositoryAddr: {
        const InetAddress a = parseInet(option, value);
        out.insert(out.end(), {"-ORBInitRef", "InterfaceRepository=corbaloc::" + a.host + ":" +
                                                  a.port + "/InterfaceRepository"});
        break;
    }
    case Kind::RepositoryIor:
        out.insert(out.end(),
                   {"-ORBInitRef", "InterfaceRepository=" + requireReference(option, value)});
        break;
    case Kind::NamingAddr: {
        const InetAddress a = parseInet(option, value);
        out.insert(out.end(), {"-ORBInitRef",
                               "NameService=corbaloc::" + a.host + ":" + a.port + "/NameService"});
        break;
    }
    case Kind::NamingIor:
        out.insert(out.end(), {"-ORBInitRef", "NameService=" + requireReference(option, value)});
        break;
    case Kind::ListenAddr: {
        const InetAddress a = parseInet(option, value);
        out.insert(out.end(), {"-ORBendPoint", "giop:tcp:" + a.host + ":" + a.port});
        break;
    }
    case Kind::PublishAddr: {
        const InetAddress a = parseInet(option, value);
        out.insert(out.end(), {"-ORBendPointPublish", "giop:tcp:" + a.host + ":" + a.port});
        break;
    }
    case Kind::DebugLevel:
        out.insert(out.end(), {"-ORBtraceLevel", traceLevel(option, value)});
        break;
    case Kind::CodeSet:
        if (value.empty())
            badValue("code set", value, option, "a code set name such as UTF-8");
        out.insert(out.end(), {"-ORBnativeCharCodeSet", value});
        break;
    case Kind::DroppedWithValue:
    case Kind::DroppedFlag:
        break;
    }
}

} // namespace

std::vector<std::string> translateOptions(const std::vector<std::string> &args)
{
    std::vector<std::string> out;
    if (args.empty())
        out.emplace_back("tessarin");
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i == 0) {
            out.push_back(args[0]);
            continue;
        }
        const auto found = micoOptions().find(args[i]);
        if (found == micoOptions().end()) {
            out.push_back(args[i]);
            continue;
        }
        if (found->second == Kind::DroppedFlag)
            continue;
        if (i + 1 >= args.size())
            throw BadOption("Missing value for " + args[i]);
        appendTranslation(out, found->second, args[i], args[i + 1]);
        ++i;
    }
    // A system exception of a dynamic request is raised by invoke() rather
    // than left in the request's environment.
    out.insert(out.end(), {"-ORBdiiThrowsSysExceptions", "1"});
    return out;
}

std::string defaultRepositoryAddress()
{
    return "inet:localhost:2222";
}

namespace {

std::string milliseconds(const char *option, long value)
{
    if (value < 0)
        badValue("time", std::to_string(value), option, "milliseconds from 0");
    return std::to_string(value);
}

// "tcp, unix" -> "tcp,unix", as omniORB's transport rules write the list.
std::string transportList(const std::string &names)
{
    std::string list;
    std::string name;
    auto flush = [&] {
        if (name.empty())
            return;
        list += (list.empty() ? "" : ",") + name;
        name.clear();
    };
    for (char c : names) {
        if (c == ',' || c == ' ') {
            flush();
        } else if (std::islower(static_cast<unsigned char>(c))) {
            name += c;
        } else {
            badValue("transport list", names, "the client transport rule",
                     "names such as tcp, unix");
        }
    }
    flush();
    if (list.empty())
        badValue("transport list", names, "the client transport rule", "names such as tcp, unix");
    return list;
}

} // namespace

std::vector<std::string> limitOptions(const Limits &limits)
{
    static constexpr const char *kMaxOverlappingCalls = "128";
    std::vector<std::string> out;
    if (limits.callTimeout != 0)
        out.insert(out.end(), {"-ORBclientCallTimeOutPeriod",
                               milliseconds("the call timeout", limits.callTimeout)});
    if (limits.connectTimeout != 0)
        out.insert(out.end(), {"-ORBclientConnectTimeOutPeriod",
                               milliseconds("the connect timeout", limits.connectTimeout)});
    if (limits.idleTimeout < 0)
        badValue("idle time", std::to_string(limits.idleTimeout), "the idle connection scan",
                 "seconds from 0");
    if (limits.idleTimeout != 0)
        out.insert(out.end(), {"-ORBoutConScanPeriod", std::to_string(limits.idleTimeout),
                               "-ORBscanGranularity", "1"});
#if TESSARIN_OMNIORB_RECEIPT_DEADLINE
    // A client that sends part of a request and stops would hold a server
    // thread for as long as it keeps the connection.
    if (limits.receiveTimeout != 0)
        out.insert(out.end(), {"-ORBserverCallTimeOutPeriod",
                               milliseconds("the receive timeout", limits.receiveTimeout)});
#endif
    // A reference may name any transport, a local socket path included.
    out.insert(out.end(), {"-ORBclientTransportRule", "* " + transportList(limits.transports)});
    // omniORB's default is a thread per connection up to 10 000 of them:
    // connections beyond the first 32 share a pool of 32 threads instead.
    out.insert(out.end(),
               {"-ORBthreadPerConnectionUpperLimit", "32", "-ORBthreadPerConnectionLowerLimit",
                "24", "-ORBmaxServerThreadPoolSize", "32"});
    // A client keeps one call per connection and, by default, at most five
    // connections to a server, so deferred requests beyond the fifth would
    // queue: as many connections as the invoker has threads.
    out.insert(out.end(), {"-ORBmaxGIOPConnectionPerServer", kMaxOverlappingCalls,
                           "-ORBmaxClientThreadPoolSize", kMaxOverlappingCalls});
    // A proxy's timeout bounds the repository reads of its calls through the
    // thread's deadline, which omniORB ignores unless told otherwise.
    out.insert(out.end(), {"-ORBsupportPerThreadTimeOut", "1"});
    // omniORB sends a LocateRequest before the first request on a reference
    // and follows its forwards without a limit and out of the interceptors'
    // sight: a peer that forwards it to itself keeps the call looping, and
    // past the call timeout omniORB retries the forwarded call for ever.
    // Without it the first request finds the object, its forwards bounded.
    out.insert(out.end(), {"-ORBverifyObjectExistsAndType", "0"});
#if TESSARIN_EXCEPTION_ID_IN_ANY
    // omniORB 4.3 would keep a user exception's repository id inside the
    // Anys holding one, where the call descriptor and the value streams
    // (as 4.2) read and write the members only.
    out.insert(out.end(), {"-ORBexceptionIdInAny", "0"});
#endif
    return out;
}

namespace {

bool startsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// "host:port" with the port after the last colon, as parseInet.
InetAddress parseListen(const std::string &value)
{
    static const char option[] = "the TLS listen address";
    static const char expected[] = "host:port";
    const auto colon = value.rfind(':');
    if (colon == std::string::npos)
        badValue("address", value, option, expected);
    InetAddress address{value.substr(0, colon), value.substr(colon + 1)};
    if (!validHost(address.host) || !validPort(address.port))
        badValue("address", value, option, expected);
    return address;
}

void checkTls(const Tls &tls)
{
    if (tls.caFile.empty())
        throw BadOption("TLS needs a CA file: the certificates that peers' certificates chain to");
    if (!tls.listen.empty() && tls.keyFile.empty())
        throw BadOption("A TLS listen address needs a certificate and key file");
    if (tls.only && tls.listen.empty())
        throw BadOption("TLS only needs a TLS listen address");
}

} // namespace

std::vector<std::string> withTlsEndpoints(const Tls &tls, std::vector<std::string> args)
{
    if (!tls.wanted())
        return args;
    checkTls(tls);
    if (tls.listen.empty())
        return args;
    const InetAddress listen = parseListen(tls.listen);
    std::vector<std::string> out;
    bool plainEndpoint = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (hasValue && args[i] == "-ORBendPoint" && startsWith(args[i + 1], "giop:tcp:")) {
            plainEndpoint = true;
            if (!tls.only)
                out.insert(out.end(), {args[i], args[i + 1]});
            ++i;
        } else if (hasValue && args[i] == "-ORBendPointPublish") {
            // The published address stands for every endpoint: without a
            // TLS twin the references would name no TLS port.
            if (listen.port == "0")
                badValue("address", tls.listen, "a TLS listen address beside a published one",
                         "a fixed port");
            std::string publish = args[i + 1];
            const auto colon = publish.rfind(':');
            const std::string host =
                publish.substr(sizeof "giop:tcp:" - 1, colon - (sizeof "giop:tcp:" - 1));
            const std::string twin = "giop:ssl:" + host + ":" + listen.port;
            out.insert(out.end(), {args[i], tls.only ? twin : publish + "," + twin});
            ++i;
        } else {
            out.push_back(args[i]);
        }
    }
    if (!plainEndpoint && !tls.only)
        out.insert(out.end(), {"-ORBendPoint", "giop:tcp::"});
    out.insert(out.end(), {"-ORBendPoint", "giop:ssl:" + listen.host + ":" + listen.port});
    return out;
}

CORBA::ORB_ptr initOrb(const std::vector<std::string> &micoArgs, const Limits &limits,
                       const Tls &tls)
{
    std::vector<std::string> args = translateOptions(micoArgs);
    std::vector<std::string> bounds = limitOptions(limits);
    args.insert(args.end(), bounds.begin(), bounds.end());
    args = withTlsEndpoints(tls, std::move(args));
    configureTls(tls);
    // ORB_init removes the options it consumes from argv, so it gets its own
    // array of pointers into args; the strings themselves are not changed.
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv.data(), "omniORB4");
    watchForks();
    retryTransient(limits.retryTransient, limits.callTimeout);
    // Interceptors can be added only to an initialised ORB.
    boundLocationForwards();
    carryServiceContexts();
    if (tls.wanted())
        notePeerCertificates();
    watchWaitingCalls();
    return orb._retn();
}

} // namespace tessarin::orb
