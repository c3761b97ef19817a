// Deferred requests through the driver: the reply is converted on the
// script's thread, the request goes out and comes back on the ORB's.
#include "bridge_fixture.h"

namespace bridgetest {
namespace {

using Deferred = BridgeTest;

// Each send keeps its own argument vector, because mix writes its out value into index 3 and its
// inout value into index 4 of that vector, after the object and the operation name. The first send
// passes 1, "old" and 0.5; its wait gives 2, and the slots then hold "got 1" and 1.
TEST_F(Deferred, OutAndInoutValuesArriveAtTheWaitWhileOthersAreOutstanding)
{
    Value object = echo();
    std::vector<std::vector<Value>> sends;
    std::vector<Value> requests;
    for (int i = 1; i <= 4; ++i) {
        sends.push_back({object, Value::of("mix"), Value::of(i), Value::of("old"), Value::of(0.5)});
        requests.push_back(request().call("tessarin_send", sends.back()));
        ASSERT_EQ(requests.back().type(), Type::Object);
    }
    EXPECT_EQ(sends[0][3].dump(), "string(\"old\")") << "written only at the wait";
    Value all = Value::array();
    for (Value &r : requests)
        all.append(r);
    std::vector<Value> waitAll{all};
    // A single call completes all four requests, so afterwards isReady must be true for each, and
    // wait must still hand out that request's own result.
    EXPECT_EQ(request().call("tessarin_wait_all", waitAll).dump(), "bool(true)");
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(call(requests[i], "isReady").dump(), "bool(true)");
        EXPECT_EQ(call(requests[i], "wait").dump(), "int(" + std::to_string(i + 2) + ")");
        EXPECT_EQ(sends[i][3].dump(), "string(\"got " + std::to_string(i + 1) + "\")");
        EXPECT_EQ(sends[i][4].dump(), "float(1)");
    }
}

TEST_F(Deferred, FailuresAreReportedAtEveryWait)
{
    Value object = echo();
    std::vector<Value> args{object, Value::of("fail"), Value::of(3)};
    Value failed = request().call("tessarin_send", args);
    // The second pass shows that the first wait does not use the failure up.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(failing(failed, "wait"), "User exception: IDL:BridgeTest/Failure:1.0");
    // An unknown operation is refused by the send itself, with null in place of a request object,
    // so there is nothing to wait for.
    std::vector<Value> unknown{object, Value::of("nosuch")};
    EXPECT_TRUE(request().call("tessarin_send", unknown).isNull());
    EXPECT_EQ(warnings(), std::vector<std::string>{"Could not find operation \"nosuch\""});
}

TEST_F(Deferred, ARequestLeftOutstandingLeavesNothingInTheRequest)
{
    Value object = echo();
    // The returned request objects are dropped at once and no wait follows.
    for (int i = 0; i < 3; ++i) {
        std::vector<Value> args{object, Value::of("add"), Value::of(i), Value::of(1)};
        request().call("tessarin_send", args);
    }
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    // The fixture's end of the request counts what is left.
}

} // namespace
} // namespace bridgetest
