// The one-argument script functions: references as strings and back, the
// binding test and the repository's interface test.
#include "struct_fixture.h"

namespace structtest {
namespace {

using FunctionsTest = StructFixture;

TEST_F(FunctionsTest, EveryFunctionTakesExactlyOneArgument)
{
    for (const char *name :
         {"tessarin_object_to_string", "tessarin_string_to_object", "tessarin_is_valid",
          "tessarin_has_interface", "tessarin_set_exception"}) {
        // One too few and one too many, the nearest wrong counts on either side.
        for (std::size_t count : {0u, 2u}) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(count));
            // A string is a wrong type for some of these functions, yet the warning must be about
            // the count, so the count is checked before the types.
            std::vector<Value> args(count, Value::of(kPoint));
            Value result = request().call(name, args);
            EXPECT_EQ(oneWarning(), "Wrong parameter count for member function");
            // Null even for tessarin_has_interface, which answers false when its single argument
            // has the wrong type.
            EXPECT_TRUE(result.isNull());
        }
    }
}

TEST_F(FunctionsTest, ObjectToStringAndBack)
{
    Value peer = shapes();
    // The same object reached through the other script class, built from the peer's stringified
    // reference, so both classes are tried as the source.
    Value alias = request().create("VavedObject", {Value::of(world().peer.ior())});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    for (Value *object : {&peer, &alias}) {
        SCOPED_TRACE(object->className());
        Value ior = function("tessarin_object_to_string", {*object});
        ASSERT_EQ(ior.type(), Type::String);
        // Position 0 means the text starts with the prefix; rfind with a start of 0 looks nowhere
        // else.
        EXPECT_EQ(ior.asString().rfind("IOR:", 0), 0u);

        Value again = function("tessarin_string_to_object", {ior});
        ASSERT_EQ(again.type(), Type::Object);
        // The main class comes back even when the string was made from a VavedObject, since the
        // string carries no script class.
        EXPECT_EQ(again.className(), "TessarinObject");
        // Its own native object, and a working proxy.
        EXPECT_NE(again.get(Key::of(0L)).asLong(), object->get(Key::of(0L)).asLong());
        Value p = make(kPoint);
        request().write(p, "x", Value::of(1));
        request().write(p, "y", Value::of(2));
        Value mirrored = call(again, "mirror", {p});
        // mirror swaps the members, so an x of 2 from (1,2) proves that the call reached the peer
        // through the new reference.
        EXPECT_EQ(request().read(mirrored, "x").asLong(), 2);
    }
}

TEST_F(FunctionsTest, ObjectToStringRefusesOtherValues)
{
    struct Case {
        const char *what;
        Value argument;
        std::string warning;
    };
    std::vector<Case> cases = {
        {"a struct", make(kPoint), zppWarning("Type mismatch")},
        {"a string", Value::of(world().peer.ior()), zppWarning("Type mismatch")},
        {"an array", Value::array(), zppWarning("Type mismatch")},
        {"no native object", Value::object("TessarinObject"), zppWarning("Null pointer")},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value result = request().call("tessarin_object_to_string", {c.argument});
        EXPECT_TRUE(matches(oneWarning(), c.warning));
        EXPECT_TRUE(result.isNull());
    }
}

TEST_F(FunctionsTest, StringToObjectFailuresGiveNull)
{
    // A malformed reference, a number and a struct fail for different reasons. Only what they
    // share is checked: one warning and a null result.
    for (Value argument : {Value::of("IOR:nonsense"), Value::of(5), make(kPoint)}) {
        SCOPED_TRACE(argument.dump());
        Value result = request().call("tessarin_string_to_object", {argument});
        EXPECT_EQ(warnings().size(), 1u);
        EXPECT_TRUE(result.isNull());
    }
}

TEST_F(FunctionsTest, IsValidAsksOnlyForABinding)
{
    Value point = make(kPoint);
    Value peer = shapes();
    // A plain object that borrows the handle of point, without a constructor call of its own.
    Value forged = Value::object("TessarinStruct");
    forged.set(Key::of(0L), point.get(Key::of(0L)));
    Value stale = Value::object("TessarinStruct");
    // A number assumed to be far above the handles in use, so no live object answers to it.
    stale.set(Key::of(0L), Value::of(99999));
    Value text = Value::object("TessarinStruct");
    // A numeric string isn't converted: the handle must be stored as an integer.
    text.set(Key::of(0L), Value::of("1"));
    struct Case {
        const char *what;
        Value argument;
        bool valid;
    };
    std::vector<Case> cases = {
        {"struct", point, true},
        {"proxy", peer, true},
        // Any class: only the handle under key 0 counts.
        {"another object carrying a live handle", forged, true},
        {"no key 0", Value::object("TessarinObject"), false},
        {"no live object under the handle", stale, false},
        {"key 0 not an integer", text, false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value result = function("tessarin_is_valid", {c.argument});
        ASSERT_EQ(result.type(), Type::Bool);
        EXPECT_EQ(result.asBool(), c.valid);
    }
    // Values that aren't objects give a warning and null, whereas an object without a binding is a
    // proper question with the answer false.
    for (Value argument : {Value::of("object"), Value::of(1), Value::array()}) {
        SCOPED_TRACE(argument.dump());
        Value result = request().call("tessarin_is_valid", {argument});
        EXPECT_TRUE(matches(oneWarning(), zppWarning("Type mismatch")));
        EXPECT_TRUE(result.isNull());
    }
}

TEST_F(FunctionsTest, HasInterfaceIsTrueOnlyForInterfaces)
{
    struct Case {
        // A std::string, because one case has a zero byte inside. As a C string it would end
        // there, equal kShapes and wrongly be expected to be unknown.
        std::string id;
        bool known;
    };
    // kPoint, kRefused and the mirror operation are all defined in the IDL but aren't interfaces,
    // so finding an entry in the repository is not enough for true.
    std::vector<Case> cases = {
        {kShapes, true},
        {std::string(kShapes) + std::string(1, '\0') + "more", false},
        {kPoint, false},
        {kRefused, false},
        {"IDL:StructTest/Shapes/mirror:1.0", false},
        {"IDL:StructTest/Nothing:1.0", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Value result = function("tessarin_has_interface", {Value::of(c.id)});
        ASSERT_EQ(result.type(), Type::Bool);
        EXPECT_EQ(result.asBool(), c.known);
    }
    Value result = request().call("tessarin_has_interface", {Value::of(5)});
    EXPECT_TRUE(matches(oneWarning(), zppWarning("Type mismatch")));
    // Unlike tessarin_is_valid, a wrong type here gives false and not null, next to the warning.
    ASSERT_EQ(result.type(), Type::Bool);
    EXPECT_FALSE(result.asBool());
}

} // namespace
} // namespace structtest
