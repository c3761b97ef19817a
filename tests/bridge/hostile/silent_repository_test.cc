// Repository reads and name resolution against a port that accepts and never
// answers: each is one warning within the call timeout.
#include <chrono>
#include <regex>

#include "fixture.h"

namespace hostiletest {

// Sends both the interface repository and the naming service to one silent port, while the peer's
// own references still lead to a live server.
struct SilentServicesWorld : World {
    SilentServicesWorld()
        : World({{"tessarin.ORBIfaceRepoAddr", "inet:127.0.0.1:@SILENT@"},
                 {"tessarin.ORBNamingAddr", "inet:127.0.0.1:@SILENT@"}})
    {
    }
};

World &world()
{
    return tessarin::test::sharedWorld<SilentServicesWorld>();
}

namespace {

using SilentServices = HostileTest;

// The parentheses are escaped because the text is used as a regular expression that has to match
// the entire warning.
const char *const kTimeout =
    R"(CORBA::SystemException: TIMEOUT \(minor TIMEOUT_CallTimedOutOnClient, completed MAYBE\))";

TEST_F(SilentServices, EachReadIsOneWarningWithinTheTimeout)
{
    const std::string silent = "127.0.0.1:" + std::to_string(world().silent.port());
    const struct {
        const char *what;
        std::function<void(Request &)> run;
        std::string warning; // a regular expression
    } rows[] = {
        {"interface of a new proxy",
         [](Request &r) { r.create("TessarinObject", {Value::of(world().peer.ior())}); }, kTimeout},
        // A CORBA exception there is the entry point's catch-all.
        {"tessarin_has_interface",
         [](Request &r) { r.call("tessarin_has_interface", {Value::of("IDL:Hostile/Peer:1.0")}); },
         R"(\[module/script_functions\.cc:\d+\] Unknown exception caught)"},
        {"a struct's members",
         [](Request &r) { r.create("TessarinStruct", {Value::of("IDL:Hostile/Node:1.0")}); },
         kTimeout},
        {"name resolution",
         [&](Request &r) {
             // In a corbaname URL the part before the # is the naming service to ask and the part
             // after it is the name, so resolving it has to contact the silent port.
             r.call("tessarin_string_to_object", {Value::of("corbaname::" + silent + "#peer")});
         },
         kTimeout},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A steady clock keeps the measurement right if the system time is changed during the
        // wait.
        const auto start = std::chrono::steady_clock::now();
        row.run(request());
        const auto waited = std::chrono::steady_clock::now() - start;
        std::vector<std::string> got = warnings();
        // Has to stop the test on failure, since the next line reads the first element.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(std::regex_match(got[0], std::regex(row.warning))) << got[0];
        // The limit is ten times kTimeoutMs, which leaves room for a slow machine.
        EXPECT_LT(waited, std::chrono::milliseconds(kTimeoutMs * 10));
    }
}

} // namespace
} // namespace hostiletest
