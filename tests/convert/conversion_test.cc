// Every row of the two conversion tables, through a real peer: a script value
// goes out as the parameter's type and comes back as the result's.
#include <regex>
#include <string>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

using tessarin::host::Key;
using Conversion = BridgeTest;

// Appending numbers the elements 0, 1, 2 and so on, which is the key layout that sequence
// parameters need. Nested calls build sequences of sequences.
Value list(std::vector<Value> elements)
{
    Value array = Value::array();
    for (Value &element : elements)
        array.append(element);
    return array;
}

// One call with one argument. The strings are compared with dump(), so they fix the type as well
// as the value: int(1) and bool(true) differ.
struct RoundTrip {
    const char *operation;
    Value argument;
    std::string result;        // dump() of what comes back
    std::string argumentAfter; // dump() of the argument after the call ("" : not checked)
};

// Besides the result, some rows check what the call leaves in the caller's argument, because
// conversion may change the type of the value passed.
TEST_F(Conversion, ValuesGoOutAsTheParameterTypeAndComeBack)
{
    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold just "a".
    const std::string nul("a\0b", 3);
    // Integers out of range wrap instead of failing: 70000 as a short is 70000 - 65536 = 4464, and
    // 321 as a char is 321 - 256 = 65. An unsigned long of -1 comes back as -1, yet showULong has
    // the peer print 4294967295, so the bits arrive intact. The show operations tell a sending
    // error from one that the way back would cancel out. Plain octet sequences come back as a
    // string, aliased ones as an array.
    RoundTrip rows[] = {
        {"echoShort", Value::of(70000), "int(4464)", "int(70000)"},
        {"echoShort", Value::of(-5), "int(-5)", ""},
        {"echoLong", Value::of("12"), "int(12)", "int(12)"},
        {"echoLong", Value::null(), "int(0)", "int(0)"},
        {"echoUShort", Value::of(-1), "int(65535)", ""},
        {"echoUShort", Value::of(65535), "int(65535)", ""},
        {"echoULong", Value::of(-1), "int(-1)", ""},
        {"echoFloat", Value::of(0.5), "float(0.5)", ""},
        {"echoFloat", Value::of(0.1), "float(0.10000000149011612)", ""},
        {"echoDouble", Value::of(0.1), "float(0.10000000000000001)", ""},
        {"echoDouble", Value::of("2.5"), "float(2.5)", "float(2.5)"},
        {"echoBoolean", Value::of(5), "bool(true)", "bool(true)"},
        {"echoBoolean", Value::of(""), "bool(false)", ""},
        {"echoBoolean", Value::null(), "bool(false)", ""},
        {"echoChar", Value::of("AB"), "int(65)", "string(\"AB\")"},
        {"echoChar", Value::of(""), "int(0)", ""},
        {"echoChar", Value::of(66), "int(66)", ""},
        {"echoChar", Value::of(321), "int(65)", ""},
        {"echoChar", Value::of(127), "int(127)", ""},
        {"echoOctet", Value::of("7"), "int(7)", "int(7)"},
        {"echoOctet", Value::of("A"), "int(0)", ""},
        {"echoOctet", Value::of(255), "int(255)", ""},
        {"echoOctet", Value::of(256), "int(0)", ""},
        {"echoColor", Value::of("green"), "string(\"green\")", "string(\"green\")"},
        {"echoColor", Value::of(1), "string(\"green\")", ""},
        {"echoColor", Value::of(2), "string(\"blue\")", ""},
        {"echoString", Value::null(), "string(\"\")", ""},
        {"echoString", Value::of(5), "string(\"5\")", "string(\"5\")"},
        {"echoShort3", Value::of("abc"), "string(\"abc\")", ""},
        {"echoOctets", Value::of(nul), "string(\"" + nul + "\")", ""},
        {"echoOctets", Value::of(""), "string(\"\")", ""},
        {"echoOctets", list({Value::of(1), Value::of(2), Value::of(3)}), "string(\"\x01\x02\x03\")",
         ""},
        {"echoOctets", Value::array(), "string(\"\")", ""},
        {"echoAliasOctets", list({Value::of(1), Value::of(255)}),
         "array(0 => int(1), 1 => int(255))", ""},
        {"echoLongs", Value::array(), "array()", ""},
        {"echoLongs", list({Value::of(1), Value::of("2"), Value::of(3.7)}),
         "array(0 => int(1), 1 => int(2), 2 => int(3))", ""},
        {"echoStrings", list({Value::of("a"), Value::of("b"), Value::of("c")}),
         "array(0 => string(\"a\"), 1 => string(\"b\"), 2 => string(\"c\"))", ""},
        {"echoChars", list({Value::of(65), Value::of("B")}), "array(0 => int(65), 1 => int(66))",
         ""},
        {"echoColors", list({Value::of("red"), Value::of(2)}),
         "array(0 => string(\"red\"), 1 => string(\"blue\"))", ""},
        {"echoLongsList", list({list({Value::of(1)}), list({Value::of(2), Value::of(3)})}),
         "array(0 => array(0 => int(1)), 1 => array(0 => int(2), 1 => int(3)))", ""},
        {"echoTwoLongs", list({Value::of(1), Value::of(2)}), "array(0 => int(1), 1 => int(2))", ""},
        {"echoAlias", Value::of(5), "int(5)", ""},
        {"showULong", Value::of(-1), "string(\"4294967295\")", ""},
        {"showFloat", Value::of(0.1), "string(\"0.100000001\")", ""},
        {"showChar", Value::of("AB"), "string(\"65\")", ""},
        {"showOctets", Value::of(nul), "string(\"97,0,98\")", ""},
        {"showOctets", list({Value::of(1), Value::of(2), Value::of(3)}), "string(\"1,2,3\")", ""},
    };
    Value object = echo();
    for (RoundTrip &row : rows) {
        SCOPED_TRACE(std::string(row.operation) + "(" + row.argument.dump() + ")");
        // A named vector, so that the argument can be inspected after the call.
        std::vector<Value> args{row.argument};
        Value result = request().callMethod(object, row.operation, args);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        EXPECT_EQ(result.dump(), row.result);
        // Conversion in place changes the type, not the range: "12" sent as a long is left as
        // int(12), but 70000 sent as a short stays int(70000). "AB" sent as a char stays a string.
        if (!row.argumentAfter.empty()) {
            EXPECT_EQ(args[0].dump(), row.argumentAfter) << "converted in place";
        }
    }
}

// Values are refused at two points: the converter reports a type mismatch, while length limits and
// embedded zero bytes surface as BAD_PARAM system exceptions.
TEST_F(Conversion, ValuesThatDoNotConvertAreOneWarningAndSendNothing)
{
    const std::string mismatch = R"(\[convert/tocorba\.cc:\d+\] ZPP Exception: "Type mismatch")";
    // Two elements under keys 0 and 2. The count alone looks like a list, but key 1 is missing, so
    // the array must be refused.
    Value gap = Value::array();
    gap.set(Key::of(0), Value::of(1));
    gap.set(Key::of(2), Value::of(3));
    // A string key makes even a single element unfit for a sequence.
    Value keyed = Value::array();
    keyed.set(Key::of("a"), Value::of(1));
    // The enum rows sit just outside the range: 2 is blue in the table above, so 3 is one too many
    // and -1 one too few. The bounded types get one element more than they hold: four characters
    // for three, three longs for two.
    struct Row {
        const char *operation;
        Value argument;
        std::string warning; // a regular expression
    } rows[] = {
        {"echoLongs", Value::of(5), mismatch},
        {"echoChars", Value::of("ab"), mismatch},
        {"echoAliasOctets", Value::of("ab"), mismatch},
        {"echoLongs", gap, mismatch},
        {"echoLongs", keyed, mismatch},
        {"echoColor", Value::of("purple"), mismatch},
        {"echoColor", Value::of(3), mismatch},
        {"echoColor", Value::of(-1), mismatch},
        {"echoShort3", Value::of("abcd"), "CORBA::SystemException: BAD_PARAM .*"},
        {"echoString", Value::of(std::string("a\0b", 3)), "CORBA::SystemException: BAD_PARAM .*"},
        {"echoTwoLongs", list({Value::of(1), Value::of(2), Value::of(3)}),
         "CORBA::SystemException: BAD_PARAM .*"},
    };
    Value object = echo();
    call(object, "getValue"); // marks the peer's last operation
    for (Row &row : rows) {
        SCOPED_TRACE(std::string(row.operation) + "(" + row.argument.dump() + ")");
        Value result = request().callMethod(object, row.operation, {row.argument});
        std::vector<std::string> got = warnings();
        // Guards got[0] below; a failure here ends the test, not just the row.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(std::regex_match(got[0], std::regex(row.warning))) << got[0];
        EXPECT_TRUE(result.isNull());
    }
    // Any row that reached the peer would have replaced the recorded name, so no other operation
    // may be called between the marking call and this one.
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"getValue\")");
}

// Here the parameter's type decides, not the value: even 1 for a long long is refused. With
// tessarin.ExtendedTypes on, extended_test.cc expects such kinds to convert.
TEST_F(Conversion, KindsNotConvertedToCorbaFailBeforeSending)
{
    struct Row {
        const char *operation;
        Value argument;
        // The number that the warning prints in parentheses for the parameter's type.
        int kind;
    } rows[] = {
        {"takeLongLong", Value::of(1), 23},     {"takeWString", Value::of("w"), 27},
        {"takeAny", Value::of(1), 11},          {"takeChoice", Value::of(1), 16},
        {"takeTriple", Value::array(), 20},     {"takeULongLong", Value::of(1), 24},
        {"takeLongDouble", Value::of(1.0), 25}, {"takeWChar", Value::of("w"), 26},
        {"takeFixed", Value::of(1), 28},
    };
    Value object = echo();
    call(object, "getValue"); // marks the peer's last operation
    for (Row &row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(failing(object, row.operation, {row.argument}),
                  "Conversion to this CORBA data type (" + std::to_string(row.kind) +
                      ") is not yet supported");
    }
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"getValue\")");
}

// The opposite direction is lenient: the call succeeds, the value is null, and the notice goes to
// standard error instead of the script's warnings.
TEST_F(Conversion, KindsNotConvertedFromCorbaAreNullAndALine)
{
    // Used three times for the nested list, whose inner sequences hold 2, 0 and 1 elements: one
    // line for each unconverted element, none for the empty sequence.
    const std::string longLongLine =
        "Conversion from this CORBA data type (23) is not yet supported\n";
    struct Row {
        const char *operation;
        std::string result;
        // The complete standard error output of the call, line ends included.
        std::string lines;
    } rows[] = {
        {"giveLongLong", "NULL",
         "Conversion from this CORBA data type (23) is not yet supported\n"},
        {"giveAny", "NULL", "Conversion from this CORBA data type (11) is not yet supported\n"},
        {"giveTriple", "NULL", "Conversion from this CORBA data type (20) is not yet supported\n"},
        {"giveChoice", "NULL", "Conversion from this CORBA data type (16) is not yet supported\n"},
        {"giveWString", "NULL", "Conversion from this CORBA data type (27) is not yet supported\n"},
        {"giveULongLong", "NULL",
         "Conversion from this CORBA data type (24) is not yet supported\n"},
        {"giveLongDouble", "NULL",
         "Conversion from this CORBA data type (25) is not yet supported\n"},
        {"giveWChar", "NULL", "Conversion from this CORBA data type (26) is not yet supported\n"},
        {"giveFixed", "NULL", "Conversion from this CORBA data type (28) is not yet supported\n"},
        // Each unconverted element is read past, so the next count is read
        // from the right place.
        {"giveLongLongsList",
         "array(0 => array(0 => NULL, 1 => NULL), 1 => array(), 2 => array(0 => NULL))",
         longLongLine + longLongLine + longLongLine},
    };
    Value object = echo();
    for (Row &row : rows) {
        SCOPED_TRACE(row.operation);
        // Capture surrounds the call alone, since the text is compared exactly and any other
        // output would break the match. Each start needs its matching Get before the next row,
        // because googletest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        Value result = request().callMethod(object, row.operation, {});
        std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        EXPECT_EQ(result.dump(), row.result);
        EXPECT_EQ(lines, row.lines);
    }
}

// Sizes far beyond a small message, in both directions.
TEST_F(Conversion, LargeValues)
{
    Value object = echo();
    // 1 << 20 is 1048576 bytes, the length the peer reports below.
    std::string big(1 << 20, '\0');
    // Since 7 is odd, i * 7 cut to a byte runs through all 256 values before repeating, so zero
    // bytes and bytes above 127 occur throughout. Index 37, for example, gives 259 - 256 = 3.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    EXPECT_EQ(call(object, "echoOctets", {Value::of(big)}).asString(), big);
    EXPECT_EQ(call(object, "takeOctets", {Value::of(big)}).dump(), "int(1048576)");
    Value longs = call(object, "makeLongs", {Value::of(100000)});
    ASSERT_EQ(longs.count(), 100000u);
    // Each element is expected to equal its index, so the last one shows that nothing was dropped
    // or shifted on the way.
    EXPECT_EQ(longs.get(Key::of(99999)).dump(), "int(99999)");
    // Sends back the array that the incoming conversion built, which shows that such a result is
    // itself a valid sequence argument.
    EXPECT_EQ(call(object, "takeLongs", {longs}).dump(), "int(100000)");
}

} // namespace
} // namespace bridgetest
