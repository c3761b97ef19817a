// Making proxies, their failures, serialisation, and references met in
// values on the way in and out.
#include <regex>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

using Proxy = BridgeTest;

// The pattern has to cover the whole text, because regex_match does not search inside it. A
// warning with anything extra before or after therefore fails, and patterns spell out variable
// parts, such as \d+ for a source line number or a trailing .* for details.
bool matches(const std::string &text, const std::string &pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

// The stringified nil reference: no type id, no profiles.
const char kNilIor[] = "IOR:01000000010000000000000000000000";

// The same reference is wrapped once under each class name. An empty warning list shows that
// construction succeeded, and the add call shows that the proxy reaches the peer.
TEST_F(Proxy, BothClassNamesMakeWorkingProxies)
{
    for (const char *className : {"TessarinObject", "VavedObject"}) {
        SCOPED_TRACE(className);
        Value object = request().create(className, {Value::of(world().peer.echo())});
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        EXPECT_EQ(call(object, "add", {Value::of(2), Value::of(3)}).dump(), "int(5)");
    }
}

// Each row fails one construction with exactly one warning, then uses the object that is left
// behind. The checks rely on warnings() handing over only what has gathered since it was last
// called.
TEST_F(Proxy, ConstructionFailures)
{
    const std::string echoIor = world().peer.echo();
    struct Row {
        const char *what;
        std::vector<Value> args;
        std::string warning; // a regular expression
    } rows[] = {
        {"no argument", {}, "Wrong parameter count for member function"},
        {"four arguments",
         {Value::of(echoIor), Value::of("a"), Value::of("b"), Value::of("c")},
         "Wrong parameter count for member function"},
        {"a key, but a string to serve",
         {Value::of(echoIor), Value::of("IDL:BridgeTest/Echo:1.0"), Value::of("key")},
         R"(\[bridge/object\.cc:\d+\] ZPP Exception: "Type mismatch")"},
        {"an empty key",
         {Value::array(), Value::of("IDL:BridgeTest/Echo:1.0"), Value::of("")},
         R"(\[bridge/object\.cc:\d+\] ZPP Exception: "Type mismatch")"},
        {"a number",
         {Value::of(42)},
         R"(\[bridge/object\.cc:\d+\] ZPP Exception: "Type mismatch")"},
        {"object and a number",
         {Value::array(), Value::of(5)},
         R"(\[bridge/object\.cc:\d+\] ZPP Exception: "Type mismatch")"},
        {"garbled IOR", {Value::of("IOR:zz")}, "CORBA::SystemException: MARSHAL .*"},
        {"not an IOR", {Value::of("hello")}, "CORBA::SystemException: BAD_PARAM .*"},
        {"nil reference", {Value::of(kNilIor)}, "Cannot create Tessarin object from invalid IOR"},
        {"interface unknown to the repository",
         {Value::of(world().peer.hidden())},
         "Could not find interface"},
        {"corbaloc reference without type id",
         {Value::of("corbaloc::127.0.0.1:" + std::to_string(world().peer.port()) + "/Echo")},
         R"(Could not find interface: .*new TessarinObject\(\$reference, \$typeId\))"},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        Value object = request().create("TessarinObject", row.args);
        // Kept in a variable because reading the warnings also clears them, and both the count and
        // the text are needed.
        std::vector<std::string> got = warnings();
        // ASSERT rather than EXPECT, since got[0] on an empty vector would be undefined. It leaves
        // the whole test, so the remaining rows do not run after such a failure.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(matches(got[0], row.warning)) << got[0];
        // The script object stays, bound to an object without interface.
        EXPECT_EQ(object.className(), "TessarinObject");
        // The failure now comes from using the unbound object: a null pointer reported by the
        // bridge, whatever made the constructor fail.
        request().callMethod(object, "add", {Value::of(1), Value::of(2)});
        got = warnings();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(matches(got[0], R"(\[bridge/object\.cc:\d+\] ZPP Exception: "Null pointer")"))
            << got[0];
        // The read's warning must be collected before the write. Otherwise the second count would
        // be 2.
        request().read(object, "name");
        EXPECT_EQ(warnings().size(), 1u);
        request().write(object, "counter", Value::of(1));
        EXPECT_EQ(warnings().size(), 1u);
    }
}

// The text is checked for its form, then turned back into a proxy that must work and denote the
// same object as the first.
TEST_F(Proxy, SerialisesAsItsIorAlone)
{
    Value object = echo();
    std::string text = request().serialize(object);
    // One property is expected: 14 is the length of TessarinObject and 3 that of IOR. The length
    // of the reference is left open, because it varies with the peer's address and object key.
    EXPECT_TRUE(
        matches(text, R"re(O:14:"TessarinObject":1:\{s:3:"IOR";s:\d+:"IOR:[0-9a-f]+";\})re"))
        << text;
    Value restored = request().unserialize(text);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(restored.className(), "TessarinObject");
    EXPECT_EQ(call(restored, "add", {Value::of(20), Value::of(22)}).dump(), "int(42)");
    // The peer itself compares the restored reference with the original one, so this goes beyond
    // comparing texts.
    EXPECT_EQ(call(restored, "same", {object}).dump(), "bool(true)");
}

// The failed interface lookup must not lose the reference: the IOR given to the constructor has to
// appear in the serialised text.
TEST_F(Proxy, ObjectWithoutInterfaceStillSerialises)
{
    Value object = request().create("TessarinObject", {Value::of(world().peer.hidden())});
    EXPECT_EQ(warnings(), std::vector<std::string>{"Could not find interface"});
    std::string text = request().serialize(object);
    EXPECT_NE(text.find(world().peer.hidden()), std::string::npos) << text;
}

// One text has no property at all, the other has an IOR that is the integer 5. Both end in a type
// mismatch raised in the framework's value code, not in bridge/object.cc as for constructor
// arguments.
TEST_F(Proxy, UnserialisingWithoutAStringIorFails)
{
    for (const char *text :
         {R"(O:14:"TessarinObject":0:{})", R"(O:14:"TessarinObject":1:{s:3:"IOR";i:5;})"}) {
        SCOPED_TRACE(text);
        request().unserialize(text);
        std::vector<std::string> got = warnings();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(
            matches(got[0], R"(\[framework/zppvalue\.cc:\d+\] ZPP Exception: "Type mismatch")"))
            << got[0];
    }
}

// Covers three ways in: a return value, the elements of a sequence and an out parameter.
TEST_F(Proxy, ReferencesInResultsBecomeTessarinObjects)
{
    Value object = echo();
    Value self = call(object, "self");
    EXPECT_EQ(self.className(), "TessarinObject");
    EXPECT_EQ(call(self, "add", {Value::of(1), Value::of(1)}).dump(), "int(2)");

    Value peers = call(object, "peers", {Value::of(3)});
    ASSERT_EQ(peers.type(), Type::Array);
    // Type and count are settled before the loop reads keys 0 to 2.
    ASSERT_EQ(peers.count(), 3u);
    for (long i = 0; i < 3; ++i)
        EXPECT_EQ(peers.get(tessarin::host::Key::of(i)).className(), "TessarinObject");
    // An empty sequence gives an empty array, not null.
    EXPECT_EQ(call(object, "peers", {Value::of(0)}).dump(), "array()");

    // Starts as a string so that the class check below can pass only if the call replaced it.
    std::vector<Value> out{Value::of("placeholder")};
    request().callMethod(object, "selfOut", out);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(out[0].className(), "TessarinObject");
}

// The call fails with the same warning as constructing a proxy from that reference.
TEST_F(Proxy, ReferenceToAnUnknownInterfaceInAResult)
{
    Value object = echo();
    EXPECT_EQ(failing(object, "hidden"), "Could not find interface");
}

// A proxy is accepted whichever way it was made: by the fixture, under the other class name, or
// from a result.
TEST_F(Proxy, ReferencesAsArguments)
{
    Value object = echo();
    Value alias = request().create("VavedObject", {Value::of(world().peer.echo())});
    EXPECT_EQ(call(object, "same", {object}).dump(), "bool(true)");
    EXPECT_EQ(call(object, "same", {alias}).dump(), "bool(true)");
    EXPECT_EQ(call(object, "same", {call(object, "self")}).dump(), "bool(true)");

    // The refused values include the peer's own IOR as a string: the constructor takes it, but an
    // argument must already be a proxy.
    const std::string mismatch =
        R"(\[framework/zppclassstatic\.h:\d+\] ZPP Exception: "Type mismatch")";
    // A bridged object of the other class is no object reference either.
    for (Value wrong :
         {Value::null(), Value::of(42), Value::of(world().peer.echo()),
          request().create("TessarinStruct", {Value::of("IDL:BridgeTest/Failure:1.0")})}) {
        SCOPED_TRACE(wrong.dump());
        std::string warning = failing(object, "same", {wrong});
        EXPECT_TRUE(matches(warning, mismatch)) << warning;
    }
}

TEST_F(Proxy, ReferenceWhoseNativeObjectIsGone)
{
    Value object = echo();
    Value stray = echo();
    // Takes away the entry under index 0, after which the value still has its class but no native
    // object. The expected error is therefore a null pointer and not a type mismatch.
    stray.remove(tessarin::host::Key::of(0));
    std::string warning = failing(object, "same", {stray});
    EXPECT_TRUE(
        matches(warning, R"(\[framework/zppclassstatic\.h:\d+\] ZPP Exception: "Null pointer")"))
        << warning;
}

} // namespace
} // namespace bridgetest
