// The repository's TypeCodes against the ones omniidl -bcxx compiles into
// stubs for the same IDL: values marshalled with either must be the same.
#include "ird_client.h"

#include "everything.hh"
#include "values.hh"

#include <gtest/gtest.h>

using tessarin::test::IrdClient;

namespace {

// The TypeCode pointer is borrowed from the stubs' constants, so a row never releases it.
struct Row {
    const char *id;
    CORBA::TypeCode_ptr stub;
};

TEST(TypeCodes, EqualTheStubsOfEveryNamedType)
{
    const Row rows[] = {
        {"IDL:tessarin.test/Outer/Count:1.0", Outer::_tc_Count},
        {"IDL:tessarin.test/Outer/Total:1.0", Outer::_tc_Total},
        {"IDL:tessarin.test/Outer/Short8:1.0", Outer::_tc_Short8},
        {"IDL:tessarin.test/Outer/Wide4:1.0", Outer::_tc_Wide4},
        {"IDL:tessarin.test/Outer/Longs:1.0", Outer::_tc_Longs},
        {"IDL:tessarin.test/Outer/FiveLongs:1.0", Outer::_tc_FiveLongs},
        {"IDL:tessarin.test/Outer/Matrix:1.0", Outer::_tc_Matrix},
        {"IDL:tessarin.test/Outer/Money:1.0", Outer::_tc_Money},
        {"IDL:tessarin.test/Outer/Colour:1.0", Outer::_tc_Colour},
        {"IDL:tessarin.test/Outer/Point:1.0", Outer::_tc_Point},
        {"IDL:tessarin.test/Outer/Node:1.0", Outer::_tc_Node},
        {"IDL:tessarin.test/Outer/Nodes:1.0", Outer::_tc_Nodes},
        {"IDL:tessarin.test/Outer/Tree:1.0", Outer::_tc_Tree},
        {"IDL:tessarin.test/Outer/Holder:1.0", Outer::_tc_Holder},
        {"IDL:tessarin.test/Outer/Holder/Inner:1.0", Outer::Holder::_tc_Inner},
        {"IDL:tessarin.test/Outer/Choice:1.0", Outer::_tc_Choice},
        {"IDL:tessarin.test/Outer/Maybe:1.0", Outer::_tc_Maybe},
        {"IDL:tessarin.test/Outer/Flag:1.0", Outer::_tc_Flag},
        {"IDL:tessarin.test/Outer/Letters:1.0", Outer::_tc_Letters},
        {"IDL:tessarin.test/Outer/Failure:1.0", Outer::_tc_Failure},
        {"IDL:tessarin.test/Outer/Empty:1.0", Outer::_tc_Empty},
        {"IDL:tessarin.test/Outer/Inner/Base:1.0", Outer::Inner::_tc_Base},
        {"IDL:tessarin.test/Outer/Diamond:1.0", Outer::_tc_Diamond},
        {"IDL:tessarin.test/Outer/Forward:1.0", Outer::_tc_Forward},
        {"IDL:tessarin.test/Outer/Shape:1.0", Outer::_tc_Shape},
        {"IDL:tessarin.test/Outer/Later:1.0", Outer::_tc_Later},
        {"IDL:Plain/Thing:1.0", Plain::_tc_Thing},
        {"IDL:Vals/Box:1.0", Vals::_tc_Box},
        {"IDL:Vals/Base:1.0", Vals::_tc_Base},
        {"IDL:Vals/Derived:1.0", Vals::_tc_Derived},
        {"IDL:Vals/Shaped:1.0", Vals::_tc_Shaped},
        {"IDL:Vals/Nearby:1.0", Vals::_tc_Nearby},
        {"IDL:Vals/UsesThem:1.0", Vals::_tc_UsesThem},
    };
    // The trace names the id, since the failing check itself would only say that two TypeCodes
    // differ.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        auto contained = IrdClient::instance().find<CORBA::Contained>(row.id);
        // ExceptionDef has a type but is no IDLType
        CORBA::IDLType_var type = CORBA::IDLType::_narrow(contained);
        // Narrowing to a kind the object does not have gives nil, so for the exception rows `type`
        // is nil and this reference is the one used for the TypeCode.
        CORBA::ExceptionDef_var exceptionDef = CORBA::ExceptionDef::_narrow(contained);
        CORBA::TypeCode_var tc = CORBA::is_nil(type) ? exceptionDef->type() : type->type();
        // equal is stricter than equivalent: it does not look through aliases, so a typedef such
        // as Count must come back as that alias and not as the type beneath it.
        EXPECT_TRUE(tc->equal(row.stub));
        // and the description carries the same TypeCode
        CORBA::Contained::Description_var d = contained->describe();
        // The Any in the description keeps ownership of whichever struct is extracted, so these
        // pointers are valid only as long as `d` is.
        const CORBA::TypeDescription *typeDescription = nullptr;
        const CORBA::ExceptionDescription *exception = nullptr;
        // The extraction succeeds only for the struct that the Any really holds. Interfaces are
        // described by a struct without a TypeCode, so for them neither branch runs and the
        // comparison above is the whole check.
        if (d->value >>= typeDescription) {
            EXPECT_TRUE(typeDescription->type->equal(row.stub));
        } else if (d->value >>= exception) {
            EXPECT_TRUE(exception->type->equal(row.stub));
        }
    }
}

TEST(ValueDef, BasesModifiersAndDescription)
{
    IrdClient &ir = IrdClient::instance();
    auto derived = ir.find<CORBA::ValueDef>("IDL:Vals/Derived:1.0");
    CORBA::ValueDef_var base = derived->base_value();
    // Stops the test on nil, because the next line calls a method through this reference.
    ASSERT_FALSE(CORBA::is_nil(base));
    CORBA::String_var baseId = base->id();
    EXPECT_STREQ(baseId, "IDL:Vals/Base:1.0");
    EXPECT_FALSE(derived->is_abstract());
    // Inheritance is checked in three ways: the base as a reference, is_a by id, and further down
    // the id inside the description.
    EXPECT_TRUE(derived->is_a("IDL:Vals/Base:1.0"));
    auto shaped = ir.find<CORBA::ValueDef>("IDL:Vals/Shaped:1.0");
    EXPECT_TRUE(shaped->is_abstract());
    CORBA::Contained_var f = shaped->lookup("f");
    EXPECT_EQ(f->def_kind(), CORBA::dk_Operation);
    CORBA::Contained::Description_var d = derived->describe();
    const CORBA::ValueDescription *value = nullptr;
    ASSERT_TRUE(d->value >>= value);
    // The description holds the base as a repository id string, where base_value() gives a
    // reference; both must name the same value type.
    EXPECT_STREQ(value->base_value, "IDL:Vals/Base:1.0");
    auto box = ir.find<CORBA::ValueBoxDef>("IDL:Vals/Box:1.0");
    // A value box has no members to list, so what it wraps is read as its original type, here a
    // primitive.
    CORBA::IDLType_var boxed = box->original_type_def();
    EXPECT_EQ(boxed->def_kind(), CORBA::dk_Primitive);
}

TEST(TypeCodes, OfParametersResultsAttributesAndMembersEqualTheStubs)
{
    IrdClient &ir = IrdClient::instance();
    auto hold = ir.find<CORBA::OperationDef>("IDL:tessarin.test/Outer/Diamond/hold:1.0");
    CORBA::TypeCode_var result = hold->result();
    EXPECT_TRUE(result->equal(Outer::_tc_Holder));
    CORBA::ParDescriptionSeq_var params = hold->params();
    // The length is asserted before indexing, so a missing parameter ends the test instead of
    // reading past the end of the sequence.
    ASSERT_EQ(params->length(), 3u);
    EXPECT_TRUE(params[0].type->equal(Outer::_tc_Matrix));
    EXPECT_TRUE(params[1].type->equal(Outer::_tc_Wide4));
    // Matrix, Wide4 and FiveLongs are named types in the IDL. With equal, a parameter that arrived
    // as the bare array or string would not pass.
    EXPECT_TRUE(params[2].type->equal(Outer::_tc_FiveLongs));

    auto pick = ir.find<CORBA::OperationDef>("IDL:tessarin.test/Outer/Diamond/pick:1.0");
    // All three parameters are unions, so their discriminators and labels take part in the
    // comparison as well.
    CORBA::ParDescriptionSeq_var unions = pick->params();
    ASSERT_EQ(unions->length(), 3u);
    EXPECT_TRUE(unions[0].type->equal(Outer::_tc_Maybe));
    EXPECT_TRUE(unions[1].type->equal(Outer::_tc_Flag));
    EXPECT_TRUE(unions[2].type->equal(Outer::_tc_Letters));

    auto root = ir.find<CORBA::OperationDef>("IDL:tessarin.test/Outer/Diamond/root:1.0");
    CORBA::TypeCode_var node = root->result();
    EXPECT_TRUE(node->equal(Outer::_tc_Node));

    auto position = ir.find<CORBA::AttributeDef>("IDL:tessarin.test/Outer/Diamond/position:1.0");
    CORBA::TypeCode_var point = position->type();
    EXPECT_TRUE(point->equal(Outer::_tc_Point));

    auto modes = ir.find<CORBA::OperationDef>("IDL:tessarin.test/Outer/Diamond/modes:1.0");
    // These are references to ExceptionDefs, so the TypeCode has to be asked from the element. The
    // check also depends on the order, with Failure first of the two.
    CORBA::ExceptionDefSeq_var raises = modes->exceptions();
    ASSERT_EQ(raises->length(), 2u);
    CORBA::TypeCode_var failure = raises[0]->type();
    EXPECT_TRUE(failure->equal(Outer::_tc_Failure));
}

TEST(TypeCodes, RecursiveStructMarshalsLikeTheStubs)
{
    // A value built with the stubs' TypeCode is read back through the
    // repository's one: the recursion must resolve to the same structure.
    Outer::Node leaf;
    leaf.label = "leaf";
    Outer::Node top;
    top.label = "top";
    top.children.length(1);
    top.children[0] = leaf;
    CORBA::Any any;
    // Inserting by reference copies the value, so the Any owns its own tree, labelled with the
    // stubs' TypeCode.
    any <<= top;
    auto def = IrdClient::instance().find<CORBA::IDLType>("IDL:tessarin.test/Outer/Node:1.0");
    CORBA::TypeCode_var tc = def->type();
    EXPECT_TRUE(tc->equivalent(Outer::_tc_Node));
    // Members are numbered from 0, so this is the second one. Three steps lead back to the start:
    // the alias Nodes, the sequence inside it, and its element, which must again be the struct
    // Node and not an unresolved placeholder.
    CORBA::TypeCode_var children = tc->member_type(1); // Nodes, an alias of sequence<Node>
    CORBA::TypeCode_var sequence = children->content_type();
    CORBA::TypeCode_var again = sequence->content_type();
    EXPECT_EQ(again->kind(), CORBA::tk_struct);
    CORBA::String_var id = again->id();
    EXPECT_STREQ(id, "IDL:tessarin.test/Outer/Node:1.0");
    try {
        any.type(tc); // refused unless equivalent
    } catch (const CORBA::Exception &e) {
        FAIL() << e._name();
    }
    // The pointer stays owned by the Any. The extraction compares the stubs' TypeCode with the
    // repository's one that was just put in, so it succeeds only if the two agree on the whole
    // recursive structure.
    const Outer::Node *back = nullptr;
    ASSERT_TRUE(any >>= back);
    EXPECT_STREQ(back->children[0].label, "leaf");
}

} // namespace
