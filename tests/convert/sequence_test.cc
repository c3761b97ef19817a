// Sequences of long are converted a block of elements at a time: lengths
// around the block size keep every element, in order, both ways.
#include <cstdint>
#include <string>

#include "bridge_fixture.h"

namespace bridgetest {
namespace {

using tessarin::host::Key;
using Sequences = BridgeTest;

const long kLengths[] = {0, 1, 1023, 1024, 1025, 2049, 5000};

// Fails at the first element that is not int(i + offset).
void expectCounting(const Value &array, long n, long offset)
{
    ASSERT_EQ(array.type(), Type::Array);
    ASSERT_EQ(array.count(), static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        Value element = array.get(Key::of(i));
        ASSERT_EQ(element.type(), Type::Long) << "element " << i;
        ASSERT_EQ(element.asLong(), i + offset) << "element " << i;
    }
}

TEST_F(Sequences, LongElementsComeBackInOrderWhateverTheLength)
{
    Value object = echo();
    for (long n : kLengths) {
        SCOPED_TRACE("length " + std::to_string(n));
        expectCounting(call(object, "makeLongs", {Value::of(n)}), n, 0);

        // Mixed script values go out converted, and are converted in place,
        // whether they start at the first element or after a block of
        // integers.
        for (long mixedFrom : {0L, 1030L}) {
            Value argument = Value::array();
            for (long i = 0; i < n; ++i)
                argument.append(i % 3 == 0 && i >= mixedFrom ? Value::of(std::to_string(i - 7))
                                                             : Value::of(i - 7));
            expectCounting(call(object, "echoLongs", {argument}), n, -7);
            if (n > 0) {
                EXPECT_EQ(argument.get(Key::of(n - 1)).type(), Type::Long);
                EXPECT_EQ(argument.get(Key::of(0)).dump(), "int(-7)");
            }
            EXPECT_EQ(call(object, "takeLongs", {argument}).asLong(), n);
        }
    }
}

TEST_F(Sequences, AGapBeyondTheFirstBlockSendsNothing)
{
    Value object = echo();
    Value gap = Value::array();
    for (long i = 0; i < 3000; ++i)
        gap.set(Key::of(i == 2500 ? 3000 : i), Value::of(i));
    call(object, "getValue"); // marks the peer's last operation
    std::string warning = failing(object, "takeLongs", {gap});
    EXPECT_NE(warning.find("Type mismatch"), std::string::npos) << warning;
    EXPECT_EQ(call(object, "lastOperation").dump(), "string(\"getValue\")");
}

TEST_F(Sequences, NestedLongSequencesKeepTheirElements)
{
    Value object = echo();
    Value inner = Value::array();
    for (long i = 0; i < 1500; ++i)
        inner.append(Value::of(i));
    Value outer = Value::array();
    outer.append(inner);
    outer.append(Value::array());
    outer.append(inner);
    Value result = call(object, "echoLongsList", {outer});
    ASSERT_EQ(result.count(), 3u);
    expectCounting(result.get(Key::of(0)), 1500, 0);
    expectCounting(result.get(Key::of(1)), 0, 0);
    expectCounting(result.get(Key::of(2)), 1500, 0);
}

// Sequences of unsigned long, and of an alias of an alias of long, take the
// same bulk path: mixed values are converted in place, unsigned elements
// keep their bits, and no element is lost at a block boundary.
TEST_F(Sequences, ULongAndAliasedLongElementsTakeTheBulkPath)
{
    auto mixed = [] {
        Value array = Value::array();
        array.append(Value::of("12"));
        array.append(Value::boolean(true));
        array.append(Value::of(3.9));
        array.append(Value::of(-1));
        return array;
    };
    const std::string converted = "array(0 => int(12), 1 => int(1), 2 => int(3), 3 => int(-1))";
    struct Row {
        const char *operation;
        Value argument;
        std::string result;        // dump() of what comes back
        std::string argumentAfter; // dump() of the argument after the call
    } rows[] = {
        {"echoULongs", Value::array(), "array()", "array()"},
        {"echoULongs", mixed(), converted, converted},
        {"showULongs", mixed(), "string(\"12,1,3,4294967295\")", converted},
        {"echoAliasedLongs", Value::array(), "array()", "array()"},
        {"echoAliasedLongs", mixed(), converted, converted},
    };
    Value object = echo();
    for (Row &row : rows) {
        SCOPED_TRACE(std::string(row.operation) + "(" + row.argument.dump() + ")");
        EXPECT_EQ(call(object, row.operation, {row.argument}).dump(), row.result);
        EXPECT_EQ(row.argument.dump(), row.argumentAfter) << "converted in place";
    }

    // Every third element a string, across two block boundaries.
    const long n = 2500;
    auto counting = [n] {
        Value array = Value::array();
        for (long i = 0; i < n; ++i)
            array.append(i % 3 == 0 ? Value::of(std::to_string(i - 7)) : Value::of(i - 7));
        return array;
    };
    for (const char *operation : {"echoULongs", "echoAliasedLongs"}) {
        SCOPED_TRACE(std::string(operation) + " of " + std::to_string(n));
        Value argument = counting();
        expectCounting(call(object, operation, {argument}), n, -7);
        expectCounting(argument, n, -7);
    }
    // What the peer received, element by element, as unsigned values.
    std::string shown;
    for (long i = 0; i < n; ++i)
        shown += (i ? "," : "") + std::to_string(static_cast<std::uint32_t>(i - 7));
    EXPECT_EQ(call(object, "showULongs", {counting()}).asString(), shown);
}

} // namespace
} // namespace bridgetest
