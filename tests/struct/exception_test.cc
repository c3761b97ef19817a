// Exception values: the pending user exception that tessarin_set_exception
// leaves, and exception and struct Anys made by the generated stubs read into
// TessarinStruct objects and written back.
#include "shapes.hh"

#include "convert/fromcorba.h"
#include "convert/struct.h"
#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppvalue.h"
#include "module/entry.h"
#include "struct_fixture.h"

namespace structtest {
namespace {

// Gives each test an empty pending-exception slot at its start and end. The slot lives in
// TessarinGlobals, not in a script value, so dropping the test's values would not clear it.
class ExceptionTest : public StructFixture {
protected:
    void SetUp() override
    {
        StructFixture::SetUp();
        // Anys are read and written through the ORB the module starts.
        TessarinGlobals::current()->orb();
        TessarinGlobals::current()->setPendingException(nullptr);
    }
    void TearDown() override
    {
        // Cleared before the base teardown, in the reverse order of SetUp, so that no exception of
        // this test is left for the next one.
        TessarinGlobals::current()->setPendingException(nullptr);
        StructFixture::TearDown();
    }

    // Builds the script value only. Nothing becomes pending until it is passed to
    // tessarin_set_exception.
    Value refused(long code, const char *reason)
    {
        Value e = make(kRefused);
        request().write(e, "code", Value::of(code));
        request().write(e, "reason", Value::of(reason));
        return e;
    }

    // The pending exception read with the stubs' own TypeCode.
    static const StructTest::Refused *pendingRefused()
    {
        // Extraction from an Any gives a pointer into storage the Any owns. It is good only until
        // the pending exception is replaced, so callers fetch it again after each set.
        const StructTest::Refused *r = nullptr;
        TessarinGlobals *globals = TessarinGlobals::current();
        // Null covers both an empty slot and an exception of another type, which is why the tests
        // assert on the pointer before reading members.
        if (!globals->hasPendingException() || !(globals->pendingException() >>= r))
            return nullptr;
        return r;
    }
};

TEST_F(ExceptionTest, TheLastExceptionSetStaysPending)
{
    // The function returns null on success as well, so the result says nothing about whether the
    // exception was taken. The slot has to be inspected.
    EXPECT_TRUE(function("tessarin_set_exception", {refused(1, "first")}).isNull());
    EXPECT_TRUE(function("tessarin_set_exception", {refused(2, "second")}).isNull());
    // type() hands its caller a reference to release, which the _var does.
    CORBA::TypeCode_var type = TessarinGlobals::current()->pendingException().type();
    EXPECT_EQ(type->kind(), CORBA::tk_except);
    EXPECT_STREQ(type->id(), kRefused);
    const StructTest::Refused *r = pendingRefused();
    ASSERT_NE(r, nullptr);
    // Code 2 shows that the second call replaced the first exception: there is one slot, not a
    // queue.
    EXPECT_EQ(r->code, 2);
    EXPECT_STREQ(r->reason.in(), "second");

    // Members never set go as null converts; an exception without members
    // has no data at all.
    function("tessarin_set_exception", {make(kRefused)});
    // Fetched anew, because the call above replaced the Any that the old pointer looked into.
    r = pendingRefused();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, 0);
    EXPECT_STREQ(r->reason.in(), "");
    function("tessarin_set_exception", {make(kEmpty, "VavedStruct")});
    const StructTest::Empty *empty = nullptr;
    // The other script class is accepted too. Extraction as Empty succeeds only if the Refused
    // left by the previous call is gone.
    EXPECT_TRUE(TessarinGlobals::current()->pendingException() >>= empty);
}

TEST_F(ExceptionTest, FailuresLeaveThePendingExceptionAsItWas)
{
    // A known exception goes in first. After each failure code 3 must still be there: a cleared
    // slot would give a null pointer, and an accepted argument another code or type.
    function("tessarin_set_exception", {refused(3, "kept")});
    // An unknown id still yields an object, but one without a native object. Its warning is taken
    // here, so that the loop below sees only the warning of the call it makes.
    Value broken = request().create("TessarinStruct", {Value::of("IDL:StructTest/Nothing:1.0")});
    EXPECT_EQ(oneWarning(), "Could not find struct or exception");

    struct Case {
        const char *what;
        std::vector<Value> args;
        std::string warning;
    };
    std::vector<Case> cases = {
        {"no argument", {}, "Wrong parameter count for member function"},
        {"two arguments",
         {refused(4, "x"), refused(5, "y")},
         "Wrong parameter count for member function"},
        {"a struct", {make(kPoint)}, zppWarning("Type mismatch")},
        {"a string", {Value::of(kRefused)}, zppWarning("Type mismatch")},
        {"an object proxy", {shapes()}, zppWarning("Type mismatch")},
        {"no native object", {Value::object("TessarinStruct")}, zppWarning("Null pointer")},
        {"repository id not found", {broken}, zppWarning("Null pointer")},
    };
    // The values 4 and 5 in the two-argument case would show up as the code if either argument
    // were taken despite the wrong count.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(request().call("tessarin_set_exception", c.args).isNull());
        std::string got = oneWarning();
        EXPECT_TRUE(matches(got, c.warning)) << got;
        const StructTest::Refused *r = pendingRefused();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->code, 3);
    }
}

TEST_F(ExceptionTest, StubMadeValuesReadIntoStructObjects)
{
    StructTest::Labelled labelled;
    labelled.label = "from stubs";
    labelled.where.x = -1;
    labelled.where.y = 1;
    // A CORBA sequence must be given its length before its elements can be assigned.
    labelled.path.length(1);
    labelled.path[0].x = 9;
    labelled.path[0].y = 10;
    labelled.weight = 0.25;
    labelled.shown = true;
    CORBA::Any structAny;
    structAny <<= labelled;
    CORBA::Any exceptionAny;
    exceptionAny <<= StructTest::Refused(5, "five");

    Value fromStruct;
    Value fromException;
    {
        ZppValue target(fromStruct.raw());
        // The nil TypeCode names no expected type, so the type stored in the Any decides which
        // struct is built.
        FromCorba(structAny, target, CORBA::TypeCode::_nil());
        ZppValue other(fromException.raw());
        FromCorba(exceptionAny, other, CORBA::TypeCode::_nil());
    }
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    ASSERT_EQ(fromStruct.className(), "TessarinStruct");
    EXPECT_EQ(request().read(fromStruct, "label").asString(), "from stubs");
    EXPECT_EQ(
        request().read(fromStruct, {Element::property("where"), Element::property("x")}).asLong(),
        -1);
    EXPECT_EQ(request().read(fromStruct, "weight").asDouble(), 0.25);
    // Exceptions become objects of the same class as structs. Only the repository id and its kind
    // tell them apart.
    ASSERT_EQ(fromException.className(), "TessarinStruct");
    EXPECT_EQ(request().read(fromException, "code").asLong(), 5);
    EXPECT_EQ(request().read(fromException, "reason").asString(), "five");

    // Back into Anys that the stubs read as their own types.
    ZppValue value(fromStruct.raw());
    CORBA::Any back;
    ZppClassStatic<TessarinStruct>::get(value)->toAny(back, StructTest::_tc_Labelled);
    const StructTest::Labelled *l = nullptr;
    // The stubs extract a Labelled only if the Any's TypeCode matches it, so this checks the type
    // written as well as the data. The Any keeps ownership of what l points to.
    ASSERT_TRUE(back >>= l);
    EXPECT_STREQ(l->label.in(), "from stubs");
    ASSERT_EQ(l->path.length(), 1u);
    EXPECT_EQ(l->path[0].y, 10);
    EXPECT_TRUE(l->shown);
    // Another type's TypeCode is refused, even with the same members.
    CORBA::Any twin;
    ZppValue point(request().read(fromStruct, "where").raw());
    EXPECT_THROW(ZppClassStatic<TessarinStruct>::get(point)->toAny(twin, StructTest::_tc_Twin),
                 ZppTypeMismatchException);
    // The struct's own id and members with the exception kind: the kinds
    // disagree, so the value is neither written nor read as an exception.
    CORBA::TypeCode_ptr pointType = StructTest::_tc_Point;
    // Copies Point's own member names and types into a new TypeCode, so that the kind is the only
    // difference left.
    CORBA::StructMemberSeq members;
    members.length(pointType->member_count());
    for (CORBA::ULong i = 0; i < members.length(); ++i) {
        members[i].name = pointType->member_name(i);
        members[i].type = pointType->member_type(i);
        // Left nil because creating a TypeCode uses the type field and ignores type_def.
        members[i].type_def = CORBA::IDLType::_nil();
    }
    CORBA::TypeCode_var asException = TessarinGlobals::current()->orb()->create_exception_tc(
        pointType->id(), pointType->name(), members);
    CORBA::Any pointAny;
    pointAny <<= StructTest::Point{1, 2};
    EXPECT_THROW(ZppClassStatic<TessarinStruct>::get(point)->toAny(twin, asException.in()),
                 ZppTypeMismatchException);
    // pointAny holds a proper Point, so the exception TypeCode is the only possible cause of the
    // throw.
    EXPECT_THROW(ZppClassStatic<TessarinStruct>::get(point)->fromAny(pointAny, asException.in()),
                 ZppTypeMismatchException);
    // Needs no TypeCode argument: a Labelled is a struct by its own definition and can't become an
    // exception.
    EXPECT_THROW(ZppClassStatic<TessarinStruct>::get(value)->toExceptionAny(),
                 ZppTypeMismatchException);
}

TEST_F(ExceptionTest, ReadingIntoAnArrayThatLacksAMemberGivesItAnEntry)
{
    Value restored = request().unserialize(
        R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
        R"(s:7:"Members";a:1:{s:1:"x";i:1;}})");
    // A member missing from the serialised array is no error on restoring. The gap shows up only
    // when the value is used.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    StructTest::Point p;
    p.x = 5;
    p.y = 6;
    CORBA::Any any;
    any <<= p;
    ZppValue value(restored.raw());
    // Reads into the existing object: x changes from 1 to 5, and y, which had no entry, appears
    // with 6.
    ZppClassStatic<TessarinStruct>::get(value)->fromAny(any, StructTest::_tc_Point);
    EXPECT_EQ(request().read(restored, "x").asLong(), 5);
    EXPECT_EQ(request().read(restored, "y").asLong(), 6);
}

} // namespace
} // namespace structtest

namespace structtest {
namespace {

// A value that contains itself has no end: writing it fails instead of
// recursing until the stack runs out. The same types without the cycle go,
// also with one value in two places.
TEST_F(ExceptionTest, AValueThatContainsItselfIsRefused)
{
    // The tree goes first, showing that these types can be sent at all before the cycle is
    // refused.
    for (bool cyclic : {false, true}) {
        SCOPED_TRACE(cyclic ? "cyclic" : "a tree");
        Value node = make("IDL:StructTest/Node:1.0");
        request().write(node, "label", Value::of("root"));
        Value leaf = make("IDL:StructTest/Node:1.0");
        // An unset children would be refused as a type mismatch, the very warning the cyclic pass
        // expects. The empty array rules that out.
        request().write(leaf, "children", Value::array());
        Value children = Value::array();
        // The cyclic pass makes node its own first child. The other puts leaf in twice, so a check
        // that refused any repeated value, not just one still being written, would fail here.
        children.append(cyclic ? node : leaf);
        children.append(leaf);
        // Written after both appends, because a script array is a value and later changes to the
        // local one would not reach node.
        request().write(node, "children", children);
        Value cycle = make("IDL:StructTest/Cycle:1.0");
        request().write(cycle, "root", node);
        request().call("tessarin_set_exception", {cycle});
        if (cyclic) {
            EXPECT_TRUE(matches(oneWarning(), zppWarning("Type mismatch")));
            // The slot was empty when this pass began, so a failed set must leave it empty.
            EXPECT_FALSE(TessarinGlobals::current()->hasPendingException());
        } else {
            EXPECT_EQ(request().takeWarnings(), std::vector<std::string>{});
            EXPECT_TRUE(TessarinGlobals::current()->hasPendingException());
        }
        // Empties the slot between passes. Otherwise the tree's exception would still be pending
        // and fail the cyclic pass.
        TessarinGlobals::current()->setPendingException(nullptr);
    }
}

} // namespace
} // namespace structtest
