// Read side of the repository, against a real tessarin-ird serving
// idl/everything.idl.
#include "ird_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tessarin::test::expectRefusal;
using tessarin::test::IrdClient;

namespace {

// Common start of the ids below module Outer. It ends in a slash, so it cannot form the id of
// Outer itself, which the tests spell out in full.
const char kPrefix[] = "IDL:tessarin.test/Outer/";

// Turns a path with slashes into a full id: "Inner/Base" gives
// "IDL:tessarin.test/Outer/Inner/Base:1.0". The result is a temporary, so its c_str() may be used
// only within the expression that calls this.
std::string outer(const std::string &rest)
{
    return kPrefix + rest + ":1.0";
}

// All tests in this process share one client and one server. That works because they only read,
// and the write attempts at the end are refused.
IrdClient &ir()
{
    return IrdClient::instance();
}

// Asks each definition for its name and keeps the order of the sequence, so that callers can check
// order as well as content.
std::vector<std::string> names(const CORBA::ContainedSeq &seq)
{
    std::vector<std::string> result;
    for (CORBA::ULong i = 0; i < seq.length(); ++i) {
        // The returned string belongs to the caller. The String_var frees it at the end of each
        // turn, after the vector has made its copy.
        CORBA::String_var n = seq[i]->name();
        result.emplace_back(n.in());
    }
    return result;
}

// A template because lookups, base lists and raises lists come as different sequence types whose
// elements all answer id(). Ids tell apart what names cannot, such as the two definitions called
// Inner.
template <class Seq> std::vector<std::string> ids(const Seq &seq)
{
    std::vector<std::string> result;
    for (CORBA::ULong i = 0; i < seq.length(); ++i) {
        CORBA::String_var id = seq[i]->id();
        result.emplace_back(id.in());
    }
    return result;
}

// Checks one definition of each listed kind for what every Contained can tell about itself: kind,
// id, name, absolute name, version and the way back to its container and repository.
TEST(Repository, LookupIdFindsEveryKindOfDefinition)
{
    struct Row {
        std::string id;
        CORBA::DefinitionKind kind;
        const char *name;
        const char *absoluteName;
        std::string definedIn; // "" for the repository
    };
    const std::string outerId = "IDL:tessarin.test/Outer:1.0";
    // Inner occurs twice, as a module in Outer and as a struct inside Holder, so id and absolute
    // name must keep them apart. Plain::Thing has an id without the tessarin.test prefix.
    const Row rows[] = {
        {outerId, CORBA::dk_Module, "Outer", "::Outer", ""},
        {outer("Inner"), CORBA::dk_Module, "Inner", "::Outer::Inner", outerId},
        {outer("Inner/Base"), CORBA::dk_Interface, "Base", "::Outer::Inner::Base", outer("Inner")},
        {outer("Diamond"), CORBA::dk_Interface, "Diamond", "::Outer::Diamond", outerId},
        {outer("Forward"), CORBA::dk_Interface, "Forward", "::Outer::Forward", outerId},
        {outer("Shape"), CORBA::dk_AbstractInterface, "Shape", "::Outer::Shape", outerId},
        {outer("Diamond/modes"), CORBA::dk_Operation, "modes", "::Outer::Diamond::modes",
         outer("Diamond")},
        {outer("Diamond/position"), CORBA::dk_Attribute, "position", "::Outer::Diamond::position",
         outer("Diamond")},
        {outer("Point"), CORBA::dk_Struct, "Point", "::Outer::Point", outerId},
        {outer("Holder/Inner"), CORBA::dk_Struct, "Inner", "::Outer::Holder::Inner",
         outer("Holder")},
        {outer("Choice"), CORBA::dk_Union, "Choice", "::Outer::Choice", outerId},
        {outer("Colour"), CORBA::dk_Enum, "Colour", "::Outer::Colour", outerId},
        {outer("Total"), CORBA::dk_Alias, "Total", "::Outer::Total", outerId},
        {outer("Failure"), CORBA::dk_Exception, "Failure", "::Outer::Failure", outerId},
        {outer("Answer"), CORBA::dk_Constant, "Answer", "::Outer::Answer", outerId},
        {outer("Later"), CORBA::dk_Struct, "Later", "::Outer::Later", outerId},
        {"IDL:Plain/Thing:1.0", CORBA::dk_Interface, "Thing", "::Plain::Thing", "IDL:Plain:1.0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        CORBA::Contained_var c = ir().repository()->lookup_id(row.id.c_str());
        // Stops the whole test and not just this row, since the calls below need a real reference.
        ASSERT_FALSE(CORBA::is_nil(c));
        EXPECT_EQ(c->def_kind(), row.kind);
        CORBA::String_var id = c->id(), name = c->name(), absolute = c->absolute_name();
        CORBA::String_var version = c->version();
        EXPECT_EQ(row.id, id.in());
        EXPECT_STREQ(row.name, name.in());
        EXPECT_STREQ(row.absoluteName, absolute.in());
        EXPECT_STREQ("1.0", version.in());
        CORBA::Container_var in = c->defined_in();
        // The repository is a Container but not a Contained, so this narrow gives nil for
        // top-level definitions. That is why the branch below checks the kind for them and asks
        // for an id only in the other case.
        CORBA::Contained_var container = CORBA::Contained::_narrow(in);
        if (row.definedIn.empty()) {
            EXPECT_EQ(in->def_kind(), CORBA::dk_Repository);
        } else {
            ASSERT_FALSE(CORBA::is_nil(container));
            CORBA::String_var cid = container->id();
            EXPECT_EQ(row.definedIn, cid.in());
        }
        CORBA::Repository_var repo = c->containing_repository();
        EXPECT_EQ(repo->def_kind(), CORBA::dk_Repository);
    }
}

// A failed lookup is an ordinary answer: callers get nil and no exception, whether the id is
// unknown, the id is empty or only the last part of a scoped name is missing.
TEST(Repository, UnknownIdsAndNamesGiveNil)
{
    CORBA::Contained_var byId = ir().repository()->lookup_id("IDL:Nope:1.0");
    EXPECT_TRUE(CORBA::is_nil(byId));
    CORBA::Contained_var empty = ir().repository()->lookup_id("");
    EXPECT_TRUE(CORBA::is_nil(empty));
    CORBA::Contained_var byName = ir().repository()->lookup("Outer::Nope");
    EXPECT_TRUE(CORBA::is_nil(byName));
    // a scoped name cannot go through a definition that holds nothing
    CORBA::Contained_var through = ir().repository()->lookup("Outer::Answer::x");
    EXPECT_TRUE(CORBA::is_nil(through));
}

// A name is resolved part by part. With leading colons it starts at the repository, otherwise at
// the container that was asked; for the repository both come to the same.
TEST(Repository, ScopedLookupFromRepositoryAndContainers)
{
    struct Row {
        const char *scopedName;
        std::string id;
    };
    const Row rows[] = {
        {"::Outer::Inner::Base", outer("Inner/Base")},
        {"Outer::Point", outer("Point")},
        {"Outer::Holder::Inner", outer("Holder/Inner")},
        {"Outer::Later", outer("Later")}, // from the reopened module
        {"outer::point", outer("Point")}, // IDL names collide regardless of case
        {"Plain::Thing", "IDL:Plain/Thing:1.0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.scopedName);
        CORBA::Contained_var c = ir().repository()->lookup(row.scopedName);
        ASSERT_FALSE(CORBA::is_nil(c));
        CORBA::String_var id = c->id();
        EXPECT_EQ(row.id, id.in());
    }
    auto module = ir().find<CORBA::ModuleDef>("IDL:tessarin.test/Outer:1.0");
    // Found relative to Outer, whereas the absolute name below has to leave Outer and start from
    // the top.
    CORBA::Contained_var base = module->lookup("Inner::Base");
    ASSERT_FALSE(CORBA::is_nil(base));
    CORBA::Contained_var absolute = module->lookup("::Plain::Thing");
    EXPECT_FALSE(CORBA::is_nil(absolute));
}

// Compares whole lists, so a wrong order, a missing entry and an extra one all fail.
TEST(Repository, ContentsAreInDeclarationOrderAndFilteredByKind)
{
    struct Row {
        std::string container; // "" for the repository
        CORBA::DefinitionKind kind;
        // Makes a difference for interfaces, as the last two rows show: Diamond alone has position
        // and sum, and with its bases included name and id follow.
        bool excludeInherited;
        std::vector<std::string> names;
    };
    const std::string outerId = "IDL:tessarin.test/Outer:1.0";
    const Row rows[] = {
        {"", CORBA::dk_all, true, {"Outer", "Plain", "Vals", "Demo"}},
        {outer("Inner"), CORBA::dk_all, true, {"Base"}},
        {outerId, CORBA::dk_Enum, true, {"Colour"}},
        {outerId, CORBA::dk_Exception, true, {"Failure", "Empty"}},
        {outerId, CORBA::dk_Module, true, {"Inner"}},
        {outer("Diamond"), CORBA::dk_Attribute, true, {"position", "sum"}},
        {outer("Diamond"), CORBA::dk_Attribute, false, {"position", "sum", "name", "id"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.container + " kind " + std::to_string(row.kind) +
                     (row.excludeInherited ? "" : " with inherited"));
        CORBA::Container_var container;
        // The repository has no id to look up, so an empty string selects it directly.
        if (row.container.empty()) {
            // The Container_var releases its reference when it goes out of scope, while
            // repository() only lends one. Without the duplicate the client's own reference would
            // be released too early.
            container = CORBA::Container::_duplicate(ir().repository());
        } else {
            CORBA::Contained_var found = ir().repository()->lookup_id(row.container.c_str());
            container = CORBA::Container::_narrow(found.in());
        }
        ASSERT_FALSE(CORBA::is_nil(container));
        CORBA::ContainedSeq_var contents = container->contents(row.kind, row.excludeInherited);
        EXPECT_EQ(names(contents.in()), row.names);
    }
}

// The second argument of lookup_name is the search depth, with -1 for no limit. The last argument
// of describe_contents limits the number of results, again with -1 for no limit.
TEST(Repository, LookupNameAndDescribeContents)
{
    CORBA::ContainedSeq_var found =
        ir().repository()->lookup_name("Inner", -1, CORBA::dk_all, true);
    std::vector<std::string> foundIds = ids(found.in());
    // depth first in declaration order: Holder comes before module Inner
    EXPECT_EQ(foundIds, (std::vector<std::string>{outer("Holder/Inner"), outer("Inner")}));
    // The kind filter drops the module of the same name and leaves the struct.
    CORBA::ContainedSeq_var structs =
        ir().repository()->lookup_name("Inner", -1, CORBA::dk_Struct, true);
    // Depth 1 covers only what the repository holds directly. Module Inner sits at depth 2 and
    // Holder's struct at depth 3, so nothing is found.
    EXPECT_EQ(ids(structs.in()), (std::vector<std::string>{outer("Holder/Inner")}));
    CORBA::ContainedSeq_var oneLevel =
        ir().repository()->lookup_name("Inner", 1, CORBA::dk_all, true);
    EXPECT_EQ(oneLevel->length(), 0u);

    auto inner = ir().find<CORBA::ModuleDef>(outer("Inner").c_str());
    CORBA::Container::DescriptionSeq_var d = inner->describe_contents(CORBA::dk_all, true, -1);
    ASSERT_EQ(d->length(), 1u);
    EXPECT_EQ(d[0].kind, CORBA::dk_Interface);
    // Extracting to a const pointer copies nothing: the Any stays the owner, and desc is valid
    // only as long as d is.
    const CORBA::InterfaceDescription *desc = nullptr;
    ASSERT_TRUE(d[0].value >>= desc);
    EXPECT_STREQ(desc->name, "Base");
    // Descriptions name the container by its id, not by its scoped name.
    EXPECT_STREQ(desc->defined_in, outer("Inner").c_str());
    CORBA::String_var name = d[0].contained_object->name();
    EXPECT_STREQ(name, "Base");

    auto outerModule = ir().find<CORBA::ModuleDef>("IDL:tessarin.test/Outer:1.0");
    CORBA::Container::DescriptionSeq_var two =
        outerModule->describe_contents(CORBA::dk_all, true, 2);
    // Outer holds far more than two definitions, so the limit is what ends the list.
    EXPECT_EQ(two->length(), 2u);
}

// Unlike contents with inherited entries, lookup on an interface stays within its own
// declarations. A client that wants a base's operation has to ask the base.
TEST(InterfaceDef, LookupFindsOnlyWhatTheInterfaceDeclares)
{
    auto diamond = ir().find<CORBA::InterfaceDef>(outer("Diamond").c_str());
    struct Row {
        const char *name;
        const char *declared; // nullptr: not found
        CORBA::DefinitionKind kind;
    };
    // MODES and Position show that the search ignores case but the answer keeps the declared
    // spelling.
    const Row rows[] = {
        {"modes", "modes", CORBA::dk_Operation},
        {"MODES", "modes", CORBA::dk_Operation},
        {"Position", "position", CORBA::dk_Attribute},
        {"sum", "sum", CORBA::dk_Attribute},
        {"ping", nullptr, CORBA::dk_none}, // operation of a base
        {"name", nullptr, CORBA::dk_none}, // attribute of a base
        {"leftOp", nullptr, CORBA::dk_none},
        {"nothing", nullptr, CORBA::dk_none},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CORBA::Contained_var c = diamond->lookup(row.name);
        // Nil is the expected answer here, so the row ends before anything is called on it.
        if (!row.declared) {
            EXPECT_TRUE(CORBA::is_nil(c));
            continue;
        }
        ASSERT_FALSE(CORBA::is_nil(c));
        CORBA::String_var name = c->name();
        EXPECT_STREQ(row.declared, name.in());
        EXPECT_EQ(row.kind, c->def_kind());
    }
    // The counterpart to the rows above: name does exist and is found on Left, so its absence from
    // Diamond comes from inheritance alone.
    auto left = ir().find<CORBA::InterfaceDef>(outer("Left").c_str());
    CORBA::Contained_var name = left->lookup("name");
    CORBA::AttributeDef_var attr = CORBA::AttributeDef::_narrow(name);
    ASSERT_FALSE(CORBA::is_nil(attr));
    // The same reference narrowed to a different interface gives nil and does not throw.
    CORBA::OperationDef_var notOp = CORBA::OperationDef::_narrow(name);
    EXPECT_TRUE(CORBA::is_nil(notOp));
}

// Order matters here because the flattened operation list further down follows the order of the
// bases.
TEST(InterfaceDef, BasesInDeclarationOrderAndIsA)
{
    auto diamond = ir().find<CORBA::InterfaceDef>(outer("Diamond").c_str());
    CORBA::InterfaceDefSeq_var bases = diamond->base_interfaces();
    EXPECT_EQ(ids(bases.in()), (std::vector<std::string>{outer("Left"), outer("Right")}));
    // Element 0 is Left, as just checked, so this goes one level up to Inner::Base.
    // base_interfaces gives direct bases only.
    CORBA::InterfaceDefSeq_var second = bases[0]->base_interfaces();
    EXPECT_EQ(ids(second.in()), (std::vector<std::string>{outer("Inner/Base")}));

    // An interface counts as its own kind, direct and indirect bases count, and CORBA::Object
    // counts though no IDL names it as a base.
    EXPECT_TRUE(diamond->is_a(outer("Diamond").c_str()));
    EXPECT_TRUE(diamond->is_a(outer("Right").c_str()));
    EXPECT_TRUE(diamond->is_a(outer("Inner/Base").c_str()));
    EXPECT_TRUE(diamond->is_a("IDL:omg.org/CORBA/Object:1.0"));
    EXPECT_FALSE(diamond->is_a(outer("Forward").c_str()));
    auto base = ir().find<CORBA::InterfaceDef>(outer("Inner/Base").c_str());
    // The relation goes upwards only: a base is not one of its derived interfaces.
    EXPECT_FALSE(base->is_a(outer("Diamond").c_str()));

    // The full description gathers inherited operations and attributes too, so a client can learn
    // all it may call in one request. Its base list, by contrast, holds just the two direct bases,
    // as ids.
    CORBA::InterfaceDef::FullInterfaceDescription_var full = diamond->describe_interface();
    EXPECT_STREQ(full->name, "Diamond");
    ASSERT_EQ(full->base_interfaces.length(), 2u);
    EXPECT_STREQ(full->base_interfaces[0], outer("Left").c_str());
    std::vector<std::string> ops;
    for (CORBA::ULong i = 0; i < full->operations.length(); ++i)
        ops.emplace_back(full->operations[i].name.in());
    // own operations first, then the bases' depth first in base order
    EXPECT_EQ(ops,
              (std::vector<std::string>{"modes", "fire", "next", "ctx", "root", "forest", "pick",
                                        "hold", "leftOp", "ping", "rightOp", "ping2"}));
    // The same four attributes that contents gives with inherited ones included: position, sum,
    // name and id.
    EXPECT_EQ(full->attributes.length(), 4u);
}

// Operation back can only be found if the entry holds the full body and not just the forward
// declaration. Its result leads to Diamond, which shows that references between the two interfaces
// resolve.
TEST(InterfaceDef, ForwardDeclarationIsTheFullInterface)
{
    auto forward = ir().find<CORBA::InterfaceDef>(outer("Forward").c_str());
    CORBA::Contained_var back = forward->lookup("back");
    CORBA::OperationDef_var op = CORBA::OperationDef::_narrow(back);
    ASSERT_FALSE(CORBA::is_nil(op));
    CORBA::IDLType_var result = op->result_def();
    CORBA::InterfaceDef_var diamond = CORBA::InterfaceDef::_narrow(result);
    ASSERT_FALSE(CORBA::is_nil(diamond));
    CORBA::String_var id = diamond->id();
    EXPECT_EQ(outer("Diamond"), id.in());
}

// Follows one operation through each view of it: the parameter list, the result as TypeCode and as
// definition, the raises clause and the combined description.
TEST(OperationDef, ParametersModesResultAndRaises)
{
    auto op = ir().find<CORBA::OperationDef>(outer("Diamond/modes").c_str());
    CORBA::ParDescriptionSeq_var params = op->params();
    struct Row {
        const char *name;
        CORBA::ParameterMode mode;
        // Borrowed from the ORB's built-in TypeCode constants, so rows must not release it.
        CORBA::TypeCode_ptr type;
        CORBA::DefinitionKind typeKind;
    };
    const Row rows[] = {
        {"a", CORBA::PARAM_IN, CORBA::_tc_long, CORBA::dk_Primitive},
        {"b", CORBA::PARAM_OUT, CORBA::_tc_string, CORBA::dk_Primitive},
        {"c", CORBA::PARAM_INOUT, CORBA::_tc_double, CORBA::dk_Primitive},
    };
    // Must hold before the loop, which indexes both lists up to 3.
    ASSERT_EQ(params->length(), 3u);
    for (CORBA::ULong i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(params[i].name, rows[i].name);
        EXPECT_EQ(params[i].mode, rows[i].mode);
        // Each parameter carries its type twice, as a TypeCode and as a reference to the
        // definition in the repository. Both are checked, since they could disagree.
        EXPECT_TRUE(params[i].type->equal(rows[i].type));
        EXPECT_EQ(params[i].type_def->def_kind(), rows[i].typeKind);
    }
    CORBA::TypeCode_var result = op->result();
    EXPECT_TRUE(result->equal(CORBA::_tc_long));
    CORBA::IDLType_var resultDef = op->result_def();
    CORBA::PrimitiveDef_var primitive = CORBA::PrimitiveDef::_narrow(resultDef);
    ASSERT_FALSE(CORBA::is_nil(primitive));
    // Must agree with the TypeCode checked above: result and result_def are two views of the same
    // long.
    EXPECT_EQ(primitive->kind(), CORBA::pk_long);
    EXPECT_EQ(op->mode(), CORBA::OP_NORMAL);

    CORBA::ExceptionDefSeq_var raises = op->exceptions();
    // The order is that of the raises clause.
    EXPECT_EQ(ids(raises.in()), (std::vector<std::string>{outer("Failure"), outer("Empty")}));

    // describe returns one general structure for all definitions: a kind and an Any, whose content
    // depends on that kind. For an operation it is an OperationDescription.
    CORBA::Contained::Description_var d = op->describe();
    EXPECT_EQ(d->kind, CORBA::dk_Operation);
    const CORBA::OperationDescription *desc = nullptr;
    ASSERT_TRUE(d->value >>= desc);
    EXPECT_STREQ(desc->defined_in, outer("Diamond").c_str());
    EXPECT_EQ(desc->parameters.length(), 3u);
    ASSERT_EQ(desc->exceptions.length(), 2u);
    EXPECT_STREQ(desc->exceptions[0].id, outer("Failure").c_str());
}

// The lists are built once per load and every reply points into them: a
// reply must neither take them over nor leave them changed.
TEST(OperationDef, ParameterAndMemberListsAnswerEveryCallAlike)
{
    struct Row {
        const char *operation;
        std::vector<std::string> params;
    };
    // rightOp takes no parameters, so that an empty list goes through the same repeated calls as
    // the filled ones.
    const Row rows[] = {
        {"Diamond/modes", {"a", "b", "c"}},
        {"Right/rightOp", {}},
        {"Diamond/pick", {"m", "f", "l"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        auto op = ir().find<CORBA::OperationDef>(outer(row.operation).c_str());
        // One call would prove little: damage done by the first reply only shows in the second or
        // third.
        for (int call = 0; call < 3; ++call) {
            CORBA::ParDescriptionSeq_var params = op->params();
            std::vector<std::string> got;
            for (CORBA::ULong i = 0; i < params->length(); ++i)
                got.push_back(params[i].name.in());
            EXPECT_EQ(got, row.params);
        }
    }
    auto empty = ir().find<CORBA::ExceptionDef>(outer("Empty").c_str());
    auto failure = ir().find<CORBA::ExceptionDef>(outer("Failure").c_str());
    // The same for exceptions, once with no members and once with two.
    for (int call = 0; call < 3; ++call) {
        CORBA::StructMemberSeq_var none = empty->members();
        EXPECT_EQ(none->length(), 0u);
        CORBA::StructMemberSeq_var fields = failure->members();
        ASSERT_EQ(fields->length(), 2u);
        EXPECT_STREQ(fields[0].name, "reason");
        EXPECT_TRUE(fields[1].type->equal(CORBA::_tc_long));
    }
}

// Covers what modes does not have: oneway mode, a void result and a context clause.
TEST(OperationDef, OnewayAndContexts)
{
    auto fire = ir().find<CORBA::OperationDef>(outer("Diamond/fire").c_str());
    EXPECT_EQ(fire->mode(), CORBA::OP_ONEWAY);
    CORBA::TypeCode_var voidResult = fire->result();
    // A void result is a real TypeCode of kind tk_void and not a nil reference.
    EXPECT_EQ(voidResult->kind(), CORBA::tk_void);
    auto ctx = ir().find<CORBA::OperationDef>(outer("Diamond/ctx").c_str());
    CORBA::ContextIdSeq_var contexts = ctx->contexts();
    ASSERT_EQ(contexts->length(), 2u);
    EXPECT_STREQ(contexts[0], "A");
    // The trailing star is part of the context name in IDL and is handed on as written.
    EXPECT_STREQ(contexts[1], "B*");
    CORBA::ExceptionDefSeq_var none = ctx->exceptions();
    EXPECT_EQ(none->length(), 0u);
}

// position can be written and has a struct type; sum is read-only and typed by an alias.
TEST(AttributeDef, TypeAndMode)
{
    auto position = ir().find<CORBA::AttributeDef>(outer("Diamond/position").c_str());
    EXPECT_EQ(position->mode(), CORBA::ATTR_NORMAL);
    CORBA::IDLType_var def = position->type_def();
    EXPECT_EQ(def->def_kind(), CORBA::dk_Struct);
    auto sum = ir().find<CORBA::AttributeDef>(outer("Diamond/sum").c_str());
    EXPECT_EQ(sum->mode(), CORBA::ATTR_READONLY);
    CORBA::TypeCode_var type = sum->type();
    // The alias is not resolved: type() reports Total itself, though it ends in a primitive. A
    // client that wants the underlying type has to unwrap it.
    EXPECT_EQ(type->kind(), CORBA::tk_alias);
    CORBA::String_var typeId = type->id();
    EXPECT_EQ(outer("Total"), typeId.in());
}

TEST(TypeDefs, MembersOfStructsExceptionsEnumsAndUnions)
{
    auto holder = ir().find<CORBA::StructDef>(outer("Holder").c_str());
    CORBA::StructMemberSeq_var members = holder->members();
    std::vector<std::string> memberNames;
    for (CORBA::ULong i = 0; i < members->length(); ++i)
        memberNames.emplace_back(members[i].name.in());
    EXPECT_EQ(memberNames, (std::vector<std::string>{"where", "grid", "tag", "cost", "shade",
                                                     "nested", "corners"}));
    // The index follows the member list checked above: 1 is grid, 5 is nested and 6 is corners.
    EXPECT_EQ(members[1].type_def->def_kind(), CORBA::dk_Alias);
    EXPECT_EQ(members[5].type_def->def_kind(), CORBA::dk_Struct);
    // contents gives the types declared inside the struct, not its fields, so Holder holds just
    // Inner although it has seven members.
    CORBA::ContainedSeq_var nested = holder->contents(CORBA::dk_all, true);
    EXPECT_EQ(names(nested.in()), (std::vector<std::string>{"Inner"}));
    // corners has a type written in place, a sequence without a name or id. It cannot be looked up
    // and is reached only through its member.
    CORBA::SequenceDef_var corners = CORBA::SequenceDef::_narrow(members[6].type_def);
    ASSERT_FALSE(CORBA::is_nil(corners));
    EXPECT_EQ(corners->bound(), 3u);
    CORBA::IDLType_var element = corners->element_type_def();
    EXPECT_EQ(element->def_kind(), CORBA::dk_Struct);

    auto failure = ir().find<CORBA::ExceptionDef>(outer("Failure").c_str());
    CORBA::StructMemberSeq_var fields = failure->members();
    ASSERT_EQ(fields->length(), 2u);
    EXPECT_STREQ(fields[0].name, "reason");
    EXPECT_TRUE(fields[1].type->equal(CORBA::_tc_long));

    auto colour = ir().find<CORBA::EnumDef>(outer("Colour").c_str());
    CORBA::EnumMemberSeq_var enumerators = colour->members();
    ASSERT_EQ(enumerators->length(), 3u);
    // Enumerators keep their declared order, which also fixes their values: blue, at index 2, has
    // the value 2.
    EXPECT_STREQ(enumerators[2], "blue");

    auto choice = ir().find<CORBA::UnionDef>(outer("Choice").c_str());
    CORBA::TypeCode_var disc = choice->discriminator_type();
    // The discriminator, too, can be had as a TypeCode and as a definition, and both must say
    // enum.
    EXPECT_EQ(disc->kind(), CORBA::tk_enum);
    CORBA::IDLType_var discDef = choice->discriminator_type_def();
    EXPECT_EQ(discDef->def_kind(), CORBA::dk_Enum);
    // A member with two case labels takes two entries, one for each label. That is why text
    // appears twice and the length counts labels, not distinct members.
    CORBA::UnionMemberSeq_var cases = choice->members();
    ASSERT_EQ(cases->length(), 3u);
    EXPECT_STREQ(cases[1].name, "text");
    EXPECT_STREQ(cases[2].name, "text");

    auto maybe = ir().find<CORBA::UnionDef>(outer("Maybe").c_str());
    CORBA::UnionMemberSeq_var maybeCases = maybe->members();
    ASSERT_EQ(maybeCases->length(), 2u);
    // The label comes in an Any typed like the discriminator, here long. Starting from 0 makes
    // sure that the 1 below was really read.
    CORBA::Long label = 0;
    ASSERT_TRUE(maybeCases[0].label >>= label);
    EXPECT_EQ(label, 1);
    // CORBA marks the default branch with an octet of value 0 in place of a real label. The
    // variable starts at 1 so that the 0 is known to come from the extraction.
    CORBA::Octet defaultLabel = 1;
    // The to_octet wrapper is needed because octet, boolean and char are not all distinct C++
    // types, so a plain >>= could not choose between them.
    ASSERT_TRUE(maybeCases[1].label >>= CORBA::Any::to_octet(defaultLabel));
    EXPECT_EQ(defaultLabel, 0);
}

// original_type_def takes off one layer at a time. Types without a name appear as definitions of
// their own kind, with their bound, length or digits.
TEST(TypeDefs, AliasesAndAnonymousTypes)
{
    auto total = ir().find<CORBA::AliasDef>(outer("Total").c_str());
    // Total leads to Count and only Count leads to the primitive, so an alias of an alias is kept
    // as two steps.
    CORBA::IDLType_var count = total->original_type_def();
    CORBA::AliasDef_var countAlias = CORBA::AliasDef::_narrow(count);
    ASSERT_FALSE(CORBA::is_nil(countAlias));
    CORBA::String_var countName = countAlias->name();
    EXPECT_STREQ(countName, "Count");
    CORBA::IDLType_var primitive = countAlias->original_type_def();
    EXPECT_EQ(primitive->def_kind(), CORBA::dk_Primitive);

    auto short8 = ir().find<CORBA::AliasDef>(outer("Short8").c_str());
    // A bounded string is a StringDef with its bound, here 8, whereas an unbounded one is a
    // primitive, as parameter b of modes shows.
    CORBA::IDLType_var bounded = short8->original_type_def();
    CORBA::StringDef_var stringDef = CORBA::StringDef::_narrow(bounded);
    ASSERT_FALSE(CORBA::is_nil(stringDef));
    EXPECT_EQ(stringDef->bound(), 8u);

    auto wide = ir().find<CORBA::AliasDef>(outer("Wide4").c_str());
    CORBA::IDLType_var wideType = wide->original_type_def();
    CORBA::WstringDef_var wstringDef = CORBA::WstringDef::_narrow(wideType);
    ASSERT_FALSE(CORBA::is_nil(wstringDef));
    EXPECT_EQ(wstringDef->bound(), 4u);

    auto matrix = ir().find<CORBA::AliasDef>(outer("Matrix").c_str());
    // Two dimensions become an array of arrays with the first dimension outermost: length 2, whose
    // elements are arrays of length 3, whose elements are long.
    CORBA::IDLType_var outerArray = matrix->original_type_def();
    CORBA::ArrayDef_var rows = CORBA::ArrayDef::_narrow(outerArray);
    ASSERT_FALSE(CORBA::is_nil(rows));
    EXPECT_EQ(rows->length(), 2u);
    CORBA::IDLType_var innerArray = rows->element_type_def();
    CORBA::ArrayDef_var columns = CORBA::ArrayDef::_narrow(innerArray);
    ASSERT_FALSE(CORBA::is_nil(columns));
    EXPECT_EQ(columns->length(), 3u);
    CORBA::TypeCode_var cell = columns->element_type();
    EXPECT_TRUE(cell->equal(CORBA::_tc_long));

    auto five = ir().find<CORBA::AliasDef>(outer("FiveLongs").c_str());
    CORBA::IDLType_var seqType = five->original_type_def();
    CORBA::SequenceDef_var seq = CORBA::SequenceDef::_narrow(seqType);
    ASSERT_FALSE(CORBA::is_nil(seq));
    EXPECT_EQ(seq->bound(), 5u);

    auto money = ir().find<CORBA::AliasDef>(outer("Money").c_str());
    CORBA::IDLType_var fixedType = money->original_type_def();
    CORBA::FixedDef_var fixed = CORBA::FixedDef::_narrow(fixedType);
    ASSERT_FALSE(CORBA::is_nil(fixed));
    // Nine digits in all, two of them after the decimal point.
    EXPECT_EQ(fixed->digits(), 9);
    EXPECT_EQ(fixed->scale(), 2);
}

// Each primitive must come back with the kind that was asked for and a TypeCode equal to the ORB's
// own constant.
TEST(Repository, GetPrimitiveForEveryKind)
{
    struct Row {
        CORBA::PrimitiveKind kind;
        CORBA::TypeCode_ptr tc;
    };
    // The rows pair names that differ in one place: pk_objref stands for the general object
    // reference, so its TypeCode is that of CORBA::Object.
    const Row rows[] = {
        {CORBA::pk_void, CORBA::_tc_void},         {CORBA::pk_short, CORBA::_tc_short},
        {CORBA::pk_long, CORBA::_tc_long},         {CORBA::pk_ushort, CORBA::_tc_ushort},
        {CORBA::pk_ulong, CORBA::_tc_ulong},       {CORBA::pk_float, CORBA::_tc_float},
        {CORBA::pk_double, CORBA::_tc_double},     {CORBA::pk_boolean, CORBA::_tc_boolean},
        {CORBA::pk_char, CORBA::_tc_char},         {CORBA::pk_octet, CORBA::_tc_octet},
        {CORBA::pk_any, CORBA::_tc_any},           {CORBA::pk_TypeCode, CORBA::_tc_TypeCode},
        {CORBA::pk_string, CORBA::_tc_string},     {CORBA::pk_objref, CORBA::_tc_Object},
        {CORBA::pk_longlong, CORBA::_tc_longlong}, {CORBA::pk_ulonglong, CORBA::_tc_ulonglong},
        {CORBA::pk_wchar, CORBA::_tc_wchar},       {CORBA::pk_wstring, CORBA::_tc_wstring},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind);
        CORBA::PrimitiveDef_var p = ir().repository()->get_primitive(row.kind);
        ASSERT_FALSE(CORBA::is_nil(p));
        EXPECT_EQ(p->kind(), row.kind);
        CORBA::TypeCode_var tc = p->type();
        EXPECT_TRUE(tc->equal(row.tc));
    }
    // pk_null names no IDL type, and the answer is nil and not an exception.
    CORBA::PrimitiveDef_var none = ir().repository()->get_primitive(CORBA::pk_null);
    EXPECT_TRUE(CORBA::is_nil(none));
}

// Values arrive as an Any, and each extraction succeeds only if the Any holds exactly that type.
// The checks therefore cover the declared type as well as the value.
TEST(ConstantDef, ValuesOfEveryKind)
{
    // Fetches one constant anew on every call. The result is an owning temporary that lives until
    // the end of the calling statement, which is enough when the value is copied out.
    auto value = [](const std::string &name) {
        auto c = ir().find<CORBA::ConstantDef>(outer(name).c_str());
        CORBA::Any_var v = c->value();
        return v;
    };
    CORBA::Long answer = 0;
    EXPECT_TRUE(value("Answer").in() >>= answer);
    EXPECT_EQ(answer, 42);
    const char *greeting = nullptr;
    // Held in a variable, unlike the numbers, because greeting will point into this Any and would
    // dangle once a temporary was gone.
    CORBA::Any_var g = value("Greeting");
    ASSERT_TRUE(g.in() >>= greeting);
    // The value holds a real tab character, which must arrive unchanged and not as a backslash and
    // a t.
    EXPECT_STREQ(greeting, "hi\tthere");
    CORBA::Double half = 0;
    EXPECT_TRUE(value("Half").in() >>= half);
    EXPECT_EQ(half, 0.5);
    CORBA::Boolean yes = false;
    // Boolean and char need the to_boolean and to_char wrappers for the same reason as an octet
    // does.
    EXPECT_TRUE(value("Yes").in() >>= CORBA::Any::to_boolean(yes));
    EXPECT_TRUE(yes);
    CORBA::Char letter = 0;
    EXPECT_TRUE(value("Letter").in() >>= CORBA::Any::to_char(letter));
    EXPECT_EQ(letter, 'x');
    CORBA::ULongLong big = 0;
    EXPECT_TRUE(value("Big").in() >>= big);
    // The largest unsigned 64-bit value, 2 to the power 64 minus 1. It would come out wrong if it
    // passed through a signed or floating type on the way.
    EXPECT_EQ(big, 18446744073709551615ull);

    CORBA::Any_var limit = value("Limit");
    CORBA::TypeCode_var limitType = limit->type();
    EXPECT_EQ(limitType->kind(), CORBA::tk_alias); // keeps its declared type
    // The definition view has to name the alias as well, in step with the type inside the Any.
    auto limitDef = ir().find<CORBA::ConstantDef>(outer("Limit").c_str());
    CORBA::IDLType_var limitTypeDef = limitDef->type_def();
    EXPECT_EQ(limitTypeDef->def_kind(), CORBA::dk_Alias);

    CORBA::Any_var favourite = value("Favourite");
    CORBA::TypeCode_var favouriteType = favourite->type();
    // Only the kind is checked: the value stays an enum and is not turned into a plain number.
    EXPECT_EQ(favouriteType->kind(), CORBA::tk_enum);
}

// Tries creating, renaming and destroying. The first call also checks the minor code and that
// nothing was completed; the others check the exception type alone.
TEST(WriteSide, AnswersNoImplement)
{
    CORBA::Repository_ptr repo = ir().repository();
    expectRefusal<CORBA::NO_IMPLEMENT>([&] { repo->create_module("IDL:X:1.0", "X", "1.0"); },
                                       omni::NO_IMPLEMENT_Unsupported);
    auto point = ir().find<CORBA::StructDef>(outer("Point").c_str());
    EXPECT_THROW(point->name("Other"), CORBA::NO_IMPLEMENT);
    EXPECT_THROW(point->destroy(), CORBA::NO_IMPLEMENT);
    auto diamond = ir().find<CORBA::InterfaceDef>(outer("Diamond").c_str());
    CORBA::ParDescriptionSeq params;
    CORBA::ExceptionDefSeq raises;
    CORBA::ContextIdSeq contexts;
    // The nil result type and the empty lists are enough, since the call is refused whatever it
    // carries.
    EXPECT_THROW(diamond->create_operation("IDL:op:1.0", "op", "1.0", CORBA::IDLType::_nil(),
                                           CORBA::OP_NORMAL, params, raises, contexts),
                 CORBA::NO_IMPLEMENT);
    // still served after the refusals
    CORBA::String_var name = point->name();
    // Still the old name, and still there: neither the attempt to rename nor the one to destroy
    // had any effect.
    EXPECT_STREQ(name, "Point");
}

} // namespace
