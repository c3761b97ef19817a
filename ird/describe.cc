/*
 * Answers read requests by turning indexed definitions into CORBA descriptions, sequences and
 * object references. Definitions name one another by integer index, so the container walks gather
 * a list of indexes first, through members and matches, and build references or descriptions from
 * it at the end. describe picks the description struct by kind and wraps it in an Any;
 * describeContents calls it for each entry it keeps. Parameter and member lists are handed to the
 * contents under the definition's index, with a callback that builds them. Returned sequence and
 * description pointers belong to the caller, while the list functions return references the caller
 * must not free.
 */
#include "ird/describe.h"

#include "ird/typecodes.h"

#include <algorithm>

namespace tessarin::ird {

namespace {

// dk_Typedef stands for a whole group of kinds, so it is tested by hand. Any other limit must
// equal the definition's own kind: dk_Struct finds a struct but not an alias of one.
bool matches(const Definition &d, CORBA::DefinitionKind limit)
{
    if (limit == CORBA::dk_all)
        return true;
    if (limit == CORBA::dk_Typedef)
        return d.kind == Kind::Struct || d.kind == Kind::Union || d.kind == Kind::Enum ||
               d.kind == Kind::Alias || d.kind == Kind::Native || d.kind == Kind::ValueBox;
    return definitionKind(d.kind) == limit;
}

// The definitions a container holds, with inherited ones for interfaces and
// values unless excluded.
std::vector<int> members(const Contents &contents, int container, bool excludeInherited)
{
    // The container's own entries come first and inherited ones are appended, so a caller that
    // cuts the list short drops inherited entries before own ones.
    std::vector<int> result = contents.contentsOf(container);
    // kNone is the repository, not an index, so it must return before contents.at is reached.
    if (container == kNone || excludeInherited)
        return result;
    const Definition &d = contents.at(container);
    if (!d.isInterface() && d.kind != Kind::Value)
        return result;
    // allBases gives each base once, so a base reached along two paths adds its entries once. It
    // follows bases only: the interfaces a value supports add nothing here.
    for (int base : allBases(contents, d)) {
        const std::vector<int> &inherited = contents.at(base).contents;
        result.insert(result.end(), inherited.begin(), inherited.end());
    }
    return result;
}

// Keeps the order of list. The _var frees the sequence if making a reference throws; _retn then
// passes ownership to the caller.
CORBA::ContainedSeq *referenceSeq(const Service &service, const Contents &contents,
                                  const std::vector<int> &list)
{
    CORBA::ContainedSeq_var seq = new CORBA::ContainedSeq;
    seq->length(static_cast<CORBA::ULong>(list.size()));
    for (CORBA::ULong i = 0; i < seq->length(); ++i)
        seq[i] = service.typed<CORBA::Contained>(contents, list[i]);
    return seq._retn();
}

// Appends matches depth first, a container before what it holds, and descends into containers
// whether or not they matched. A level of -1 means no limit and is passed on unchanged. With
// levels 2, the entries here are compared, then the call for each nested container gets 1,
// compares its entries and goes no deeper. Nothing removes duplicates from out, so an inherited
// definition appears once for each container it is reached through.
void collectByName(const Contents &contents, int container, std::string_view name,
                   CORBA::Long levels, CORBA::DefinitionKind limit, bool excludeInherited,
                   std::vector<int> &out)
{
    for (int i : members(contents, container, excludeInherited)) {
        const Definition &d = contents.at(i);
        if (d.name == name && matches(d, limit))
            out.push_back(i);
        if (d.isContainer() && (levels == -1 || levels > 1))
            collectByName(contents, i, name, levels == -1 ? -1 : levels - 1, limit,
                          excludeInherited, out);
    }
}

// Returns a new reference that the receiver must release; the contents keep their own.
CORBA::TypeCode_ptr typeOf(const Contents &contents, int index)
{
    return CORBA::TypeCode::_duplicate(contents.at(index).typecode);
}

// A template because the CORBA description structs have these four fields but no common base. The
// strings are assigned as const char pointers, which the CORBA string members copy, so the result
// does not depend on the contents staying loaded.
template <class Description>
void fillHeader(Description &out, const Contents &contents, const Definition &def)
{
    out.name = def.name.c_str();
    out.id = def.id.c_str();
    out.defined_in = definedIn(contents, def);
    out.version = def.version.c_str();
}

void describeException(CORBA::ExceptionDescription &out, const Contents &contents,
                       const Definition &def)
{
    fillHeader(out, contents, def);
    out.type = CORBA::TypeCode::_duplicate(def.typecode);
}

// For a value, flag means abstract. Only the first base can become base_value, and only when it is
// not abstract; the rest go to the abstract list. Bases C, A1, A2 with C concrete give base_value
// C and abstracts A1, A2. If the first is abstract, base_value stays empty and all of them are
// listed as abstract.
void describeValue(CORBA::ValueDescription &out, const Contents &contents, const Definition &def)
{
    fillHeader(out, contents, def);
    out.is_abstract = def.flag;
    out.is_custom = def.custom;
    out.is_truncatable = def.truncatable;
    std::vector<int> abstractBases;
    out.base_value = "";
    for (int b : def.bases) {
        if (contents.at(b).flag || b != def.bases.front())
            abstractBases.push_back(b);
        else
            out.base_value = contents.at(b).id.c_str();
    }
    // baseIds returns sequences the caller owns. The assignments below copy them, and the _vars
    // free the originals on return.
    CORBA::RepositoryIdSeq_var supported = baseIds(contents, def.supports);
    CORBA::RepositoryIdSeq_var abstracts = baseIds(contents, abstractBases);
    out.supported_interfaces = supported.in();
    out.abstract_base_values = abstracts.in();
}

// Inserting by reference selects the copying form of the operator, so describe can pass a local
// struct that goes away at the end of its case. Inserting a pointer would hand over ownership
// instead.
template <class T> void insert(CORBA::Any &any, T &description)
{
    any <<= description;
}

} // namespace

// The pointer leads into the contents' own string: it is valid only while they live and must not
// be freed.
const char *definedIn(const Contents &contents, const Definition &def)
{
    return def.container == kNone ? "" : contents.at(def.container).id.c_str();
}

// Uses an explicit stack, filled in reverse so that the first declared base is popped first. For D
// with bases B and C, which both have base A, the stack starts as C, B; popping B pushes A, so the
// result is B, A, C, and the second A that C pushes is skipped. The definition itself is not in
// the result.
std::vector<int> allBases(const Contents &contents, const Definition &def)
{
    std::vector<int> result;
    std::vector<int> stack(def.bases.rbegin(), def.bases.rend());
    while (!stack.empty()) {
        int b = stack.back();
        stack.pop_back();
        // Skipping a base already listed also skips its bases, so a shared ancestor is expanded
        // once and the loop ends even if bases formed a cycle.
        if (std::find(result.begin(), result.end(), b) != result.end())
            continue;
        result.push_back(b);
        const std::vector<int> &more = contents.at(b).bases;
        stack.insert(stack.end(), more.rbegin(), more.rend());
    }
    return result;
}

// A null id is compared as an empty one. The id of CORBA::Object is true for any definition,
// without a look at its bases.
bool isA(const Contents &contents, const Definition &def, const char *id)
{
    std::string_view wanted(id ? id : "");
    if (def.id == wanted || wanted == "IDL:omg.org/CORBA/Object:1.0")
        return true;
    for (int b : allBases(contents, def))
        if (contents.at(b).id == wanted)
            return true;
    return false;
}

// Translates just the indexes given, in their order, without following further bases; the caller
// owns the result.
CORBA::RepositoryIdSeq *baseIds(const Contents &contents, const std::vector<int> &bases)
{
    CORBA::RepositoryIdSeq_var ids = new CORBA::RepositoryIdSeq;
    ids->length(static_cast<CORBA::ULong>(bases.size()));
    for (CORBA::ULong i = 0; i < ids->length(); ++i)
        ids[i] = contents.at(bases[i]).id.c_str();
    return ids._retn();
}

namespace {

// One type index per parameter supplies both the TypeCode and the reference to the type's
// definition, so the two agree.
std::unique_ptr<CORBA::ParDescriptionSeq>
buildParameters(const Service &service, const Contents &contents, const Definition &op)
{
    auto seq = std::make_unique<CORBA::ParDescriptionSeq>();
    seq->length(static_cast<CORBA::ULong>(op.params.size()));
    for (CORBA::ULong i = 0; i < seq->length(); ++i) {
        const Param &p = op.params[i];
        (*seq)[i].name = p.name.c_str();
        (*seq)[i].type = typeOf(contents, p.type);
        (*seq)[i].type_def = service.typed<CORBA::IDLType>(contents, p.type);
        (*seq)[i].mode = static_cast<CORBA::ParameterMode>(p.mode);
    }
    return seq;
}

std::unique_ptr<CORBA::StructMemberSeq>
buildStructMembers(const Service &service, const Contents &contents, const Definition &def)
{
    auto seq = std::make_unique<CORBA::StructMemberSeq>();
    seq->length(static_cast<CORBA::ULong>(def.members.size()));
    for (CORBA::ULong i = 0; i < seq->length(); ++i) {
        const Member &m = def.members[i];
        (*seq)[i].name = m.name.c_str();
        (*seq)[i].type = typeOf(contents, m.type);
        (*seq)[i].type_def = service.typed<CORBA::IDLType>(contents, m.type);
    }
    return seq;
}

std::unique_ptr<CORBA::UnionMemberSeq>
buildUnionMembers(const Service &service, const Contents &contents, const Definition &def)
{
    auto seq = std::make_unique<CORBA::UnionMemberSeq>();
    seq->length(static_cast<CORBA::ULong>(def.members.size()));
    for (CORBA::ULong i = 0; i < seq->length(); ++i) {
        const Member &m = def.members[i];
        (*seq)[i].name = m.name.c_str();
        // A union's type index names its discriminator, and the label is built with the
        // discriminator's type code, not with the member's.
        unionLabel((*seq)[i].label, m, contents.at(def.type).typecode);
        (*seq)[i].type = typeOf(contents, m.type);
        (*seq)[i].type_def = service.typed<CORBA::IDLType>(contents, m.type);
    }
    return seq;
}

} // namespace

// The list is filed under op.index, so op must come from these contents. The builder captures its
// arguments by reference and is usable only during this call. The same holds for the two functions
// below.
const CORBA::ParDescriptionSeq &parameters(const Service &service, const Contents &contents,
                                           const Definition &op)
{
    return contents.parameters(op.index, [&] { return buildParameters(service, contents, op); });
}

const CORBA::StructMemberSeq &structMembers(const Service &service, const Contents &contents,
                                            const Definition &def)
{
    return contents.structMembers(def.index,
                                  [&] { return buildStructMembers(service, contents, def); });
}

const CORBA::UnionMemberSeq &unionMembers(const Service &service, const Contents &contents,
                                          const Definition &def)
{
    return contents.unionMembers(def.index,
                                 [&] { return buildUnionMembers(service, contents, def); });
}

// Fills a struct the caller supplies, so describeInterface can write straight into its sequence
// element and describe into a local.
void describeOperation(CORBA::OperationDescription &out, const Service &service,
                       const Contents &contents, const Definition &op)
{
    fillHeader(out, contents, op);
    out.result = typeOf(contents, op.type);
    out.mode = op.operationMode();
    out.contexts.length(static_cast<CORBA::ULong>(op.names.size()));
    for (CORBA::ULong i = 0; i < out.contexts.length(); ++i)
        out.contexts[i] = op.names[i].c_str();
    // Copies the list the contents own, so the description can be changed or freed without
    // touching it.
    out.parameters = parameters(service, contents, op);
    out.exceptions.length(static_cast<CORBA::ULong>(op.raises.size()));
    // Raised exceptions are stored as indexes and described in full here, type code included.
    for (CORBA::ULong i = 0; i < out.exceptions.length(); ++i)
        describeException(out.exceptions[i], contents, contents.at(op.raises[i]));
}

void describeAttribute(CORBA::AttributeDescription &out, const Contents &contents,
                       const Definition &attr)
{
    fillHeader(out, contents, attr);
    out.type = typeOf(contents, attr.type);
    out.mode = attr.attributeMode();
}

CORBA::InterfaceDef::FullInterfaceDescription *
describeInterface(const Service &service, const Contents &contents, const Definition &iface)
{
    auto *out = new CORBA::InterfaceDef::FullInterfaceDescription;
    // The _var owns the description from here on and frees it if a later step throws; out remains
    // as a plain pointer for access.
    CORBA::InterfaceDef::FullInterfaceDescription_var owner = out;
    fillHeader(*out, contents, iface);
    // base_interfaces names the direct bases only, whereas the operations and attributes below
    // come from indirect bases too.
    CORBA::RepositoryIdSeq_var bases = baseIds(contents, iface.bases);
    out->base_interfaces = bases.in();
    out->type = CORBA::TypeCode::_duplicate(iface.typecode);
    // operations and attributes of the interface and every base
    for (int i : members(contents, iface.index, false)) {
        const Definition &d = contents.at(i);
        if (d.kind == Kind::Operation) {
            // The sequence grows before its last element is taken, because growing can move the
            // elements and leave an earlier reference dangling.
            out->operations.length(out->operations.length() + 1);
            describeOperation(out->operations[out->operations.length() - 1], service, contents, d);
        } else if (d.kind == Kind::Attribute) {
            out->attributes.length(out->attributes.length() + 1);
            describeAttribute(out->attributes[out->attributes.length() - 1], contents, d);
        }
    }
    return owner._retn();
}

// The kind field and the struct inside the Any are chosen from the same def.kind. A kind that
// needs its own struct needs a case here, or it falls to the default and is sent as a
// TypeDescription.
CORBA::Contained::Description *describe(const Service &service, const Contents &contents,
                                        const Definition &def)
{
    CORBA::Contained::Description_var out = new CORBA::Contained::Description;
    out->kind = definitionKind(def.kind);
    switch (def.kind) {
    case Kind::Module: {
        CORBA::ModuleDescription d;
        fillHeader(d, contents, def);
        insert(out->value, d);
        break;
    }
    case Kind::Interface:
    case Kind::AbstractInterface:
    case Kind::LocalInterface: {
        CORBA::InterfaceDescription d;
        fillHeader(d, contents, def);
        CORBA::RepositoryIdSeq_var bases = baseIds(contents, def.bases);
        d.base_interfaces = bases.in();
        insert(out->value, d);
        break;
    }
    case Kind::Operation: {
        CORBA::OperationDescription d;
        describeOperation(d, service, contents, def);
        insert(out->value, d);
        break;
    }
    case Kind::Attribute: {
        CORBA::AttributeDescription d;
        describeAttribute(d, contents, def);
        insert(out->value, d);
        break;
    }
    case Kind::Exception: {
        CORBA::ExceptionDescription d;
        describeException(d, contents, def);
        insert(out->value, d);
        break;
    }
    case Kind::Constant: {
        CORBA::ConstantDescription d;
        fillHeader(d, contents, def);
        // A constant's type is that of the definition its type index names, and its value is built
        // with the same type code.
        d.type = typeOf(contents, def.type);
        constantValue(d.value, def, contents.at(def.type).typecode);
        insert(out->value, d);
        break;
    }
    case Kind::Value: {
        CORBA::ValueDescription d;
        describeValue(d, contents, def);
        insert(out->value, d);
        break;
    }
    // Type definitions such as structs, enums and aliases arrive here; they report their own type
    // code.
    default: {
        CORBA::TypeDescription d;
        fillHeader(d, contents, def);
        d.type = CORBA::TypeCode::_duplicate(def.typecode);
        insert(out->value, d);
        break;
    }
    }
    return out._retn();
}

// A null name is searched as an empty one, since a string cannot be built from a null pointer.
CORBA::Contained_ptr lookup(const Service &service, const Contents &contents, int container,
                            const char *searchName)
{
    int found = contents.lookup(container, searchName ? searchName : "");
    return service.typed<CORBA::Contained>(contents, found);
}

// Looks at direct and inherited entries only and does not enter nested containers.
CORBA::ContainedSeq *contentsOf(const Service &service, const Contents &contents, int container,
                                CORBA::DefinitionKind limit, bool excludeInherited)
{
    std::vector<int> list;
    for (int i : members(contents, container, excludeInherited))
        if (matches(contents.at(i), limit))
            list.push_back(i);
    return referenceSeq(service, contents, list);
}

CORBA::ContainedSeq *lookupName(const Service &service, const Contents &contents, int container,
                                const char *searchName, CORBA::Long levels,
                                CORBA::DefinitionKind limit, bool excludeInherited)
{
    std::vector<int> list;
    // Zero levels must be stopped here, because collectByName compares the entries of its first
    // container whatever the level.
    if (levels != 0)
        collectByName(contents, container, searchName ? searchName : "", levels, limit,
                      excludeInherited, list);
    return referenceSeq(service, contents, list);
}

CORBA::Container::DescriptionSeq *describeContents(const Service &service, const Contents &contents,
                                                   int container, CORBA::DefinitionKind limit,
                                                   bool excludeInherited, CORBA::Long max)
{
    std::vector<int> list;
    // max counts the entries that pass the filter, not those examined: with max 2 and five matches
    // the first two are kept. A negative max sets no limit, and 0 gives an empty sequence.
    for (int i : members(contents, container, excludeInherited))
        if (matches(contents.at(i), limit) && (max < 0 || list.size() < std::size_t(max)))
            list.push_back(i);
    CORBA::Container::DescriptionSeq_var seq = new CORBA::Container::DescriptionSeq;
    seq->length(static_cast<CORBA::ULong>(list.size()));
    for (CORBA::ULong i = 0; i < seq->length(); ++i) {
        const Definition &d = contents.at(list[i]);
        CORBA::Contained::Description_var one = describe(service, contents, d);
        seq[i].contained_object = service.typed<CORBA::Contained>(contents, d.index);
        seq[i].kind = one->kind;
        // Copies the Any, because one frees its description at the end of each pass.
        seq[i].value = one->value;
    }
    return seq._retn();
}

} // namespace tessarin::ird
