// Value wrappers on the engine's own values, inside a request.
#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "framework/zval_array.h"
#include "host/engine.h"
#include "tests/framework/probe_fixture.h"

namespace probe {
namespace {

using ValueTest = ProbeTest;

TEST_F(ValueTest, SetterOnASharedValueWritesInPlace)
{
    Value script = Value::of("old");
    zval *record = script.raw();
    {
        ZppValue shared(record);
        // One reference is the script's and one the wrapper's. The setter still writes into the
        // shared record instead of splitting off a copy, so the script sees 42.
        EXPECT_EQ(record->refcount, 2);
        shared.setLong(42);
        EXPECT_EQ(shared.get(), record);
    }
    EXPECT_EQ(script.raw(), record);
    EXPECT_EQ(script.asLong(), 42);
    EXPECT_EQ(record->refcount, 1);
}

TEST_F(ValueTest, SetterOnEmptyValueMakesOneThatDetachHandsOver)
{
    ZppValue fresh;
    fresh.setString("made");
    // The single reference passes to the caller and the wrapper is left empty; adopt() below takes
    // it over without adding one, so it is released once.
    zval *raw = fresh.detach();
    EXPECT_TRUE(fresh.empty());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->refcount, 1);
    EXPECT_EQ(raw->is_ref, 0);
    Value adopted = Value::adopt(raw);
    EXPECT_EQ(adopted.asString(), "made");
}

TEST_F(ValueTest, NullStringSharesTheEnginesEmptyString)
{
    ZppValue value;
    value.setString(nullptr);
    ASSERT_EQ(value.type(), IS_STRING);
    EXPECT_EQ(value.get()->value.str.len, 0);
    // Compared by address: a null argument uses the engine's static empty string and allocates
    // nothing.
    EXPECT_EQ(value.get()->value.str.val, empty_string);
}

TEST_F(ValueTest, StrictReadsNeverConvert)
{
    Value number = Value::of(5);
    Value object = Value::object("Probe");
    Value array = Value::array();
    Value text = Value::of("text");
    struct Row {
        const char *what;
        Value *value;
        // The lambdas below capture nothing, which lets them convert to this plain function
        // pointer.
        void (*read)(ZppValue &);
    } rows[] = {
        {"string() of an integer", &number, [](ZppValue &v) { v.string(); }},
        {"array() of an object", &object, [](ZppValue &v) { v.array(); }},
        {"properties() of an array", &array, [](ZppValue &v) { v.properties(); }},
        {"className() of a string", &text, [](ZppValue &v) { v.className(); }},
        {"append() to an object", &object, [](ZppValue &v) { v.append("x"); }},
        {"addProperty() on an array", &array, [](ZppValue &v) { v.addProperty("p", "x"); }},
        {"className() of nothing", nullptr, [](ZppValue &v) { v.className(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The row without a value wraps null and must fail in the same way as a wrong type.
        ZppValue value(row.value ? row.value->raw() : nullptr);
        try {
            row.read(value);
            ADD_FAILURE() << "no exception";
        } catch (const ZppTypeMismatchException &e) {
            EXPECT_EQ(e.message(), "Type mismatch");
            // The position is that of the throw inside the wrapper, not of the calling code.
            EXPECT_EQ(e.file(), "framework/zppvalue.cc");
        }
    }
    // The refused reads must not have changed the values either.
    EXPECT_EQ(number.asLong(), 5);
    EXPECT_EQ(text.asString(), "text");
}

TEST_F(ValueTest, PropertiesAndElementsAreAddedToTheValue)
{
    Value object = Value::object("Probe");
    Value array = Value::array();
    Value member = Value::of(9);
    {
        ZppValue o(object.raw());
        EXPECT_TRUE(o.addProperty("name", "text"));
        ZppValue m(member.raw());
        EXPECT_TRUE(o.addProperty("member", m));
        ZppValue a(array.raw());
        EXPECT_TRUE(a.append("first"));
        EXPECT_TRUE(a.append("second"));
    }
    EXPECT_EQ(object.get(tessarin::host::Key::of("name")).asString(), "text");
    // Same address: a property added from a wrapper stores the very record and does not copy it.
    EXPECT_EQ(object.get(tessarin::host::Key::of("member")).raw(), member.raw());
    EXPECT_EQ(array.count(), 2u);
    EXPECT_EQ(array.get(tessarin::host::Key::of(1)).asString(), "second");
}

TEST_F(ValueTest, CopyIsIndependentOfItsSource)
{
    Value source = Value::array();
    source.append(Value::of("kept"));
    // copyValue() returns a value whose one reference belongs to the caller, hence adopt().
    Value copy = Value::adopt(ZppValue::copyValue(source.raw()));
    EXPECT_EQ(copy.refcount(), 1);
    EXPECT_FALSE(copy.isRef());
    copy.append(Value::of("added"));
    // Overwriting an existing element as well as appending shows that the source's contents stay
    // untouched, not just its length.
    copy.set(tessarin::host::Key::of(0), Value::of("changed"));
    EXPECT_EQ(source.count(), 1u);
    EXPECT_EQ(source.get(tessarin::host::Key::of(0)).asString(), "kept");
}

TEST_F(ValueTest, AssigningTheHeldValueKeepsIt)
{
    ZppValue value;
    value.setLong(3);
    // The wrapper holds the only reference, so releasing the old value before taking the new one
    // would destroy what is being assigned.
    value = value.get();
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(value.get()->value.lval, 3);
    ZppValue other;
    other = value;
    other = value;
    // One reference each for `value` and `other`; repeating the assignment must not add a third.
    EXPECT_EQ(value.get()->refcount, 2);
}

TEST_F(ValueTest, MoveAssignmentTakesOverTheReference)
{
    ZppValue first = ZppValue::adopt(newValue());
    first.setLong(1);
    ZppValue second = ZppValue::adopt(newValue());
    second.setString("moved");
    zval *moved = second.get();
    first = std::move(second);
    EXPECT_EQ(first.get(), moved);
    // The count stays at 1 because the reference changed hands; a copy would have made it 2 and
    // left `second` filled.
    EXPECT_EQ(moved->refcount, 1);
    EXPECT_TRUE(second.empty());
    // The value `first` held is gone: TearDown's allocator check shows it.
}

TEST_F(ValueTest, ArrayBoundsAreChecked)
{
    // With true, the slots are filled with separate null values. Three elements allow indexes 0 to
    // 2, so 3 is the first one refused.
    ZvalArray filled(3, true);
    EXPECT_EQ(filled.at(2)->type, IS_NULL);
    EXPECT_EQ(filled.at(2)->refcount, 1);
    EXPECT_THROW(filled.at(3), ZppOutOfBounds);
    // With no elements even index 0 is out of bounds.
    ZvalArray empty(0);
    EXPECT_EQ(empty.count, 0u);
    try {
        empty.at(0);
        ADD_FAILURE() << "no exception";
    } catch (const ZppOutOfBounds &e) {
        EXPECT_EQ(e.message(), "Out of bounds");
    }
}

TEST_F(ValueTest, ArgumentArrayGivesBackItsReferences)
{
    Value argument = Value::of("arg");
    {
        ZvalArray args(1);
        // The array releases what its slots hold when it goes, so the slot needs a reference of
        // its own: the count runs 1, 2, 1. Without addRef the array would give up the script
        // value's only reference.
        args.items[0] = addRef(argument.raw());
        EXPECT_EQ(argument.refcount(), 2);
    }
    EXPECT_EQ(argument.refcount(), 1);
}

} // namespace
} // namespace probe
