/*
 * Turns the line-based text description into a table of definitions that refer to one another by
 * index, and answers lookups on it by repository id, name or scoped name. Loader does the
 * building: the header sizes the table, each line fills the slot it names, and then missing
 * primitives, absolute names, the id map, TypeCodes and the lazy reply slots are added in that
 * order. The table must not grow once the id map exists, because the map's keys point into the
 * definitions. Contents::parse hands the result out as const, and malformed text ends in a
 * LoadError.
 */
#include "ird/model.h"

#include "ird/identifiers.h"

#include "ird/typecodes.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessarin::ird {

namespace {

// Empty text gives no parts, which is how an empty list field becomes an empty list; otherwise
// empty parts are kept, so "a,,b" gives three. The parts are views into `text`, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    if (text.empty())
        return parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Undoes the escapes that let a field hold a tab or a newline, so it must run after the text is
// split. A backslash before any other character yields that character, and a lone one at the end
// is kept.
std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            c = n == 't' ? '\t' : n == 'n' ? '\n' : n;
        }
        out.push_back(c);
    }
    return out;
}

// Accepts a decimal number with an optional minus sign that fills the whole text. Empty text,
// "12x" and values too large for long long are all refused.
long long number(std::string_view text)
{
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw LoadError("bad number \"" + std::string(text) + "\" in description");
    return value;
}

struct KindName {
    std::string_view name;
    Kind kind;
};

// The words the description uses in its second field. A new Kind needs a row here and a case in
// Loader::readDetails.
constexpr KindName kKinds[] = {
    {"module", Kind::Module},
    {"interface", Kind::Interface},
    {"abstract_interface", Kind::AbstractInterface},
    {"local_interface", Kind::LocalInterface},
    {"operation", Kind::Operation},
    {"attribute", Kind::Attribute},
    {"struct", Kind::Struct},
    {"union", Kind::Union},
    {"enum", Kind::Enum},
    {"alias", Kind::Alias},
    {"exception", Kind::Exception},
    {"constant", Kind::Constant},
    {"native", Kind::Native},
    {"value", Kind::Value},
    {"value_box", Kind::ValueBox},
    {"primitive", Kind::Primitive},
    {"string", Kind::String},
    {"wstring", Kind::Wstring},
    {"sequence", Kind::Sequence},
    {"array", Kind::Array},
    {"fixed", Kind::Fixed},
};

struct PrimitiveName {
    std::string_view name;
    CORBA::PrimitiveKind kind;
};

// Used both to read primitive lines and, in addMissingPrimitives, to create the ones a description
// leaves out. Each kind also indexes a table that ends at pk_value_base, so a row with a higher
// kind would need a larger table.
constexpr PrimitiveName kPrimitives[] = {
    {"null", CORBA::pk_null},
    {"void", CORBA::pk_void},
    {"short", CORBA::pk_short},
    {"long", CORBA::pk_long},
    {"ushort", CORBA::pk_ushort},
    {"ulong", CORBA::pk_ulong},
    {"float", CORBA::pk_float},
    {"double", CORBA::pk_double},
    {"boolean", CORBA::pk_boolean},
    {"char", CORBA::pk_char},
    {"octet", CORBA::pk_octet},
    {"any", CORBA::pk_any},
    {"TypeCode", CORBA::pk_TypeCode},
    {"Principal", CORBA::pk_Principal},
    {"string", CORBA::pk_string},
    {"objref", CORBA::pk_objref},
    {"longlong", CORBA::pk_longlong},
    {"ulonglong", CORBA::pk_ulonglong},
    {"longdouble", CORBA::pk_longdouble},
    {"wchar", CORBA::pk_wchar},
    {"wstring", CORBA::pk_wstring},
    {"value_base", CORBA::pk_value_base},
};

Kind kindNamed(std::string_view name)
{
    for (const auto &k : kKinds)
        if (k.name == name)
            return k.kind;
    throw LoadError("unknown definition kind \"" + std::string(name) + "\" in description");
}

CORBA::PrimitiveKind primitiveNamed(std::string_view name)
{
    for (const auto &p : kPrimitives)
        if (p.name == name)
            return p.kind;
    throw LoadError("unknown primitive type \"" + std::string(name) + "\" in description");
}

} // namespace

// Builds a Contents from the description's lines; checks every index it reads.
class Loader {
public:
    // Both the text and the ORB are borrowed and must stay valid until run returns.
    Loader(std::string_view text, CORBA::ORB_ptr orb, std::uint32_t generation)
        : text_(text), orb_(orb)
    {
        contents_->generation_ = generation;
    }

    std::shared_ptr<Contents> run()
    {
        std::vector<std::string_view> lines = split(text_, '\n');
        if (lines.empty())
            throw LoadError("empty description");
        readHeader(lines[0]);
        // Blank lines are skipped, among them the empty part that split yields after a final
        // newline.
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty())
                readLine(lines[i]);
        // A slot keeps index kNone until its line is read. A header that announces three
        // definitions followed by only two lines is refused here, and so is a reference to a slot
        // that was never filled.
        for (const Definition &d : defs())
            if (d.index == kNone)
                throw LoadError("description lacks a definition it refers to");
        // Must come before finish: it appends to the table, which can move the id strings that the
        // id map points into, and finish sizes the lazy slots by the final count.
        addMissingPrimitives();
        finish();
        return contents_;
    }

private:
    std::string_view text_;
    CORBA::ORB_ptr orb_;
    std::shared_ptr<Contents> contents_ = std::make_shared<Contents>();

    std::vector<Definition> &defs() { return contents_->defs_; }

    void readHeader(std::string_view header)
    {
        std::vector<std::string_view> f = split(header, ' ');
        if (f.size() != 3 || f[0] != "tessarin-ird" || f[1] != "1")
            throw LoadError("not a tessarin-ird description");
        // One line per definition: a count the text cannot hold is refused
        // before anything is allocated for it.
        long long count = number(f[2]);
        if (count < 0 || static_cast<unsigned long long>(count) > text_.size())
            throw LoadError("definition count out of range in description");
        // Every slot exists before the first line is read, so a line may refer to a definition
        // that comes later, and references to slots stay valid while lines are read.
        defs().resize(static_cast<std::size_t>(count));
    }

    // Checks the range only, since the definition may not have been read yet; run makes sure
    // afterwards that each slot was filled. Negative numbers are refused, so a caller that allows
    // "none" has to test for it first.
    int reference(std::string_view text)
    {
        long long i = number(text);
        if (i < 0 || static_cast<std::size_t>(i) >= defs().size())
            throw LoadError("definition index out of range in description");
        return static_cast<int>(i);
    }

    std::vector<int> references(std::string_view text)
    {
        std::vector<int> result;
        for (auto part : split(text, ','))
            result.push_back(reference(part));
        return result;
    }

    // Tells a missing field, which is an error, from one that is present but empty, which is
    // valid.
    static std::string_view field(const std::vector<std::string_view> &f, std::size_t i)
    {
        if (i >= f.size())
            throw LoadError("missing field in description");
        return f[i];
    }

    // Fields 0 to 5 are common to every kind: index, kind, container, name, id and version. What
    // follows from field 6 on depends on the kind.
    void readLine(std::string_view line)
    {
        std::vector<std::string_view> f = split(line, '\t');
        Definition &d = defs().at(static_cast<std::size_t>(reference(field(f, 0))));
        if (d.index != kNone)
            throw LoadError("definition given twice in description");
        d.index = reference(field(f, 0));
        d.kind = kindNamed(field(f, 1));
        long long container = number(field(f, 2));
        // Any negative number means the repository itself; others must be a valid index.
        d.container = container < 0 ? kNone : reference(field(f, 2));
        d.name = unescape(field(f, 3));
        d.id = unescape(field(f, 4));
        d.version = unescape(field(f, 5));
        readDetails(d, f);
        // Children are listed in the order of their lines, not by index, and the container's own
        // line may come later. Types without an id are left out, so lookups by name cannot reach
        // them.
        if (!d.isAnonymous()) {
            if (d.container == kNone)
                contents_->topLevel_.push_back(d.index);
            else
                defs()[static_cast<std::size_t>(d.container)].contents.push_back(d.index);
        }
    }

    // "x:3,y:5" gives member x of type 3 and member y of type 5.
    void readMembers(Definition &d, std::string_view text)
    {
        for (auto m : split(text, ',')) {
            std::vector<std::string_view> p = split(m, ':');
            Member member;
            member.name = std::string(field(p, 0));
            member.type = reference(field(p, 1));
            d.members.push_back(std::move(member));
        }
    }

    // Each entry is name:type:label, with "*" as the label of the default case. An entry holds one
    // label, so "a:3:1,a:3:2" yields two members named a.
    void readUnionMembers(Definition &d, std::string_view text)
    {
        for (auto m : split(text, ',')) {
            std::vector<std::string_view> p = split(m, ':');
            Member member;
            member.name = std::string(field(p, 0));
            member.type = reference(field(p, 1));
            member.isDefault = field(p, 2) == "*";
            member.label = member.isDefault ? 0 : number(field(p, 2));
            d.members.push_back(std::move(member));
        }
    }

    // Fields 6 to 8 are the abstract, custom and truncatable flags. Members put the access first,
    // unlike those of structs: "1:x:4" is a public member x of type 4.
    void readValue(Definition &d, const std::vector<std::string_view> &f)
    {
        d.flag = field(f, 6) == "1";
        d.custom = field(f, 7) == "1";
        d.truncatable = field(f, 8) == "1";
        d.bases = references(field(f, 9));
        d.supports = references(field(f, 10));
        for (auto m : split(field(f, 11), ',')) {
            std::vector<std::string_view> p = split(m, ':');
            Member member;
            member.access = static_cast<int>(number(field(p, 0)));
            member.name = std::string(field(p, 1));
            member.type = reference(field(p, 2));
            d.members.push_back(std::move(member));
        }
    }

    // Parameters are mode:name:type, the mode being a CORBA::ParameterMode number: "0:a:3,1:b:5"
    // is an in parameter a of type 3 and an out parameter b of type 5.
    void readOperation(Definition &d, const std::vector<std::string_view> &f)
    {
        d.type = reference(field(f, 6));
        d.flag = field(f, 7) == "1";
        for (auto p : split(field(f, 8), ',')) {
            std::vector<std::string_view> q = split(p, ':');
            Param param;
            param.mode = static_cast<int>(number(field(q, 0)));
            param.name = std::string(field(q, 1));
            param.type = reference(field(q, 2));
            d.params.push_back(std::move(param));
        }
        d.raises = references(field(f, 9));
        // Split before unescaping, so that only the separators between contexts divide the field.
        for (auto c : split(field(f, 10), ','))
            d.names.push_back(unescape(c));
    }

    void readDetails(Definition &d, const std::vector<std::string_view> &f)
    {
        // Names every Kind and has no default, so a compiler that checks switches over enums can
        // report a kind added without a case.
        switch (d.kind) {
        case Kind::Module:
        case Kind::Native:
            break;
        case Kind::Interface:
        case Kind::AbstractInterface:
        case Kind::LocalInterface:
            d.bases = references(field(f, 6));
            break;
        case Kind::Operation:
            readOperation(d, f);
            break;
        case Kind::Attribute:
            d.type = reference(field(f, 6));
            d.flag = field(f, 7) == "1";
            break;
        case Kind::Struct:
        case Kind::Exception:
            readMembers(d, field(f, 6));
            break;
        case Kind::Union:
            d.type = reference(field(f, 6));
            readUnionMembers(d, field(f, 7));
            break;
        case Kind::Enum:
            // The position in names is the enumerator's ordinal, so the order must be kept.
            for (auto e : split(field(f, 6), ','))
                d.names.emplace_back(e);
            break;
        case Kind::Alias:
        case Kind::ValueBox:
            d.type = reference(field(f, 6));
            break;
        case Kind::Constant:
            d.type = reference(field(f, 6));
            // Kept as text; no conversion to the constant's type happens while loading.
            d.value = unescape(field(f, 7));
            break;
        case Kind::Value:
            readValue(d, f);
            break;
        case Kind::Primitive:
            d.primitive = primitiveNamed(field(f, 6));
            break;
        case Kind::String:
        case Kind::Wstring:
            d.bound = static_cast<std::uint32_t>(number(field(f, 6)));
            break;
        case Kind::Sequence:
        case Kind::Array:
            // One length per definition, so an array of two dimensions is an array whose element
            // type is another array.
            d.bound = static_cast<std::uint32_t>(number(field(f, 6)));
            d.type = reference(field(f, 7));
            break;
        case Kind::Fixed:
            d.bound = static_cast<std::uint32_t>(number(field(f, 6)));
            d.scale = static_cast<int>(number(field(f, 7)));
            break;
        }
    }

    // get_primitive answers for every kind, used in the IDL or not.
    void addMissingPrimitives()
    {
        std::vector<int> &table = contents_->primitives_;
        table.assign(CORBA::pk_value_base + 1, kNone);
        // A primitive that the description defines keeps its own index, and the loop below only
        // fills the gaps.
        for (const Definition &d : defs())
            if (d.kind == Kind::Primitive)
                table[d.primitive] = d.index;
        for (const auto &p : kPrimitives) {
            if (table[p.kind] != kNone)
                continue;
            // With ten definitions of which one is long, null becomes 10, void 11, short 12, and
            // ushort 13, as long is skipped. The new entries have no id, so they count as
            // anonymous and get neither an absolute name nor a place in the id map.
            Definition d;
            d.kind = Kind::Primitive;
            d.primitive = p.kind;
            d.index = static_cast<int>(defs().size());
            table[p.kind] = d.index;
            defs().push_back(std::move(d));
        }
    }

    // Builds the name from the outermost scope inwards and stores it in each definition on the
    // way, so a container shared by many members is worked out once. Anonymous types keep an empty
    // name.
    const std::string &absoluteName(Definition &d, std::size_t depth = 0)
    {
        // A chain of distinct containers cannot be longer than the table, so a greater depth means
        // a cycle, such as 2 inside 3 inside 2. Without this test the recursion would not end.
        if (depth > defs().size())
            throw LoadError("definitions contain each other in the description");
        if (d.absoluteName.empty() && !d.isAnonymous()) {
            std::string scope =
                d.container == kNone
                    ? std::string()
                    : absoluteName(defs()[static_cast<std::size_t>(d.container)], depth + 1);
            d.absoluteName = scope + "::" + d.name;
        }
        return d.absoluteName;
    }

    void finish()
    {
        for (Definition &d : defs())
            absoluteName(d);
        // The keys are views of the ids held in the table, so neither the table nor an id may
        // change from here on. Of two definitions with the same id, emplace keeps the one with the
        // lower index.
        for (const Definition &d : defs())
            if (!d.isAnonymous())
                contents_->byId_.emplace(d.id, d.index);
        buildTypeCodes(defs(), orb_);
        // One empty slot per definition, so that a definition's index also selects its cached
        // replies; an index past the end is refused by LazySlots.
        contents_->references_.resize(defs().size());
        contents_->parameters_.resize(defs().size());
        contents_->structMembers_.resize(defs().size());
        contents_->unionMembers_.resize(defs().size());
    }
};

// Names, ids and values are copied out of `text`, so the caller may free it once this returns.
std::shared_ptr<const Contents> Contents::parse(std::string_view text, CORBA::ORB_ptr orb,
                                                std::uint32_t generation)
{
    return Loader(text, orb, generation).run();
}

// Matches the id exactly, letter case included, and gives nullptr when there is none. The pointer
// is good for as long as these contents are.
const Definition *Contents::byId(std::string_view id) const
{
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &defs_[static_cast<std::size_t>(it->second)];
}

// An index outside the table throws std::out_of_range, from at.
const std::vector<int> &Contents::contentsOf(int container) const
{
    return container == kNone ? topLevel_ : at(container).contents;
}

// The kind is checked because the enum has values beyond the table's end; those give kNone.
int Contents::primitive(CORBA::PrimitiveKind kind) const
{
    if (kind < 0 || static_cast<std::size_t>(kind) >= primitives_.size())
        return kNone;
    return primitives_[kind];
}

int Contents::find(int container, std::string_view name) const
{
    const std::vector<int> &list = contentsOf(container);
    // The result is a position in the list, not a definition index: for a list {7, 9}, a match at
    // position 1 returns 9.
    std::size_t found = findIdentifier(
        list.size(), name, [&](std::size_t i) -> std::string_view { return at(list[i]).name; });
    return found == kNoIdentifier ? kNone : list[found];
}

// Resolves one name per round. "::A::b" starts again at the repository, finds A there, then looks
// for b inside A. A name missing from its scope gives kNone at once; enclosing scopes are not
// tried.
int Contents::lookup(int container, std::string_view scopedName) const
{
    if (scopedName.substr(0, 2) == "::") {
        container = kNone;
        scopedName.remove_prefix(2);
    }
    int current = container;
    for (;;) {
        std::size_t sep = scopedName.find("::");
        // On the last name sep is npos, so substr takes all that is left.
        int found = find(current, scopedName.substr(0, sep));
        if (found == kNone || sep == std::string_view::npos)
            return found;
        // An alias or an enum in the middle of the name ends the search; an alias is not followed
        // to its target.
        if (!at(found).isContainer())
            return kNone;
        current = found;
        scopedName.remove_prefix(sep + 2);
    }
}

} // namespace tessarin::ird
