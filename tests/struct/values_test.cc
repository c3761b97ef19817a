// TessarinStruct objects made by scripts: construction, members as
// properties, and the serialised form.
#include "struct_fixture.h"

namespace structtest {
namespace {

using ValuesTest = StructFixture;

TEST_F(ValuesTest, ConstructionFailuresWarnAndLeaveAnObjectWithoutMembers)
{
    struct Case {
        const char *what;
        std::vector<Value> args;
        std::string warning;
    };
    // The last case begins with a valid id and goes on after a NUL byte, so a lookup that stopped
    // at the NUL would wrongly find Point.
    std::vector<Case> cases = {
        {"no argument", {}, "Wrong parameter count for member function"},
        {"two arguments",
         {Value::of(kPoint), Value::of(kPoint)},
         "Wrong parameter count for member function"},
        {"unknown id",
         {Value::of("IDL:StructTest/Nothing:1.0")},
         "Could not find struct or exception"},
        {"an interface", {Value::of(kShapes)}, "Could not find struct or exception"},
        {"not an id", {Value::of(5)}, "Could not find struct or exception"},
        {"an id with a NUL byte",
         {Value::of(std::string(kPoint) + std::string(1, '\0') + "x")},
         "Could not find struct or exception"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value object = request().create("TessarinStruct", c.args);
        // Taking the construction warning here lets each oneWarning() below count only the warning
        // of its own access.
        EXPECT_EQ(warnings(), std::vector<std::string>{c.warning});
        EXPECT_EQ(object.type(), Type::Object);
        // No member array: every member access fails, none crashes.
        request().read(object, "x");
        EXPECT_TRUE(matches(oneWarning(), zppWarning("Type mismatch")));
        request().write(object, "x", Value::of(1));
        EXPECT_TRUE(matches(oneWarning(), zppWarning("Type mismatch")));
    }
}

TEST_F(ValuesTest, ConstructionLeavesTheScriptsArgumentAlone)
{
    // An integer is no usable id, so the lookup fails. The value must still be the Long 42
    // afterwards: a conversion to string made for the lookup may not show in the caller's
    // variable.
    Value id = Value::of(42);
    std::vector<Value> args{id};
    request().create("TessarinStruct", args);
    EXPECT_EQ(oneWarning(), "Could not find struct or exception");
    EXPECT_EQ(id.type(), Type::Long);
    EXPECT_EQ(id.asLong(), 42);
}

TEST_F(ValuesTest, EveryMemberStartsNullAndOtherNamesReadAsNull)
{
    // The lower-case spelling is there because PHP class names ignore case.
    for (const char *className : {"TessarinStruct", "VavedStruct", "tessarinstruct"}) {
        SCOPED_TRACE(className);
        Value point = make(kPoint, className);
        // x and y are members of Point. The other three are not, and the last two are property
        // names of the serialised form, which a live object must not expose.
        for (const char *name : {"x", "y", "c", "RepositoryId", "Members"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(request().read(point, name).isNull());
        }
        // Reading a name that is no member is silent as well as null.
        EXPECT_EQ(warnings(), std::vector<std::string>{});
    }
    // An exception type is constructed in the same way as a struct, with its members null at
    // first.
    Value refused = make(kRefused);
    EXPECT_TRUE(request().read(refused, "code").isNull());
    EXPECT_TRUE(request().read(refused, "reason").isNull());
}

TEST_F(ValuesTest, MembersAreWrittenAndReadAsIndependentCopies)
{
    Value labelled = make(kLabelled);
    Value path = Value::array();
    path.append(Value::of(1));
    request().write(labelled, "path", path);
    // Changing the script's array after the write does not reach the member...
    path.append(Value::of(2));
    Value read = request().read(labelled, "path");
    ASSERT_EQ(read.type(), Type::Array);
    // The count is still 1 although the script's own array has two elements by now.
    EXPECT_EQ(read.count(), 1u);
    // ...and neither does changing what a read gave.
    read.set(Key::of(0L), Value::of("changed"));
    // A fresh read gives the 1 that was written, so the array changed above was a copy of the
    // member.
    EXPECT_EQ(request().read(labelled, "path").get(Key::of(0L)).asLong(), 1);

    // A name that is no member is kept like any other.
    request().write(labelled, "c", Value::of("extra"));
    EXPECT_EQ(request().read(labelled, "c").asString(), "extra");
    request().write(labelled, "label", Value::of("one"));
    // A second write to the same member replaces the first value.
    request().write(labelled, "label", Value::of("two"));
    EXPECT_EQ(request().read(labelled, "label").asString(), "two");
}

TEST_F(ValuesTest, OtherMethodsDoNothing)
{
    Value point = make(kPoint);
    // call() itself checks that there was no warning, so an unknown method is both silent and
    // null.
    Value result = call(point, "anything", {Value::of(1)});
    EXPECT_TRUE(result.isNull());
}

TEST_F(ValuesTest, SerialisedFormIsRepositoryIdAndMembers)
{
    struct Case {
        const char *className;
        std::string text;
    };
    // The texts follow PHP's serialize format, where s:24 is the byte length of the repository id.
    // y is never written and appears as N, and the extra name c comes after the declared members,
    // which makes the array a:3.
    std::vector<Case> cases = {
        {"TessarinStruct",
         R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
         R"(s:7:"Members";a:3:{s:1:"x";i:3;s:1:"y";N;s:1:"c";s:1:"z";}})"},
        {"VavedStruct",
         R"(O:11:"VavedStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
         R"(s:7:"Members";a:3:{s:1:"x";i:3;s:1:"y";N;s:1:"c";s:1:"z";}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.className);
        Value point = make(kPoint, c.className);
        request().write(point, "x", Value::of(3));
        request().write(point, "c", Value::of("z"));
        // The text is kept because the object is restored from it below.
        std::string text = request().serialize(point);
        EXPECT_EQ(text, c.text);
        // Again: the properties of the first time are replaced, not doubled.
        EXPECT_EQ(request().serialize(point), c.text);
        // The object itself still works afterwards.
        EXPECT_EQ(request().read(point, "x").asLong(), 3);

        Value back = request().unserialize(text);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        ASSERT_EQ(back.type(), Type::Object);
        // The class name survives the round trip, so a VavedStruct does not come back as a
        // TessarinStruct.
        EXPECT_EQ(back.className(), c.className);
        EXPECT_EQ(request().read(back, "x").asLong(), 3);
        EXPECT_TRUE(request().read(back, "y").isNull());
        EXPECT_EQ(request().read(back, "c").asString(), "z");
        // A live object shows its members alone: only the binding is left.
        EXPECT_FALSE(back.has(Key::of("RepositoryId")));
        EXPECT_FALSE(back.has(Key::of("Members")));
        // Key 0 is where the object holds its binding to the native side. It has to be there after
        // restoring, while the two serialised properties are gone.
        EXPECT_TRUE(back.has(Key::of(0L)));
        // Its own native object, not the original's.
        request().write(back, "x", Value::of(9));
        EXPECT_EQ(request().read(point, "x").asLong(), 3);
        // The first "i:3" in the text is the value of x, since the array count reads "a:3".
        // Integers carry no length prefix, so putting 9 in its place needs no other change to the
        // expected text.
        EXPECT_EQ(request().serialize(back),
                  std::string(c.text).replace(c.text.find("i:3"), 3, "i:9"));
    }
}

TEST_F(ValuesTest, RestoringBrokenSerialisedForms)
{
    // Only x is given, with the value 1. The last case relies on this to show that a member absent
    // from the text reads as null.
    const std::string members = R"(s:7:"Members";a:1:{s:1:"x";i:1;})";
    struct Case {
        const char *what;
        std::string text;
        std::string warning; // empty: restores without one
        bool membersReadable;
    };
    // An empty warning does not imply readable members. With a valid id but no usable Members
    // array, restoring is silent and the first read warns instead.
    std::vector<Case> cases = {
        {"no repository id", R"(O:14:"TessarinStruct":1:{)" + members + "}",
         zppWarning("Type mismatch"), false},
        {"repository id not a string",
         R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";i:5;)" + members + "}",
         zppWarning("Type mismatch"), false},
        {"unknown repository id",
         R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:5:"IDL:x";)" + members + "}",
         "Could not find struct or exception", false},
        {"no members",
         R"(O:14:"TessarinStruct":1:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";})", "",
         false},
        {"members not an array",
         R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
         R"(s:7:"Members";i:7;})",
         "", false},
        {"a member missing",
         R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)" +
             members + "}",
         "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value back = request().unserialize(c.text);
        // Taken once, before x is read, so that the counts further down cover the read alone.
        std::vector<std::string> got = warnings();
        if (c.warning.empty()) {
            EXPECT_EQ(got, std::vector<std::string>{});
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(matches(got[0], c.warning)) << got[0];
        }
        // Even a failed restore yields an object, not null or false, so the script meets the
        // failure when it uses a member.
        ASSERT_EQ(back.type(), Type::Object);
        Value x = request().read(back, "x");
        if (c.membersReadable) {
            EXPECT_EQ(x.asLong(), 1);
            // Point declares y but the text lacks it; the read gives null without a warning.
            EXPECT_TRUE(request().read(back, "y").isNull());
            EXPECT_EQ(warnings(), std::vector<std::string>{});
        } else {
            // Only the number is checked here, one warning for the one read of x.
            EXPECT_EQ(warnings().size(), 1u);
        }
    }
}

TEST_F(ValuesTest, SerialisingWithoutMembersWarnsAndWritesNoProperties)
{
    // The unknown id gives an object that has no members to serialise.
    Value broken = request().create("TessarinStruct", {Value::of("IDL:StructTest/Nothing:1.0")});
    EXPECT_EQ(oneWarning(), "Could not find struct or exception");
    std::string text = request().serialize(broken);
    EXPECT_TRUE(matches(oneWarning(), zppWarning("Type mismatch")));
    // The class name is still written, with a property count of 0, so the text stays well formed.
    EXPECT_EQ(text, R"(O:14:"TessarinStruct":0:{})");
    // The failed attempt must not leave a property behind on the object either.
    EXPECT_FALSE(broken.has(Key::of("RepositoryId")));
}

} // namespace
} // namespace structtest
