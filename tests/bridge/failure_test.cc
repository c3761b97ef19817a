// A peer that goes away: during a call and before one. Each failure is one
// warning and the script goes on.
#include <regex>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

using PeerFailure = BridgeTest;

TEST_F(PeerFailure, ServerDiesDuringTheCallThenThePortIsClosed)
{
    Peer mortal;
    Value object = proxy(mortal.echo());
    EXPECT_EQ(call(object, "add", {Value::of(1), Value::of(2)}).dump(), "int(3)");

    Value result = request().callMethod(object, "crash", {});
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(warnings(), std::vector<std::string>{"CORBA::COMM_FAILURE"});
    mortal.process().wait();

    result = request().callMethod(object, "add", {Value::of(1), Value::of(2)});
    EXPECT_TRUE(result.isNull());
    std::vector<std::string> got = warnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex("CORBA::SystemException: TRANSIENT .*")))
        << got[0];

    // The script goes on: other objects still work.
    Value other = echo();
    EXPECT_EQ(call(other, "add", {Value::of(2), Value::of(2)}).dump(), "int(4)");
}

TEST_F(PeerFailure, AttributeOfAStoppedServer)
{
    Peer mortal;
    Value object = proxy(mortal.echo());
    mortal.process().stop();
    request().read(object, "counter");
    std::vector<std::string> got = warnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex("CORBA::SystemException: TRANSIENT .*")))
        << got[0];
}

} // namespace
} // namespace bridgetest
