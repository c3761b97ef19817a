// Hostile replies of the types that only extended conversions take, and
// wide text in both directions, against the module with every IDL type on.
#include "fixture.h"

namespace hostiletest {

struct ExtendedWorld : World {
    ExtendedWorld() : World(std::map<std::string, std::string>{{"tessarin.ExtendedTypes", "1"}}) {}
};

World &world()
{
    return tessarin::test::sharedWorld<ExtendedWorld>();
}

namespace {

using Values = HostileTest;

TEST_F(Values, BrokenRepliesAreOneMarshalWarningAndNoValue)
{
    const struct {
        const char *operation;
        const char *minor;
    } rows[] = {
        {"wideWithNul", "MARSHAL_StringNotEndWithNull"},
        {"pickOutOfRange", "MARSHAL_InvalidEnumValue"},
        {"coloursOutOfRange", "MARSHAL_InvalidEnumValue"},
    };
    Value peer = proxy(world().peer.nulIor());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(failing(peer, row.operation),
                  std::string("CORBA::SystemException: MARSHAL (minor ") + row.minor +
                      ", completed YES)");
    }
}

TEST_F(Values, WideTextPastTheBasicPlaneBothWays)
{
    host().defineClass("Sink", {{"echoWide", [](Value &, std::vector<Value> &args, Value &result) {
                                     result = args.at(0);
                                 }}});
    Value sink = request().create("TessarinObject",
                                  {Value::object("Sink"), Value::of("IDL:Hostile/Sink:1.0")});
    ASSERT_EQ(warnings(), std::vector<std::string>{});
    Value peer = proxy(world().peer.ior());
    // U+1F600, U+1D11E and U+FFFD as UTF-8.
    for (const std::string text : {"\xf0\x9f\x98\x80 \xf0\x9d\x84\x9e", "\xef\xbf\xbd!", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(call(peer, "echoWide", {Value::of(text)}).asString(), text);
        // To the served object and back, through the peer.
        EXPECT_EQ(call(peer, "wideThrough", {sink, Value::of(text)}).asString(), text);
    }
    // A NUL inside would be cut off: refused before anything is sent.
    EXPECT_EQ(failing(peer, "echoWide", {Value::of(std::string("a\0b", 3))}),
              "CORBA::SystemException: BAD_PARAM (minor 0x54530102, completed NO)");
}

} // namespace
} // namespace hostiletest
