// Method calls and attribute access on a proxy: what the peer receives and
// what comes back into the script's own variables.
#include <thread>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

using Invocation = BridgeTest;

// The peer's mix takes an in, an out and an inout argument. For 1, "old" and 1.5 it returns 1 + 1
// = 2, sets the second to "got 1" and doubles the third to 3.
TEST_F(Invocation, InOutAndInoutArgumentsGoBothWays)
{
    Value object = echo();
    std::vector<Value> args{Value::of(1), Value::of("old"), Value::of(1.5)};
    Value result = request().callMethod(object, "mix", args);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(result.dump(), "int(2)");
    EXPECT_EQ(args[0].dump(), "int(1)") << "an in argument is not written back";
    EXPECT_EQ(args[1].dump(), "string(\"got 1\")");
    EXPECT_EQ(args[2].dump(), "float(3)");
}

// The out position starts with an array instead of a string. Its old content has no part in the
// call and must give way to the returned "got 4".
TEST_F(Invocation, OutArgumentReplacesAnArrayItHeld)
{
    Value object = echo();
    Value before = Value::array();
    before.append(Value::of("element"));
    std::vector<Value> args{Value::of(4), before, Value::of(0.25)};
    request().callMethod(object, "mix", args);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(args[1].dump(), "string(\"got 4\")");
}

// The peer's mix has three parameters, so the counts 2 and 4 lie just below and just above the
// right one, and nothing takes none.
TEST_F(Invocation, WrongArgumentCountSendsNothing)
{
    Value object = echo();
    // lastOperation does not record itself in the peer, so the mark left by getValue stays
    // readable. A request for nothing would overwrite it.
    call(object, "getValue"); // marks the peer's last operation
    EXPECT_EQ(failing(object, "nothing", {Value::of(1)}),
              "Wrong parameter count for member function");
    for (std::size_t count : {2u, 4u}) {
        SCOPED_TRACE(count);
        std::vector<Value> args(count, Value::of(1));
        Value result = request().callMethod(object, "mix", args);
        EXPECT_EQ(warnings(),
                  std::vector<std::string>{"Wrong parameter count for member function"});
        EXPECT_TRUE(result.isNull());
    }
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"getValue\")")
        << "no request reached the peer";
}

TEST_F(Invocation, VoidOperationReturnsNull)
{
    Value object = echo();
    EXPECT_TRUE(call(object, "nothing").isNull());
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"nothing\")");
}

// The peer's fail throws at once, while failAfter first sets its inout argument to 99 and its out
// argument to "set". A reply with an exception carries no argument values, so the script must
// still see 1 and "keep".
TEST_F(Invocation, UserExceptionIsOneWarningAndWritesNothingBack)
{
    Value object = echo();
    EXPECT_EQ(failing(object, "fail", {Value::of(3)}),
              "User exception: IDL:BridgeTest/Failure:1.0");
    std::vector<Value> args{Value::of(1), Value::of("keep")};
    Value result = request().callMethod(object, "failAfter", args);
    EXPECT_EQ(warnings(), std::vector<std::string>{"User exception: IDL:BridgeTest/Failure:1.0"});
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(args[0].dump(), "int(1)");
    EXPECT_EQ(args[1].dump(), "string(\"keep\")");
}

// Operation names in a request are case-sensitive, while the script may write them in any case.
// The peer records the name getValue, which shows that the call arrived at the declared operation.
TEST_F(Invocation, NameInAnotherLetterCaseGoesOutAsDeclared)
{
    Value object = echo();
    for (const char *name : {"GETVALUE", "getvalue", "GetValue"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(object, name).dump(), "int(7)");
        EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"getValue\")");
    }
}

// The warning quotes the name just as the script spelled it.
TEST_F(Invocation, UnknownOperation)
{
    Value object = echo();
    EXPECT_EQ(failing(object, "noSuchThing"), "Could not find operation \"noSuchThing\"");
}

// Attributes travel as operations named _get_ and _set_ plus the declared name, and the peer
// records those names for name and counter.
TEST_F(Invocation, AttributesAreGetAndSetRequests)
{
    Value object = echo();
    EXPECT_EQ(request().read(object, "name").dump(), "string(\"echo\")");
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"_get_name\")");

    // The string is converted to the attribute's integer type on the way out, so the later read
    // gives int(12) and not a string.
    request().write(object, "counter", Value::of("12"));
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"_set_counter\")");
    EXPECT_EQ(request().read(object, "COUNTER").dump(), "int(12)");
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"_get_counter\")");

    // An enum is written here by its ordinal and read back as its label, 2 becoming "blue". The
    // peer does not record accesses to shade, so the value read back is the evidence.
    request().write(object, "shade", Value::of(2));
    EXPECT_EQ(request().read(object, "shade").dump(), "string(\"blue\")");
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

// Covers a write to a read-only attribute, both kinds of access to an unknown one, and a label
// that the enum does not have.
TEST_F(Invocation, AttributeFailures)
{
    Value object = echo();
    call(object, "getValue"); // marks the peer's last operation
    struct Row {
        const char *property;
        bool write;
        Value value;
        std::string warning;
    } rows[] = {
        {"name", true, Value::of("x"), "Property is read-only"},
        {"nope", false, Value(), "Could not find attribute \"nope\""},
        {"nope", true, Value::of(1), "Could not find attribute \"nope\""},
        {"shade", true, Value::of("purple"), "Type mismatch"},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.property);
        if (row.write)
            request().write(object, row.property, row.value);
        else
            request().read(object, row.property);
        std::vector<std::string> got = warnings();
        // Stops the test when the count is wrong, because the next line reads the first warning.
        ASSERT_EQ(got.size(), 1u);
        // Looks for the text anywhere in the warning, so a message may have more around it.
        EXPECT_NE(got[0].find(row.warning), std::string::npos) << got[0];
    }
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"getValue\")") << "nothing was sent";
    // The rejected write to name must not keep the attribute from being read afterwards.
    EXPECT_EQ(request().read(object, "name").dump(), "string(\"echo\")") << "read-only reads";
}

// Operations are found through the whole inheritance graph, but attributes only in the object's
// own interface. The peer does implement baseAttr and would answer 5, so the warning comes from
// the lookup on this side.
TEST_F(Invocation, InheritedOperationsButNotInheritedAttributes)
{
    Value object = proxy(world().peer.derived());
    struct Row {
        const char *operation;
        const char *result;
    } rows[] = {
        {"fromDerived", "string(\"derived\")"},
        {"fromA", "string(\"a\")"},
        {"fromGrand", "string(\"grand\")"},
        {"fromB", "string(\"b\")"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(call(object, row.operation).dump(), row.result);
    }
    request().read(object, "baseAttr");
    EXPECT_EQ(warnings(), std::vector<std::string>{"Could not find attribute \"baseAttr\""});
    request().write(object, "baseAttr", Value::of(1));
    EXPECT_EQ(warnings(), std::vector<std::string>{"Could not find attribute \"baseAttr\""});
}

// Two threads share the host but not a request or a proxy. Each one checks its own replies, and
// the results are compared after both have finished.
TEST_F(Invocation, ThreadsCallThroughProxiesOfTheirOwn)
{
    // Collects failures in a vector that belongs to one thread, so no lock is needed; the main
    // thread reads it only after the join.
    auto calls = [](long base, std::vector<std::string> &failures) {
        Request own(*world().host);
        Value object = own.create("TessarinObject", {Value::of(world().peer.echo())});
        // The bases 1000 and 5000 give ranges that never meet over 200 calls, 1000 to 1199 and
        // 5000 to 5199. A reply delivered to the wrong thread would therefore show as a wrong
        // number.
        for (long i = 0; i < 200; ++i) {
            std::vector<Value> args{Value::of(base + i), Value::of("x"), Value::of(0.5)};
            Value result = own.callMethod(object, "mix", args);
            // For base 1000 and i = 0 the peer must return 1001 and set the out argument to "got
            // 1000".
            if (result.dump() != "int(" + std::to_string(base + i + 1) + ")" ||
                args[1].dump() != "string(\"got " + std::to_string(base + i) + "\")")
                failures.push_back(result.dump() + " " + args[1].dump());
        }
        // Warnings belong to this request, so they are collected before it is ended.
        for (const std::string &warning : own.takeWarnings())
            failures.push_back(warning);
        Request::Leaks leaks = own.end();
        if (leaks.bytes != 0)
            failures.push_back("leaked " + std::to_string(leaks.bytes) + " bytes");
        // Comes after the request has ended, as the last step the thread takes with the host.
        world().host->freeThreadResources();
    };
    std::vector<std::string> first, second;
    // std::thread copies its arguments, so std::ref is needed for the failures to arrive in this
    // function's vectors.
    std::thread a(calls, 1000, std::ref(first));
    std::thread b(calls, 5000, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(first, std::vector<std::string>{});
    EXPECT_EQ(second, std::vector<std::string>{});
}

} // namespace
} // namespace bridgetest

namespace bridgetest {
namespace {

// A script names operations and attributes by identifier. A scoped name must
// not reach definitions outside the object's interface: another interface's
// operation (sent under its simple name to an object that may not have it),
// or an attribute that only a base declares.
TEST_F(Invocation, ScopedNamesFindNothing)
{
    Value object = echo();
    Value derived = proxy(world().peer.derived());
    call(object, "getValue"); // marks the peer's last operation
    // Two rows use the object's own operation and attribute, which their simple names would reach.
    // They show that the scoped form itself is refused, not just names from elsewhere.
    struct Row {
        const char *what;
        Value *target;
        const char *name;
        enum { Call, Read, Write } access;
        std::string warning;
    } rows[] = {
        {"another interface's operation", &object, "::BridgeTest::BaseB::fromB", Row::Call,
         "Could not find operation \"::BridgeTest::BaseB::fromB\""},
        {"the interface's own operation", &object, "::BridgeTest::Echo::getValue", Row::Call,
         "Could not find operation \"::BridgeTest::Echo::getValue\""},
        {"an attribute of a base, read", &derived, "::BridgeTest::BaseA::baseAttr", Row::Read,
         "Could not find attribute \"::BridgeTest::BaseA::baseAttr\""},
        {"an attribute of a base, written", &derived, "::BridgeTest::BaseA::baseAttr", Row::Write,
         "Could not find attribute \"::BridgeTest::BaseA::baseAttr\""},
        {"the interface's own attribute", &object, "::BridgeTest::Echo::counter", Row::Write,
         "Could not find attribute \"::BridgeTest::Echo::counter\""},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.access == Row::Call)
            request().callMethod(*row.target, row.name, {});
        else if (row.access == Row::Read)
            request().read(*row.target, row.name);
        else
            request().write(*row.target, row.name, Value::of(1));
        // Comparing the complete list also rules out a second warning for the same access.
        EXPECT_EQ(warnings(), std::vector<std::string>{row.warning});
    }
    // A write that got through under the scoped name of counter would have left _set_counter as
    // the last operation.
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"getValue\")") << "nothing was sent";
}

} // namespace
// A string for a sequence<octet> goes into the request without a copy unless
// another argument reaches the same script value: converting that argument
// in place would change or free the bytes before they are sent.
TEST_F(Invocation, OctetArgumentsKeepTheirBytesWhateverElseIsConverted)
{
    Value object = echo();
    // Makes a script array from the given values, and an empty list gives an empty array.
    auto list = [](std::vector<Value> elements) {
        Value array = Value::array();
        for (Value &element : elements)
            array.append(element);
        return array;
    };
    // Read as octets "12" is the two bytes 49 and 50, and read as a long it is 12. The row that
    // passes this value twice needs both readings of it in one request.
    Value twelve = Value::of("12");
    Value inArray = Value::of("12");
    Value ab = Value::of("ab");
    // The peer answers with its four arguments joined by bars, in the order octets, long, list,
    // bounded octets. "ab", 7, an empty list and "cd" give 97,98|7||99,100, where the two adjacent
    // bars are the empty list. The last row passes three bytes where "cd" with two is accepted.
    struct Row {
        const char *what;
        std::vector<Value> args;
        std::string result;
        std::string warning;
    } rows[] = {
        {"all apart",
         {Value::of("ab"), Value::of(7), list({}), Value::of("cd")},
         "string(\"97,98|7||99,100\")",
         ""},
        {"the same value converted to a long by a later argument",
         {twelve, twelve, list({}), Value::of("x")},
         "string(\"49,50|12||120\")",
         ""},
        {"the same value inside a later array",
         {inArray, Value::of(0), list({inArray}), Value::of("x")},
         "string(\"49,50|0|12|120\")",
         ""},
        {"one value for both byte arguments",
         {ab, Value::of(0), list({}), ab},
         "string(\"97,98|0||97,98\")",
         ""},
        {"beyond the bound",
         {Value::of("ab"), Value::of(0), list({}), Value::of("xyz")},
         "NULL",
         "CORBA::SystemException: BAD_PARAM"},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        Value result = request().callMethod(object, "showOctetsWith", row.args);
        // Taken before the result is compared, so one row's warnings cannot be counted against the
        // next.
        std::vector<std::string> said = warnings();
        EXPECT_EQ(result.dump(), row.result);
        if (row.warning.empty()) {
            EXPECT_EQ(said, std::vector<std::string>{});
        } else {
            ASSERT_EQ(said.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix and leaves the rest of the message open.
            EXPECT_EQ(said[0].rfind(row.warning, 0), 0u) << said[0];
        }
    }
}

} // namespace bridgetest
