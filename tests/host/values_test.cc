// Values: the engine's in-place conversions, reference counts and copies.
#include "fixture.h"

#include <cmath>
#include <limits>

namespace {

using ValueTest = HostTest;

// Turns the short notation of the case table into a value. Whole words are matched first; the rest
// is a two-character prefix and a payload, so "i:-7" is an integer and "s:" the empty string.
Value make(const std::string &kind)
{
    if (kind == "null")
        return Value::null();
    if (kind == "true")
        return Value::boolean(true);
    if (kind == "false")
        return Value::boolean(false);
    if (kind == "[]")
        return Value::array();
    if (kind == "[1]") {
        Value a = Value::array();
        a.append(Value::of(1));
        return a;
    }
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (kind.rfind("d:", 0) == 0)
        return Value::of(std::stod(kind.substr(2)));
    if (kind.rfind("i:", 0) == 0)
        return Value::of(std::stol(kind.substr(2)));
    return Value::of(kind.substr(2)); // "s:text"
}

// An input in the notation of make, and the dump expected after each of the four conversions.
struct ConversionCase {
    const char *input;
    const char *asLong;
    const char *asDouble;
    const char *asBool;
    const char *asString;
};

TEST_F(ValueTest, ConversionsFollowTheEngineRules)
{
    // Some rows differ between columns on purpose of the rule: "-5e2" is -5 as an integer, which
    // stops at the e, but -500 as a double. "0.0" is true, since only "" and "0" are false
    // strings. 1e300 does not fit an integer and gives 0.
    const ConversionCase cases[] = {
        {"null", "int(0)", "float(0)", "bool(false)", "string(\"\")"},
        {"true", "int(1)", "float(1)", "bool(true)", "string(\"1\")"},
        {"false", "int(0)", "float(0)", "bool(false)", "string(\"\")"},
        {"i:-7", "int(-7)", "float(-7)", "bool(true)", "string(\"-7\")"},
        {"i:0", "int(0)", "float(0)", "bool(false)", "string(\"0\")"},
        {"d:2.9", "int(2)", "float(2.8999999999999999)", "bool(true)", "string(\"2.9\")"},
        {"d:-2.9", "int(-2)", "float(-2.8999999999999999)", "bool(true)", "string(\"-2.9\")"},
        {"d:0.5", "int(0)", "float(0.5)", "bool(true)", "string(\"0.5\")"},
        // Strings keep 14 significant digits, as the old engine's precision.
        {"d:1234567.891", "int(1234567)", "float(1234567.8910000001)", "bool(true)",
         "string(\"1234567.891\")"},
        {"d:1e300", "int(0)", "float(1.0000000000000001E+300)", "bool(true)", "string(\"1E+300\")"},
        {"s:42", "int(42)", "float(42)", "bool(true)", "string(\"42\")"},
        {"s: 12abc", "int(12)", "float(12)", "bool(true)", "string(\" 12abc\")"},
        {"s:3.75xyz", "int(3)", "float(3.75)", "bool(true)", "string(\"3.75xyz\")"},
        {"s:abc", "int(0)", "float(0)", "bool(true)", "string(\"abc\")"},
        {"s:", "int(0)", "float(0)", "bool(false)", "string(\"\")"},
        {"s:0", "int(0)", "float(0)", "bool(false)", "string(\"0\")"},
        {"s:0.0", "int(0)", "float(0)", "bool(true)", "string(\"0.0\")"},
        {"s:-5e2", "int(-5)", "float(-500)", "bool(true)", "string(\"-5e2\")"},
        {"[]", "int(0)", "float(0)", "bool(false)", "string(\"Array\")"},
        {"[1]", "int(1)", "float(1)", "bool(true)", "string(\"Array\")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        Value v = make(c.input);
        // Conversions change the value in place, so each starts from its own copy. Chained on one
        // value, 2.9 would become 2 before the double conversion saw it.
        Value l = v.copy(), d = v.copy(), b = v.copy(), s = v.copy();
        e::convert_to_long(l.raw());
        e::convert_to_double(d.raw());
        e::convert_to_boolean(b.raw());
        e::_convert_to_string(s.raw());
        EXPECT_EQ(l.dump(), c.asLong);
        EXPECT_EQ(d.dump(), c.asDouble);
        EXPECT_EQ(b.dump(), c.asBool);
        EXPECT_EQ(s.dump(), c.asString);
    }
}

TEST_F(ValueTest, NonFiniteDoublesBecomeZeroIntegers)
{
    // The last two are finite, but lie outside the range of a signed 64-bit integer, about 9.22e18
    // either way. They must give 0 too, not a wrapped or clamped number.
    for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), -1e19, 1e19}) {
        SCOPED_TRACE(d);
        Value v = Value::of(d);
        e::convert_to_long(v.raw());
        EXPECT_EQ(v.asLong(), 0);
    }
}

// The truth of an object depends on whether it has properties: none gives false, one gives true.
TEST_F(ValueTest, ObjectsConvertByTheirProperties)
{
    host->defineClass("Thing", {});
    Value empty = Value::object("Thing");
    Value full = Value::object("Thing");
    full.set(Key::of("a"), Value::of(1));
    Value s = empty.copy(), b0 = empty.copy(), b1 = full.copy();
    e::_convert_to_string(s.raw());
    e::convert_to_boolean(b0.raw());
    e::convert_to_boolean(b1.raw());
    EXPECT_EQ(s.asString(), "Object");
    EXPECT_FALSE(b0.asBool());
    EXPECT_TRUE(b1.asBool());
}

TEST_F(ValueTest, ReferenceCountsFollowHoldersAndTables)
{
    Value v = Value::of("shared");
    EXPECT_EQ(v.refcount(), 1);
    {
        // Copying a Value adds a holder of the same record; it does not copy the content.
        Value other = v;
        EXPECT_EQ(v.refcount(), 2);
        Value array = Value::array();
        array.append(v);
        // The three holders are v, other and the array's table.
        EXPECT_EQ(v.refcount(), 3);
        array.remove(Key::of(0L));
        // Removing the element drops the table's reference only; v and other remain until the
        // block ends.
        EXPECT_EQ(v.refcount(), 2);
    }
    EXPECT_EQ(v.refcount(), 1);

    // Dropping to one reference clears the is-reference flag.
    Value w = v;
    v.setRef(true);
    // Gives up w's hold, which takes the count from 2 to 1 and is what triggers the clearing.
    w = Value();
    EXPECT_EQ(v.refcount(), 1);
    EXPECT_FALSE(v.isRef());
}

TEST_F(ValueTest, SharedValuesSeeEachOthersWrites)
{
    Value array = Value::array();
    Value element = Value::of(1);
    array.set(Key::of("k"), element);
    // Destroying the content leaves a null value in the shared record, which then converts to the
    // empty string. The array shows that result, not "1", because its table points to the same
    // record.
    e::_zval_dtor(element.raw());
    e::_convert_to_string(element.raw());
    EXPECT_EQ(array.get(Key::of("k")).dump(), "string(\"\")");
}

TEST_F(ValueTest, CopiesAreDeepAndIndependent)
{
    Value inner = Value::array();
    inner.append(Value::of("x"));
    Value outer = Value::array();
    outer.set(Key::of("inner"), inner);
    // The explicit key 7 makes 8 the next free index, which the end of the test relies on.
    outer.set(Key::of(7L), Value::of(""));

    Value copy = outer.copy();
    EXPECT_EQ(copy.dump(), outer.dump());
    EXPECT_EQ(copy.refcount(), 1);
    EXPECT_FALSE(copy.isRef());
    // Writing in place into the copy's nested element leaves the source alone.
    Value copiedInner = copy.get(Key::of("inner"));
    // The text "x" has no leading digits and becomes 0. copiedInner is a handle on the copy's own
    // element, so the write shows up in copy.
    e::convert_to_long(copiedInner.get(Key::of(0L)).raw());
    EXPECT_EQ(copy.get(Key::of("inner")).get(Key::of(0L)).dump(), "int(0)");
    EXPECT_EQ(inner.get(Key::of(0L)).dump(), "string(\"x\")");
    // The next free index is copied too.
    copy.append(Value::of(1));
    // A copy that lost the next free index would have put the element elsewhere.
    EXPECT_TRUE(copy.has(Key::of(8L)));
}

TEST_F(ValueTest, EmptyStringIsSharedAndNeverFreed)
{
    Value v = Value::of("");
    // Compares addresses, not text: an empty value has to point at the engine's one shared string.
    EXPECT_EQ(v.raw()->value.str.val, e::empty_string);
    Value c = v.copy();
    EXPECT_EQ(c.raw()->value.str.val, e::empty_string);
    e::_zval_dtor(c.raw());
    // Both ways of releasing it, through a value and directly, must leave the shared string in
    // place; the last check reads it again.
    e::_efree(e::empty_string);
    EXPECT_EQ(c.raw()->type, e::IS_NULL);
    EXPECT_EQ(e::empty_string[0], '\0');
}

TEST_F(ValueTest, PropertyAndElementHelpers)
{
    host->defineClass("Bag", {});
    Value bag = Value::object("Bag");
    // Property name lengths count the terminating zero, so "name" is 5 and "n" is 2.
    EXPECT_EQ(e::add_property_string_ex(bag.raw(), "name", 5, "v", 1), SUCCESS);
    e::zval *n = rawLong(3);
    EXPECT_EQ(e::add_property_zval_ex(bag.raw(), "n", 2, n), SUCCESS); // takes the reference
    EXPECT_EQ(bag.dump(), "object(Bag)(\"name\" => string(\"v\"), \"n\" => int(3))");
    // Replacing releases what was there.
    EXPECT_EQ(e::add_property_string_ex(bag.raw(), "n", 2, "w", 1), SUCCESS);
    EXPECT_EQ(bag.get(Key::of("n")).dump(), "string(\"w\")");

    Value list = Value::array();
    e::add_next_index_string(list.raw(), "a", 1);
    e::add_next_index_string(list.raw(), "b", 1);
    EXPECT_EQ(list.dump(), "array(0 => string(\"a\"), 1 => string(\"b\"))");

    // Helpers refuse values of the wrong type instead of writing through them.
    Value number = Value::of(1);
    EXPECT_EQ(e::add_property_string_ex(number.raw(), "x", 2, "y", 1), FAILURE);
    EXPECT_EQ(e::add_next_index_string(number.raw(), "y", 1), FAILURE);
}

TEST_F(ValueTest, RequestEndReleasesLiveValuesAndCountsLeaks)
{
    Value kept = Value::of("still held");
    // This block and the next are dropped without being freed. They are the two expected leaks: 40
    // bytes, plus 4 for "abc" with its terminating zero, makes 44.
    e::_emalloc(40);
    e::_estrdup("abc");
    Request::Leaks leaks = request->end();
    EXPECT_EQ(leaks.blocks, 2u);
    EXPECT_EQ(leaks.bytes, 44u);
    EXPECT_TRUE(kept.isNull()); // released by the request's end, not leaked
    request.reset();
}

TEST_F(ValueTest, AllocationsOutsideARequestWork)
{
    request->end();
    request.reset();
    // No request is active at this point, so the block is released by hand at the end of the test.
    char *s = e::_estrdup("start-up");
    Value v = Value::of("outside");
    EXPECT_EQ(v.asString(), "outside");
    e::_efree(s);
}

} // namespace

namespace {

// Faults of a module that would corrupt memory silently stop the process
// with a message instead.
TEST(ValueDeathTest, MisusedMemoryStopsTheProcessWithAMessage)
{
    // In this style the child process runs the test binary afresh instead of continuing from a
    // plain fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first release is legitimate, from a count of 1. The second value has its count forced to
    // 0, so dropping a reference must stop the process. Host and Request are created inside the
    // statement, so they live in the child.
    EXPECT_DEATH(
        {
            Host host;
            Request request(host);
            e::zval *z = rawLong(1);
            e::_zval_ptr_dtor(&z);
            z = rawLong(2);
            z->refcount = 0;
            e::_zval_ptr_dtor(&z);
        },
        "reference dropped from a value with none");
    // The address lies inside a static array and did not come from the allocator. At 48 bytes in,
    // the bytes just before it still belong to the array.
    EXPECT_DEATH(
        {
            Host host;
            Request request(host);
            static char notOurs[64];
            e::_efree(notOurs + 48);
        },
        "does not hold");
}

} // namespace
