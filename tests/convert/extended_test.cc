// With tessarin.ExtendedTypes on: every kind beyond the basic ones goes out
// as the parameter's type and comes back from a static-skeleton peer, and
// the values that do not fit are held back with an error.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "extended_world.h"

namespace extendedtest {
namespace {

using tessarin::host::Key;
using tessarin::host::Type;
using tessarin::host::Value;
namespace test = tessarin::test;

// Adds nothing to its base. TEST_F builds an identifier from the fixture's name, so it needs a
// plain name and cannot be given the template type directly.
class Extended : public ExtendedTest<World<false>> {};

// Keys are assigned by appending, from 0 upwards. Nested calls give the rows of multidimensional
// arrays.
Value list(std::vector<Value> elements)
{
    Value array = Value::array();
    for (Value &element : elements)
        array.append(element);
    return array;
}

// Four characters in six bytes, as the last two take two bytes each. A conversion that confuses
// bytes with characters therefore shows up. The peer prints them as U+252 and U+223, in decimal.
const std::string kGrussUtf8 = "gr\xc3\xbc\xc3\x9f";

// Results are compared as dump() text, so the script type counts too: a large unsigned number must
// come back as a string, not as a float.
struct RoundTrip {
    const char *operation;
    Value argument;
    std::string result; // dump() of what comes back
};

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
// would show. Unsigned values come back as int up to 9223372036854775807, and from
// 9223372036854775808 on as a decimal string, because the script's int is signed.
TEST_F(Extended, ScalarsAndTextGoOutAsTheParameterTypeAndComeBack)
{
    // The lowest long long is written as a subtraction because its positive counterpart does not
    // fit a long literal. A wchar can be given as text or as a code point: 0x263A comes back as
    // its three UTF-8 bytes. Fixed values come back as strings with both decimals filled in, so
    // "123.4" becomes "123.40" and 7 becomes "7.00".
    RoundTrip rows[] = {
        {"echoLongLong", Value::of(9007199254740993L), "int(9007199254740993)"},
        {"echoLongLong", Value::of(-9223372036854775807L - 1), "int(-9223372036854775808)"},
        {"echoLongLong", Value::of("-42"), "int(-42)"},
        {"echoLongLong", Value::of(3.0), "int(3)"},
        {"echoULongLong", Value::of(5), "int(5)"},
        {"echoULongLong", Value::of("9223372036854775807"), "int(9223372036854775807)"},
        {"echoULongLong", Value::of("18446744073709551615"), "string(\"18446744073709551615\")"},
        {"echoULongLong", Value::of("9223372036854775808"), "string(\"9223372036854775808\")"},
        {"showULongLong", Value::of("18446744073709551615"), "string(\"18446744073709551615\")"},
        {"echoLongDouble", Value::of(0.1), "float(0.10000000000000001)"},
        {"echoWChar", Value::of("\xc3\xbc"), "string(\"\xc3\xbc\")"},
        {"echoWChar", Value::of(0x263A), "string(\"\xe2\x98\xba\")"},
        {"echoWString", Value::of(kGrussUtf8), "string(\"" + kGrussUtf8 + "\")"},
        {"echoWString", Value::null(), "string(\"\")"},
        // Past U+FFFF: a UTF-16 surrogate pair on the wire.
        {"echoWString", Value::of("\xf0\x9f\x98\x80 \xf0\x9d\x84\x9e"),
         "string(\"\xf0\x9f\x98\x80 \xf0\x9d\x84\x9e\")"},
        {"showWString", Value::of(kGrussUtf8), "string(\"grU+252U+223\")"},
        // The bound counts characters, not bytes: three two-byte characters.
        {"echoWShort3", Value::of("\xc3\xa4\xc3\xb6\xc3\xbc"),
         "string(\"\xc3\xa4\xc3\xb6\xc3\xbc\")"},
        {"echoFixed", Value::of("123.4"), "string(\"123.40\")"},
        {"echoFixed", Value::of("-0.05"), "string(\"-0.05\")"},
        {"echoFixed", Value::of(7), "string(\"7.00\")"},
        {"echoFixed", Value::of(2.5), "string(\"2.50\")"},
        {"echoLongLongs", list({Value::of(1L << 40), Value::of(-1)}),
         "array(0 => int(1099511627776), 1 => int(-1))"},
        {"echoULongLongs", list({Value::of(1), Value::of("18446744073709551615")}),
         "array(0 => int(1), 1 => string(\"18446744073709551615\"))"},
        // Value boxes: the boxed value, or null for a null box. The first
        // box of a type is read before its factory is known.
        {"countTo", Value::of(2), "array(0 => int(1), 1 => int(2))"},
        {"countTo", Value::of(0), "NULL"},
        {"echoBoxedString", Value::of("boxed"), "string(\"boxed\")"},
        {"echoBoxedString", Value::null(), "NULL"},
        {"showBoxedString", Value::of("inside"), "string(\"inside\")"},
        {"showBoxedString", Value::null(), "string(\"null\")"},
        {"echoBoxedLongs", list({Value::of(1L << 33)}), "array(0 => int(8589934592))"},
    };
    Value object = peer();
    for (RoundTrip &row : rows) {
        SCOPED_TRACE(std::string(row.operation) + "(" + row.argument.dump() + ")");
        Value result = request().callMethod(object, row.operation, {row.argument});
        // Collected after each row, so a warning is reported under the row that caused it.
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        EXPECT_EQ(result.dump(), row.result);
    }
}

// Many rows lie one step past a limit: 9223372036854775808 for long long, 18446744073709551616 for
// unsigned long long and 0x110000 for a code point, whose highest value is 0x10FFFF. Unlike the
// basic integer kinds in conversion_test.cc, these do not wrap.
TEST_F(Extended, ValuesThatDoNotFitAreHeldBackWithAnError)
{
    // fixed<5,2> has five digits, two of them decimals, leaving three before the point: 1234.5
    // needs four there, and 1.234 has one decimal too many. The bytes c0 80 are an overlong form
    // of U+0000, which UTF-8 forbids. 0x1F600 is a valid code point, so it passes the range check
    // and fails later, with a system exception.
    struct Row {
        const char *operation;
        Value argument;
        std::string warning; // a regular expression
    } rows[] = {
        {"echoLongLong", Value::of("9223372036854775808"), "Value out of range for long long"},
        {"echoLongLong", Value::of(1e19), "Value out of range for long long"},
        {"echoULongLong", Value::of(-1), "Value out of range for unsigned long long"},
        {"echoULongLong", Value::of("-5"), "Value out of range for unsigned long long"},
        {"echoULongLong", Value::of("18446744073709551616"),
         "Value out of range for unsigned long long"},
        {"echoWChar", Value::of(0x110000), "Value out of range for wchar"},
        {"echoWString", Value::of("\xff"), "Invalid UTF-8 text"},
        {"echoWString", Value::of("\xc0\x80"), "Invalid UTF-8 text"},
        // One UTF-16 unit: no room beyond U+FFFF.
        {"echoWChar", Value::of(0x1F600),
         "CORBA::SystemException: BAD_PARAM \\(minor BAD_PARAM_WCharOutOfRange.*"},
        {"echoWShort3", Value::of("abcd"), "CORBA::SystemException: BAD_PARAM .*"},
        {"echoFixed", Value::of("1234.5"), "Value does not fit fixed<5,2>: 1234.5"},
        {"echoFixed", Value::of("1.234"), "Value does not fit fixed<5,2>: 1.234"},
        {"echoFixed", Value::of("abc"), "Value does not fit fixed<5,2>: abc"},
        {"echoTriple", list({Value::of(1), Value::of(2)}), "An array of 3 elements is expected"},
        {"echoTriple", Value::of(1),
         R"(\[convert/extended\.cc:\d+\] ZPP Exception: "Type mismatch")"},
    };
    Value object = peer();
    for (Row &row : rows) {
        SCOPED_TRACE(std::string(row.operation) + "(" + row.argument.dump() + ")");
        Value result = request().callMethod(object, row.operation, {row.argument});
        std::vector<std::string> got = warnings();
        ASSERT_EQ(got.size(), 1u);
        // The rows are patterns, so literal parentheses in them are escaped, as in the row for the
        // wide character.
        EXPECT_TRUE(std::regex_match(got[0], std::regex(row.warning))) << got[0];
        EXPECT_TRUE(result.isNull());
    }
}

// Unlike a sequence, an array has a fixed length, and a list that is longer or shorter is not
// padded or cut.
TEST_F(Extended, ArraysAreListsOfTheirLengthNestedPerDimension)
{
    Value object = peer();
    EXPECT_EQ(
        call(object, "echoTriple", {list({Value::of(1), Value::of("2"), Value::of(3)})}).dump(),
        "array(0 => int(1), 1 => int(2), 2 => int(3))");
    // Two rows of three, one nested list for each dimension.
    Value grid = list({list({Value::of(1), Value::of(2), Value::of(3)}),
                       list({Value::of(4), Value::of(5), Value::of(6)})});
    // The input's own dump serves as the expected text because its elements are already integers.
    // For the triple above it would not do, as "2" comes back as int(2).
    EXPECT_EQ(call(object, "echoGrid", {grid}).dump(), grid.dump());
    // A row of the wrong length is refused however deep it is.
    Value ragged = list({list({Value::of(1), Value::of(2), Value::of(3)}), list({Value::of(4)})});
    // The outer list has the right two rows and only the second row is short, so the check must
    // reach the inner dimension. It gives a single warning for the whole argument.
    request().callMethod(object, "echoGrid", {ragged});
    EXPECT_EQ(warnings(), std::vector<std::string>{"An array of 3 elements is expected"});
}

// A union is filled either by discriminator and value in the constructor or by writing a member by
// name. Both ways must survive the trip with the same pair.
TEST_F(Extended, UnionsCarryTheirDiscriminatorAndActiveMember)
{
    Value object = peer();
    struct Row {
        const char *operation;
        const char *id;
        std::vector<Value> made; // constructor arguments after the id
        // Writing a member also picks its discriminator: "text" yields 2, and the default member
        // "other" yields blue.
        const char *member;      // set after construction when not null
        Value memberValue;
        // Enum discriminators appear as their names, so blue is expected even where the
        // constructor was given 2.
        std::string back; // "_d,_v" of the echo
    } rows[] = {
        {"echoChoice",
         "IDL:Extended/Choice:1.0",
         {Value::of(1), Value::of(41)},
         nullptr,
         {},
         "int(1),int(41)"},
        {"echoChoice",
         "IDL:Extended/Choice:1.0",
         {},
         "text",
         Value::of("hi"),
         "int(2),string(\"hi\")"},
        // Label 3 selects the same member as 2 and is kept.
        {"echoChoice",
         "IDL:Extended/Choice:1.0",
         {Value::of(3), Value::of("three")},
         nullptr,
         {},
         "int(3),string(\"three\")"},
        // A discriminator that no label names and no default: no member.
        {"echoChoice", "IDL:Extended/Choice:1.0", {Value::of(9)}, nullptr, {}, "int(9),NULL"},
        {"echoByColor",
         "IDL:Extended/ByColor:1.0",
         {Value::of("green"), Value::of("g!")},
         nullptr,
         {},
         "string(\"green\"),string(\"g!\")"},
        // The default branch, chosen by member name and by discriminator.
        {"echoByColor",
         "IDL:Extended/ByColor:1.0",
         {},
         "other",
         Value::of(2.5),
         "string(\"blue\"),float(2.5)"},
        {"echoByColor",
         "IDL:Extended/ByColor:1.0",
         {Value::of(2), Value::of(1.5)},
         nullptr,
         {},
         "string(\"blue\"),float(1.5)"},
        {"echoByBool",
         "IDL:Extended/ByBool:1.0",
         {Value::boolean(true), Value::of(4)},
         nullptr,
         {},
         "bool(true),int(4)"},
        {"echoByBool",
         "IDL:Extended/ByBool:1.0",
         {Value::boolean(false)},
         nullptr,
         {},
         "bool(false),NULL"},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(std::string(row.operation) + " " + row.id);
        std::vector<Value> args{Value::of(row.id)};
        // The repository id comes first, then the discriminator and the value, where the row has
        // them.
        args.insert(args.end(), row.made.begin(), row.made.end());
        Value u = make("TessarinUnion", args);
        if (row.member)
            request().write(u, row.member, row.memberValue);
        Value back = call(object, row.operation, {u});
        // Ends the test if the call failed and gave null, as the checks below need a union object.
        ASSERT_EQ(back.type(), Type::Object);
        EXPECT_EQ(back.className(), "TessarinUnion");
        EXPECT_EQ(unionText(back), row.back);
    }
    // Read by member name: the active member's value, any other is null.
    Value u =
        make("TessarinUnion", {Value::of("IDL:Extended/Choice:1.0"), Value::of(1), Value::of(5)});
    // Discriminator 1 selects number, so the 5 given to the constructor is read under that name.
    EXPECT_EQ(request().read(u, "number").dump(), "int(5)");
    // This read must be silent as well: the next check expects the failed write's warning and no
    // other.
    EXPECT_TRUE(request().read(u, "text").isNull());
    request().write(u, "nonsense", Value::of(1));
    EXPECT_EQ(warnings(), std::vector<std::string>{"The union has no member nonsense"});
    // A struct's id is known to the repository but has the wrong kind, which is told apart from an
    // unknown id.
    request().create("TessarinUnion", {Value::of("IDL:Extended/Point:1.0")});
    EXPECT_EQ(warnings(), std::vector<std::string>{"Not a union type"});
}

// An any needs a type that a plain script value does not state. The first rows pin down which type
// is inferred, the later ones how TessarinAny overrides it.
TEST_F(Extended, AnysHoldTheValueOfTheirOwnType)
{
    Value object = peer();
    Value point = make("TessarinStruct", {Value::of("IDL:Extended/Point:1.0")});
    request().write(point, "x", Value::of(3));
    request().write(point, "y", Value::of(4));
    Value choice =
        make("TessarinUnion", {Value::of("IDL:Extended/Choice:1.0"), Value::of(1), Value::of(8)});
    // The peer prints a type number, then the content after a colon. So 5 gives "3:5", but 1L <<
    // 40, too large for 32 bits, gives "23:1099511627776", and 5 wrapped as long long gives
    // "23:5". A list of integers has one element type and prints "19:1,2"; a mixed list carries a
    // type with each element, "19:[3:1 18:a]".
    struct Row {
        Value argument;
        std::string shown; // what the peer saw
    } rows[] = {
        // The documented inference for plain values.
        {Value::of(5), "3:5"},
        {Value::of(1L << 40), "23:1099511627776"},
        {Value::of(2.5), "7:2.5"},
        {Value::boolean(true), "8:true"},
        {Value::of("text"), "18:text"},
        {Value::null(), "0"},
        {point, "15:IDL:Extended/Point:1.0:3,4"},
        {choice, "16:IDL:Extended/Choice:1.0"},
        {list({Value::of(1), Value::of(2)}), "19:1,2"},
        {list({Value::of(1), Value::of("a")}), "19:[3:1 18:a]"},
        // The typed wrapper, by basic type name and by repository id.
        {make("TessarinAny", {Value::of(5), Value::of("long long")}), "23:5"},
        {make("TessarinAny", {Value::of(7), Value::of("short")}), "2"},
        {make("TessarinAny", {Value::of("green"), Value::of("IDL:Extended/Color:1.0")}),
         "17:IDL:Extended/Color:1.0"},
        {make("TessarinAny", {make("TessarinAny", {Value::of(7)}), Value::of("any")}), "11:(3:7)"},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.argument.dump());
        // The peer's answer is itself a string, so its dump adds the string("...") around the
        // expected text.
        EXPECT_EQ(call(object, "showAny", {row.argument}).dump(), "string(\"" + row.shown + "\")");
    }
    // Coming in, an any is its content, converted by its own TypeCode.
    struct Made {
        // Passed to makeAny to choose which content the peer puts into the any.
        const char *what;
        std::string value;
    } made[] = {
        {"long", "int(5)"},
        {"longlong", "int(1099511627776)"},
        {"color", "string(\"green\")"},
        {"nested", "int(7)"},
        {"surrogates", "string(\"\xf0\x9f\x98\x80!\")"},
        {"nothing", "NULL"},
    };
    for (Made &m : made) {
        SCOPED_TRACE(m.what);
        EXPECT_EQ(call(object, "makeAny", {Value::of(m.what)}).dump(), m.value);
    }
    // Checked apart from the table because a struct arrives as an object, whose members are read
    // one by one.
    Value p = call(object, "makeAny", {Value::of("point")});
    EXPECT_EQ(p.className(), "TessarinStruct");
    EXPECT_EQ(request().read(p, "y").dump(), "int(2)");
    // An echo keeps the wrapper's type: the peer sees long long again.
    Value typed = make("TessarinAny", {Value::of(6), Value::of("long long")});
    EXPECT_EQ(call(object, "echoAny", {typed}).dump(), "int(6)");
    // The type name is resolved when the wrapper is made, so the warning comes without any call to
    // the peer.
    request().create("TessarinAny", {Value::of(1), Value::of("no such type")});
    EXPECT_EQ(warnings(), std::vector<std::string>{"Unknown type name no such type"});
}

// These arrays are keyed by member name, not numbered like a sequence, and a null in place of an
// array stands for a null value.
TEST_F(Extended, ValueTypesAreArraysOfTheirStateMembers)
{
    Value object = peer();
    Value node = Value::array();
    node.set(Key::of("id"), Value::of(1));
    node.set(Key::of("name"), Value::of("a"));
    Value pair = Value::array();
    pair.set(Key::of("first"), node);
    // A member may itself be a null value. The peer shows it as "null", and the echo brings it
    // back as NULL.
    pair.set(Key::of("second"), Value::null());
    EXPECT_EQ(call(object, "showPair", {pair}).dump(), "string(\"1:a,null\")");
    EXPECT_EQ(
        call(object, "echoPair", {pair}).dump(),
        "array(\"first\" => array(\"id\" => int(1), \"name\" => string(\"a\")), \"second\" => "
        "NULL)");
    EXPECT_TRUE(call(object, "echoPair", {Value::null()}).isNull());
    // A derived value: the base's members first; a member not given is sent
    // as null converts to.
    Value labelled = Value::array();
    // The label is set before the id and the name is left out. The echo must follow the declared
    // order all the same, id, name, label, with the missing string as "".
    labelled.set(Key::of("label"), Value::of(kGrussUtf8));
    labelled.set(Key::of("id"), Value::of(5));
    EXPECT_EQ(call(object, "echoLabelled", {labelled}).dump(),
              "array(\"id\" => int(5), \"name\" => string(\"\"), \"label\" => string(\"" +
                  kGrussUtf8 + "\"))");
    // A number is no value type. Only the number of warnings is fixed here, not the wording.
    request().callMethod(object, "echoLabelled", {Value::of(3)});
    EXPECT_EQ(warnings().size(), 1u);
}

// The same kinds are followed through other routes: struct members, sequence elements, parameters
// that the call changes, and attributes.
TEST_F(Extended, StructMembersOutValuesAndAttributes)
{
    Value object = peer();
    // The struct is obtained from the peer inside an any, so its members have already passed the
    // incoming conversion before they are sent out again.
    Value sample = call(object, "makeAny", {Value::of("sample")});
    ASSERT_EQ(sample.className(), "TessarinStruct");
    // Applied twice, to the struct as received and to its echo, so both must agree member by
    // member.
    struct Member {
        const char *name;
        std::string value;
    } members[] = {
        {"id", "int(1234567890123)"},
        {"big", "string(\"18446744073709551615\")"},
        {"label", "string(\"" + kGrussUtf8 + "\")"},
        {"t", "array(0 => int(1), 1 => int(2), 2 => int(3))"},
        {"extra", "int(9)"},
        {"price", "string(\"12.50\")"},
    };
    for (Member &m : members)
        EXPECT_EQ(request().read(sample, m.name).dump(), m.value) << m.name;
    // The union member is an object, so it is compared through unionText and not in the table.
    Value c = request().read(sample, "c");
    EXPECT_EQ(unionText(c), "int(2),string(\"two\")");
    // The struct goes back whole, in a sequence too.
    Value echoed = call(object, "echoSamples", {list({sample})});
    Value first = echoed.get(Key::of(0));
    for (Member &m : members)
        EXPECT_EQ(request().read(first, m.name).dump(), m.value) << m.name;

    Value a = Value::null(), b = Value::null(), d = Value::null();
    Value choice =
        make("TessarinUnion", {Value::of("IDL:Extended/Choice:1.0"), Value::of(1), Value::of(10)});
    // The results are read from this vector by position. The null entries are filled by the call,
    // while the union goes in with 10 and comes back with 11.
    std::vector<Value> args{Value::of(21), a, b, choice, d};
    request().callMethod(object, "outs", args);
    // Checked before the results, since after a failed call the entries would mislead.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(args[1].dump(), "int(42)");
    EXPECT_EQ(args[2].dump(), "string(\"\xc3\xa9t\xc3\xa9\")");
    EXPECT_EQ(unionText(args[3]), "int(1),int(11)");
    EXPECT_EQ(request().read(args[4], "id").dump(), "int(1234567890123)");

    // 1L << 50 is 1125899906842624, far above 32 bits, so a truncated attribute would be noticed
    // on reading it back.
    request().write(object, "stamp", Value::of(1L << 50));
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(request().read(object, "stamp").dump(), "int(1125899906842624)");
    request().write(object, "payload", list({Value::of("x"), Value::of("y")}));
    EXPECT_EQ(request().read(object, "payload").dump(),
              "array(0 => string(\"x\"), 1 => string(\"y\"))");
    // Covers everything since the previous check: the read of stamp and both uses of payload.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

} // namespace
} // namespace extendedtest
