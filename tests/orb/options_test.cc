/*
 * Checks how option lists in MICO's form become omniORB argument vectors, how call limits and TLS
 * settings turn into further omniORB options, and that omniORB starts from the result. The tables
 * feed each row to the function under test and compare the whole vector, so order and count matter
 * as much as content. The refusal tables expect a BadOption and compare its exact message, which
 * has to name the bad value and where it was given.
 */
#include "orb/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessarin::orb::BadOption;
using tessarin::orb::translateOptions;
using Args = std::vector<std::string>;

// translateOptions ends its result with this pair whatever the input was, so the rows leave it out
// and withTail adds it.
const Args kTail{"-ORBdiiThrowsSysExceptions", "1"};

Args withTail(Args args)
{
    args.insert(args.end(), kTail.begin(), kTail.end());
    return args;
}

// An empty omni means that the option is swallowed, together with its value if it has one.
struct Row {
    const char *name;
    Args mico;
    Args omni; // without the program name and the appended tail
};

TEST(TranslateOptions, EveryMicoOptionHasItsOmniOrbForm)
{
    // An address loses its "inet:" prefix and is wrapped for its target: inet:localhost:2222
    // becomes corbaloc::localhost:2222/InterfaceRepository, while an IOR is passed on as it
    // stands. Ports 0 and 65535 are the two ends of the accepted range, and an IPv6 host keeps its
    // brackets. An empty debug level counts as 0 instead of being refused.
    const Row rows[] = {
        {"repository address",
         {"-ORBIfaceRepoAddr", "inet:localhost:2222"},
         {"-ORBInitRef", "InterfaceRepository=corbaloc::localhost:2222/InterfaceRepository"}},
        {"repository address IPv4",
         {"-ORBIfaceRepoAddr", "inet:127.0.0.1:0"},
         {"-ORBInitRef", "InterfaceRepository=corbaloc::127.0.0.1:0/InterfaceRepository"}},
        {"repository address IPv6",
         {"-ORBIfaceRepoAddr", "inet:[::1]:65535"},
         {"-ORBInitRef", "InterfaceRepository=corbaloc::[::1]:65535/InterfaceRepository"}},
        {"repository IOR",
         {"-ORBIfaceRepoIOR", "IOR:0123"},
         {"-ORBInitRef", "InterfaceRepository=IOR:0123"}},
        {"naming address",
         {"-ORBNamingAddr", "inet:names.example:2809"},
         {"-ORBInitRef", "NameService=corbaloc::names.example:2809/NameService"}},
        {"naming IOR", {"-ORBNamingIOR", "IOR:ab"}, {"-ORBInitRef", "NameService=IOR:ab"}},
        {"listen address",
         {"-ORBIIOPAddr", "inet:127.0.0.1:4000"},
         {"-ORBendPoint", "giop:tcp:127.0.0.1:4000"}},
        {"debug level", {"-ORBDebugLevel", "25"}, {"-ORBtraceLevel", "25"}},
        {"empty debug level", {"-ORBDebugLevel", ""}, {"-ORBtraceLevel", "0"}},
        {"no IIOP server", {"-ORBNoIIOPServer"}, {}},
        {"memory trace", {"-ORBMemTrace"}, {}},
        {"native code set", {"-ORBNativeCharCodeSet", "UTF-8"}, {"-ORBnativeCharCodeSet", "UTF-8"}},
        {"implementation repository address", {"-ORBImplRepoAddr", "inet:h:1"}, {}},
        {"implementation repository IOR", {"-ORBImplRepoIOR", "IOR:00"}, {}},
        {"native omniORB option passes",
         {"-ORBtraceInvocations", "1"},
         {"-ORBtraceInvocations", "1"}},
        {"plain argument passes", {"script.php"}, {"script.php"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The program name leads both vectors because translateOptions takes a whole argument
        // vector and has to return its first element unchanged.
        Args mico{"tessarin"};
        mico.insert(mico.end(), row.mico.begin(), row.mico.end());
        Args expected{"tessarin"};
        expected.insert(expected.end(), row.omni.begin(), row.omni.end());
        EXPECT_EQ(translateOptions(mico), withTail(expected));
    }
}

TEST(TranslateOptions, DefaultVectorAndFullVector)
{
    // Goes through defaultRepositoryAddress() instead of a literal, so a changed default shows up
    // here as a different corbaloc address.
    EXPECT_EQ(translateOptions({"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr",
                                tessarin::orb::defaultRepositoryAddress()}),
              withTail({"tessarin", "-ORBtraceLevel", "0", "-ORBInitRef",
                        "InterfaceRepository=corbaloc::localhost:2222/InterfaceRepository"}));

    // The most the module ever builds: 12 elements.
    const Args full{"tessarin",           "-ORBDebugLevel",    "3",
                    "-ORBImplRepoAddr",   "inet:impl:9",       "-ORBIfaceRepoAddr",
                    "inet:ir.local:2222", "-ORBNamingAddr",    "inet:10.0.0.2:2809",
                    "-ORBIIOPAddr",       "inet:0.0.0.0:7000", "-ORBMemTrace"};
    ASSERT_EQ(full.size(), 12u);
    // Of the 12 elements, the implementation repository pair and the memory trace flag vanish,
    // which leaves 9 before the tail. The two -ORBInitRef pairs stay separate, and the output
    // keeps the order of the input.
    EXPECT_EQ(translateOptions(full),
              withTail({"tessarin", "-ORBtraceLevel", "3", "-ORBInitRef",
                        "InterfaceRepository=corbaloc::ir.local:2222/InterfaceRepository",
                        "-ORBInitRef", "NameService=corbaloc::10.0.0.2:2809/NameService",
                        "-ORBendPoint", "giop:tcp:0.0.0.0:7000"}));
}

TEST(TranslateOptions, MalformedValuesAreRefusedWithTheirName)
{
    // The address rows break one part each: no prefix, no port, an empty host, an empty port, a
    // port one above 65535, a negative one, trailing letters, a slash in the host, IPv6 without
    // brackets, brackets around something that is no address, and a wrong scheme. An option that
    // ends the vector is reported as a missing value, whereas an empty string after it is reported
    // as an invalid one.
    const struct {
        Args mico;
        const char *message;
    } rows[] = {
        {{"-ORBIfaceRepoAddr", "foo"},
         "Invalid address \"foo\" for -ORBIfaceRepoAddr: expected inet:host:port"},
        {{"-ORBIfaceRepoAddr", "inet:host"},
         "Invalid address \"inet:host\" for -ORBIfaceRepoAddr: expected inet:host:port"},
        {{"-ORBIfaceRepoAddr", "inet::2222"},
         "Invalid address \"inet::2222\" for -ORBIfaceRepoAddr: expected inet:host:port"},
        {{"-ORBIfaceRepoAddr", "inet:host:"},
         "Invalid address \"inet:host:\" for -ORBIfaceRepoAddr: expected inet:host:port"},
        {{"-ORBNamingAddr", "inet:host:65536"},
         "Invalid address \"inet:host:65536\" for -ORBNamingAddr: expected inet:host:port"},
        {{"-ORBNamingAddr", "inet:host:-1"},
         "Invalid address \"inet:host:-1\" for -ORBNamingAddr: expected inet:host:port"},
        {{"-ORBIIOPAddr", "inet:host:22x"},
         "Invalid address \"inet:host:22x\" for -ORBIIOPAddr: expected inet:host:port"},
        {{"-ORBIIOPAddr", "inet:a/b:1"},
         "Invalid address \"inet:a/b:1\" for -ORBIIOPAddr: expected inet:host:port"},
        {{"-ORBIIOPAddr", "inet:::1:80"},
         "Invalid address \"inet:::1:80\" for -ORBIIOPAddr: expected inet:host:port"},
        {{"-ORBIIOPAddr", "inet:[zz]:80"},
         "Invalid address \"inet:[zz]:80\" for -ORBIIOPAddr: expected inet:host:port"},
        {{"-ORBIIOPAddr", "tcp:host:80"},
         "Invalid address \"tcp:host:80\" for -ORBIIOPAddr: expected inet:host:port"},
        {{"-ORBIfaceRepoIOR", ""},
         "Invalid reference \"\" for -ORBIfaceRepoIOR: expected an IOR or a corbaloc URI"},
        {{"-ORBDebugLevel", "high"},
         "Invalid level \"high\" for -ORBDebugLevel: expected a number from 0"},
        {{"-ORBDebugLevel", "-2"},
         "Invalid level \"-2\" for -ORBDebugLevel: expected a number from 0"},
        {{"-ORBIfaceRepoAddr"}, "Missing value for -ORBIfaceRepoAddr"},
        {{"-ORBNativeCharCodeSet", ""},
         "Invalid code set \"\" for -ORBNativeCharCodeSet: expected a code set name such as UTF-8"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        Args mico{"tessarin"};
        mico.insert(mico.end(), row.mico.begin(), row.mico.end());
        // EXPECT_THROW would check only the type, and the message matters here. ADD_FAILURE does
        // not leave the loop, so the remaining rows still run after an accepted one.
        try {
            translateOptions(mico);
            ADD_FAILURE() << "accepted";
        } catch (const BadOption &e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST(InitOrb, StartsOmniOrbFromMicoOptionsAndRefusesBadOnes)
{
    // The refusal comes before the first successful start, so it is checked while this test has no
    // ORB running yet.
    EXPECT_THROW(tessarin::orb::initOrb({"tessarin", "-ORBIIOPAddr", "nowhere"}), BadOption);

    CORBA::ORB_var orb = tessarin::orb::initOrb(
        {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", "inet:127.0.0.1:1",
         "-ORBNamingIOR", "corbaloc::127.0.0.1:1/NameService", "-ORBNoIIOPServer", "-ORBMemTrace",
         "-ORBImplRepoIOR", "IOR:00"});
    // Has to be an ASSERT, since the lines below call through the reference.
    ASSERT_FALSE(CORBA::is_nil(orb));
    // The translated initial reference is in place: resolving it needs no server.
    CORBA::Object_var ir = orb->resolve_initial_references("InterfaceRepository");
    EXPECT_FALSE(CORBA::is_nil(ir));
    // omniORB answers every later start with the same ORB.
    CORBA::ORB_var again = tessarin::orb::initOrb({"tessarin"});
    EXPECT_TRUE(again->_is_equivalent(orb));
    // One destroy is enough because both variables refer to the same ORB. It comes last, as the
    // calls above need a live one.
    orb->destroy();
}

} // namespace

namespace {

using tessarin::orb::limitOptions;
using tessarin::orb::Limits;

// The thread and connection bounds, per-thread deadlines, and no LocateRequest
// before a reference's first call.
const Args kThreadBounds{
    "-ORBthreadPerConnectionUpperLimit", "32",  "-ORBthreadPerConnectionLowerLimit", "24",
    "-ORBmaxServerThreadPoolSize",       "32",  "-ORBmaxGIOPConnectionPerServer",    "128",
    "-ORBmaxClientThreadPoolSize",       "128", "-ORBsupportPerThreadTimeOut",       "1",
    "-ORBverifyObjectExistsAndType",     "0"};

// limitOptions puts these bounds after the options that depend on the limits, so the rows state
// only the latter.
Args withThreadBounds(Args args)
{
    args.insert(args.end(), kThreadBounds.begin(), kThreadBounds.end());
#if TESSARIN_EXCEPTION_ID_IN_ANY
    args.insert(args.end(), {"-ORBexceptionIdInAny", "0"});
#endif
    return args;
}

TEST(LimitOptions, TimeoutsWhenSetTransportsAlwaysThreadsBounded)
{
    // The values of limits are, in order, the call timeout and connect timeout in milliseconds,
    // the transport names and the idle time in seconds. A timeout of 0 yields no option at all,
    // and rows with three values leave the idle time at its default, which yields none either. The
    // transport list is normalized: " unix, tcp ssl," splits at commas and spaces, drops the empty
    // pieces and becomes "* unix,tcp,ssl".
    const struct {
        const char *what;
        Limits limits;
        Args expected; // without the thread bounds
    } rows[] = {
        {"defaults: no timeout, TCP only", {}, {"-ORBclientTransportRule", "* tcp"}},
        {"both timeouts",
         {1500, 250, "tcp"},
         {"-ORBclientCallTimeOutPeriod", "1500", "-ORBclientConnectTimeOutPeriod", "250",
          "-ORBclientTransportRule", "* tcp"}},
        {"call timeout only",
         {10, 0, "tcp"},
         {"-ORBclientCallTimeOutPeriod", "10", "-ORBclientTransportRule", "* tcp"}},
        {"transports by comma or space",
         {0, 0, " unix, tcp ssl,"},
         {"-ORBclientTransportRule", "* unix,tcp,ssl"}},
        {"idle connections closed",
         {0, 0, "tcp", 30},
         {"-ORBoutConScanPeriod", "30", "-ORBscanGranularity", "1", "-ORBclientTransportRule",
          "* tcp"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(limitOptions(row.limits), withThreadBounds(row.expected));
    }
}

TEST(LimitOptions, NegativeTimesAndMalformedTransportsAreRefused)
{
    // Zero is valid for the times, so refusal starts at -1. The rule's leading "*" is added by
    // limitOptions, which is why a list that brings its own, like "* unix", is refused as a
    // malformed name.
    const struct {
        Limits limits;
        const char *message;
    } rows[] = {
        {{-1, 0, "tcp"}, "Invalid time \"-1\" for the call timeout: expected milliseconds from 0"},
        {{0, -5, "tcp"},
         "Invalid time \"-5\" for the connect timeout: expected milliseconds from 0"},
        {{0, 0, "tcp", -2},
         "Invalid idle time \"-2\" for the idle connection scan: expected seconds from 0"},
        {{0, 0, ""},
         "Invalid transport list \"\" for the client transport rule: expected names such as "
         "tcp, unix"},
        {{0, 0, "* unix"},
         "Invalid transport list \"* unix\" for the client transport rule: expected names such "
         "as tcp, unix"},
        {{0, 0, "tcp;bidir"},
         "Invalid transport list \"tcp;bidir\" for the client transport rule: expected names "
         "such as tcp, unix"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        try {
            limitOptions(row.limits);
            ADD_FAILURE() << "accepted";
        } catch (const BadOption &e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST(TlsEndpoints, TlsListenAddsItsEndpointKeepingOrDroppingThePlainOne)
{
    using tessarin::orb::Tls;
    using tessarin::orb::withTlsEndpoints;
    const Tls listen{"ca.pem", "key.pem", "", 1, "127.0.0.1:7000"};
    // Differs from listen in the one flag, so rows that use the two show what that flag changes.
    Tls only = listen;
    only.only = true;
    // Has a CA file but neither key nor listen address, which is enough for outgoing calls and
    // must add no endpoint.
    Tls client{"ca.pem", "", "", 2, ""};
    client.outgoing = true;
    const struct {
        const char *name;
        Tls tls;
        Args args;
        Args expected;
    } rows[] = {
        {"no TLS: nothing changes",
         {},
         {"t", "-ORBendPoint", "giop:tcp:h:1"},
         {"t", "-ORBendPoint", "giop:tcp:h:1"}},
        {"TLS client only: no endpoint", client, {"t"}, {"t"}},
        {"beside omniORB's default plain endpoint",
         listen,
         {"t"},
         {"t", "-ORBendPoint", "giop:tcp::", "-ORBendPoint", "giop:ssl:127.0.0.1:7000"}},
        {"beside the plain endpoint given",
         listen,
         {"t", "-ORBendPoint", "giop:tcp:h:1"},
         {"t", "-ORBendPoint", "giop:tcp:h:1", "-ORBendPoint", "giop:ssl:127.0.0.1:7000"}},
        {"TLS only drops the plain endpoint",
         only,
         {"t", "-ORBendPoint", "giop:tcp:h:1", "-ORBendPoint", "giop:unix:/tmp/s"},
         {"t", "-ORBendPoint", "giop:unix:/tmp/s", "-ORBendPoint", "giop:ssl:127.0.0.1:7000"}},
        {"a published address gets its TLS twin",
         listen,
         {"t", "-ORBendPointPublish", "giop:tcp:pub.example:80"},
         {"t", "-ORBendPointPublish", "giop:tcp:pub.example:80,giop:ssl:pub.example:7000",
          "-ORBendPoint", "giop:tcp::", "-ORBendPoint", "giop:ssl:127.0.0.1:7000"}},
        {"TLS only publishes the twin alone",
         only,
         {"t", "-ORBendPointPublish", "giop:tcp:[::1]:80"},
         {"t", "-ORBendPointPublish", "giop:ssl:[::1]:7000", "-ORBendPoint",
          "giop:ssl:127.0.0.1:7000"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(withTlsEndpoints(row.tls, row.args), row.expected);
    }
}

TEST(TlsEndpoints, IncompleteOrMalformedConfigurationsAreRefused)
{
    using tessarin::orb::Tls;
    // Port 0 lets the system pick a port, so there is no number yet to write into the published
    // twin. Its row therefore needs a -ORBendPointPublish argument, unlike the others.
    Tls published{"ca.pem", "key.pem", "", 1, "h:0"};
    Tls noCa{"", "key.pem", "", 1, "h:1"};
    Tls noKey{"ca.pem", "", "", 1, "h:1"};
    // Complete but for the listen address: dropping the plain endpoint without a TLS one to
    // replace it is refused.
    Tls onlyWithoutListen{"ca.pem", "key.pem", "", 1, ""};
    onlyWithoutListen.only = true;
    Tls malformed{"ca.pem", "key.pem", "", 1, "h:99999"};
    const struct {
        Tls tls;
        Args args;
        const char *message;
    } rows[] = {
        {noCa, {"t"}, "TLS needs a CA file: the certificates that peers' certificates chain to"},
        {noKey, {"t"}, "A TLS listen address needs a certificate and key file"},
        {onlyWithoutListen, {"t"}, "TLS only needs a TLS listen address"},
        {malformed,
         {"t"},
         "Invalid address \"h:99999\" for the TLS listen address: expected host:port"},
        {published,
         {"t", "-ORBendPointPublish", "giop:tcp:h:1"},
         "Invalid address \"h:0\" for a TLS listen address beside a published one: expected a "
         "fixed port"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        try {
            tessarin::orb::withTlsEndpoints(row.tls, row.args);
            ADD_FAILURE() << "accepted";
        } catch (const BadOption &e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

} // namespace
