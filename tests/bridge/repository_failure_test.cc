// The repository goes away while a script uses proxies: every lookup fails
// with one warning and the script goes on. Its own test program, since the
// repository of a process cannot come back under the same address.
#include <regex>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

using RepositoryFailure = BridgeTest;

TEST_F(RepositoryFailure, EveryLookupWarnsOnceAndTheScriptGoesOn)
{
    Value object = echo();
    EXPECT_EQ(call(object, "add", {Value::of(1), Value::of(2)}).dump(), "int(3)");
    world().ird.process().stop();

    const std::regex unreachable("CORBA::SystemException: TRANSIENT .*");
    auto expectOneWarning = [&](const char *what) {
        SCOPED_TRACE(what);
        std::vector<std::string> got = warnings();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(std::regex_match(got[0], unreachable)) << got[0];
    };
    EXPECT_TRUE(request().callMethod(object, "add", {Value::of(1), Value::of(2)}).isNull());
    expectOneWarning("method call");
    request().read(object, "counter");
    expectOneWarning("attribute read");
    request().write(object, "counter", Value::of(1));
    expectOneWarning("attribute write");
    request().create("TessarinObject", {Value::of(world().peer.echo())});
    expectOneWarning("new proxy");
    // Serialising needs no repository.
    EXPECT_NE(request().serialize(object).find("IOR:"), std::string::npos);
}

} // namespace
} // namespace bridgetest
