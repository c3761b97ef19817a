/*
 * Turns loaded definitions into CORBA TypeCodes, and their stored labels and constant texts into
 * Anys. Building goes through the definition vector in order and descends from each type into the
 * types it refers to; a finished TypeCode is stored in its definition, where later references pick
 * it up. A stack of the definitions under construction reveals recursion, and a list of held
 * references puts off releases until the outermost type is done. Union labels are made during that
 * descent, because a union's TypeCode contains them, whereas constant values are made by separate
 * calls that are given a finished type.
 */
#include "ird/typecodes.h"

#include <omniORB4/anyStream.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace tessarin::ird {

namespace {

// The result is a borrowed constant, so construct duplicates it before handing it on. A kind
// without a case ends as _tc_null; pk_value_base is one, which is why construct deals with it
// before calling here.
CORBA::TypeCode_ptr primitiveTypeCode(CORBA::PrimitiveKind kind)
{
    switch (kind) {
    case CORBA::pk_null:
        return CORBA::_tc_null;
    case CORBA::pk_void:
        return CORBA::_tc_void;
    case CORBA::pk_short:
        return CORBA::_tc_short;
    case CORBA::pk_long:
        return CORBA::_tc_long;
    case CORBA::pk_ushort:
        return CORBA::_tc_ushort;
    case CORBA::pk_ulong:
        return CORBA::_tc_ulong;
    case CORBA::pk_float:
        return CORBA::_tc_float;
    case CORBA::pk_double:
        return CORBA::_tc_double;
    case CORBA::pk_boolean:
        return CORBA::_tc_boolean;
    case CORBA::pk_char:
        return CORBA::_tc_char;
    case CORBA::pk_octet:
        return CORBA::_tc_octet;
    case CORBA::pk_any:
        return CORBA::_tc_any;
    case CORBA::pk_TypeCode:
        return CORBA::_tc_TypeCode;
    case CORBA::pk_Principal:
        return CORBA::_tc_Principal;
    case CORBA::pk_string:
        return CORBA::_tc_string;
    case CORBA::pk_objref:
        return CORBA::_tc_Object;
    case CORBA::pk_longlong:
        return CORBA::_tc_longlong;
    case CORBA::pk_ulonglong:
        return CORBA::_tc_ulonglong;
    case CORBA::pk_longdouble:
        return CORBA::_tc_longdouble;
    case CORBA::pk_wchar:
        return CORBA::_tc_wchar;
    case CORBA::pk_wstring:
        return CORBA::_tc_wstring;
    default:
        break;
    }
    return CORBA::_tc_null;
}

// omniORB's ORB lacks create_abstract_interface_tc and
// create_local_interface_tc, and its stub-only constructors tie the
// TypeCode to a tracker destroyed at exit; reading the TypeCode's CDR form
// gives an ordinary one.
CORBA::TypeCode_ptr interfaceTypeCode(CORBA::TCKind kind, const char *id, const char *name)
{
    // In CDR such a TypeCode is its kind, the byte length of an encapsulation and then the
    // encapsulation, which holds the repository id followed by the name. The order of the marshal
    // calls is that layout, and the length can be written only after both strings are in.
    cdrEncapsulationStream encapsulation;
    encapsulation.marshalString(id);
    encapsulation.marshalString(name);
    cdrMemoryStream stream;
    stream.marshalULong(kind);
    stream.marshalULong(encapsulation.bufSize());
    stream.put_octet_array(static_cast<const CORBA::Octet *>(encapsulation.bufPtr()),
                           encapsulation.bufSize());
    return CORBA::TypeCode::unmarshalTypeCode(stream);
}

// Depth-first construction. A struct, union or value met again while its
// own TypeCode is being built becomes a recursive TypeCode; results that
// depend on such an open frame below them are not kept, as they are only
// valid inside the TypeCode that closes the recursion.
//
// omniORB cannot release a reference to a TypeCode in a loop while the loop
// reaches a recursive TypeCode not yet resolved: its collector throws
// BAD_TYPECODE from the release, inside a destructor (a struct in a loop of
// its own within another recursive struct). So every reference the builder
// gives up is held until the outermost definition is built, and when the
// build fails the recursive TypeCodes still open are first resolved.
class Builder {
public:
    // Keeps a reference to `defs`: the vector must outlive the builder and must not be resized
    // during a build, since build and construct hold references to its elements across nested
    // calls.
    Builder(std::vector<Definition> &defs, CORBA::ORB_ptr orb) : defs_(defs), orb_(orb) {}
    ~Builder() { releaseHeld(); }
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    // A definition may already have its TypeCode when the loop reaches it, because an earlier one
    // referred to it; build then only duplicates it. Passing d.index relies on each definition's
    // index being its position in the vector.
    void buildAll()
    {
        for (Definition &d : defs_) {
            if (!isType(d))
                continue;
            try {
                // No frame is open at this level, so whatever build returns is complete and can be
                // stored, even if recursion occurred inside it.
                d.typecode = build(d.index).tc._retn();
            } catch (const CORBA::SystemException &e) {
                abandon();
                throw LoadError(
                    "cannot build the TypeCode of " +
                    (d.id.empty() ? "anonymous type " + std::to_string(d.index) : d.id) + ": " +
                    e._name());
            } catch (...) {
                // A LoadError from checkRecursion or unionLabel arrives here and keeps its own
                // message; only the cleanup is added.
                abandon();
                throw;
            }
        }
    }

private:
    // An owned TypeCode together with the smallest position in open_ that a recursive TypeCode
    // inside it refers to. The number travels up through element so that each enclosing frame can
    // tell whether its own result stands alone.
    struct Result {
        CORBA::TypeCode_var tc;
        int lowestOpenFrame; // INT_MAX: refers to no open frame
    };

    // Moves the member types of a sequence of members into the held
    // references when it goes out of scope, thrown through or not.
    template <class Members> class HeldMembers {
    public:
        HeldMembers(Builder &builder, Members &members) : builder_(builder), members_(members) {}
        // The guard is declared after the sequence it watches, so it runs first. _retn() leaves
        // each member nil, and the sequence's own destructor then has no TypeCode to release.
        ~HeldMembers()
        {
            for (CORBA::ULong i = 0; i < members_.length(); ++i)
                builder_.hold(members_[i].type._retn());
        }
        HeldMembers(const HeldMembers &) = delete;
        HeldMembers &operator=(const HeldMembers &) = delete;

    private:
        Builder &builder_;
        Members &members_;
    };

    // One recursive TypeCode handed out for the definition open at `frame`. A definition met again
    // in several places has several entries, and abandon() needs the id to build a struct that
    // resolves each.
    struct Unresolved {
        int frame;
        std::string id;
        CORBA::TypeCode_ptr recursive; // held
    };

    std::vector<Definition> &defs_;
    CORBA::ORB_ptr orb_;
    // A definition's position here is its frame number, 0 being the outermost.
    std::vector<int> open_; // definitions whose TypeCode is being built
    std::vector<Unresolved> unresolved_;
    // Each entry is one owned reference, so the same TypeCode may appear more than once and is
    // then released as often.
    std::vector<CORBA::TypeCode_ptr> held_;

    // Takes the reference, returns it borrowed.
    CORBA::TypeCode_ptr hold(CORBA::TypeCode_ptr tc)
    {
        held_.push_back(tc);
        return tc;
    }

    void releaseHeld()
    {
        for (CORBA::TypeCode_ptr tc : held_)
            CORBA::release(tc);
        held_.clear();
    }

    // A struct of each open recursive TypeCode's id resolves it, so that
    // what the failed build made can be released.
    void abandon()
    {
        for (auto it = unresolved_.rbegin(); it != unresolved_.rend(); ++it) {
            CORBA::StructMemberSeq members;
            HeldMembers<CORBA::StructMemberSeq> held(*this, members);
            members.length(1);
            members[0].name = "recursion";
            members[0].type = orb_->create_sequence_tc(0, it->recursive);
            hold(orb_->create_struct_tc(it->id.c_str(), "Recursion", members));
        }
        unresolved_.clear();
        open_.clear();
        // Must come last: the pointers in unresolved_ are borrowed from held_, and the loops can
        // be released only after the structs above have resolved them.
        releaseHeld();
    }

    // A kind not listed here counts as a type, so a newly added kind also needs a case in
    // construct, or its TypeCode becomes _tc_null.
    static bool isType(const Definition &d)
    {
        switch (d.kind) {
        case Kind::Module:
        case Kind::Operation:
        case Kind::Attribute:
        case Kind::Constant:
            return false;
        default:
            return true;
        }
    }

    // Interfaces need no place here: their TypeCodes carry only id and name, so construct never
    // descends from them and cannot meet them again.
    static bool canRecurse(const Definition &d)
    {
        return d.kind == Kind::Struct || d.kind == Kind::Union || d.kind == Kind::Value;
    }

    // at() turns an index outside the vector into std::out_of_range; a negative one becomes a huge
    // size_t and is caught the same way.
    Definition &def(int i) { return defs_.at(static_cast<std::size_t>(i)); }

    // IDL lets a struct, union or value reach itself only through a
    // sequence; anything else would be a type of infinite size.
    void checkRecursion(std::size_t frame)
    {
        const Definition &d = def(open_[frame]);
        bool throughSequence = false;
        // Looks only at the frames above the repeated one. With Node open at 0 and a sequence at
        // 1, meeting Node again passes; with struct A at 0 and struct B at 1, meeting A again
        // finds no sequence and throws.
        for (std::size_t i = frame + 1; i < open_.size(); ++i)
            throughSequence = throughSequence || def(open_[i]).kind == Kind::Sequence;
        if (!canRecurse(d) || !throughSequence)
            throw LoadError((d.id.empty() ? std::string("an anonymous type") : d.id) +
                            " contains itself");
    }

    // Returns an owned TypeCode in one of three ways: a duplicate of the stored one, a recursive
    // TypeCode if the definition is still open, or a newly constructed one. The stored one is
    // tried first, so a finished definition is never built twice.
    Result build(int index)
    {
        Definition &d = def(index);
        if (!CORBA::is_nil(d.typecode))
            return {CORBA::TypeCode::_duplicate(d.typecode), INT_MAX};
        for (std::size_t frame = 0; frame < open_.size(); ++frame)
            if (open_[frame] == index) {
                checkRecursion(frame);
                CORBA::TypeCode_ptr recursive = orb_->create_recursive_tc(d.id.c_str());
                // The second reference goes into held_, so that the pointer in unresolved_ stays
                // valid whatever becomes of the reference returned to the caller.
                unresolved_.push_back(
                    {static_cast<int>(frame), d.id, hold(CORBA::TypeCode::_duplicate(recursive))});
                return {recursive, static_cast<int>(frame)};
            }
        int frame = static_cast<int>(open_.size());
        // Pushed before construct, so that a nested build of the same index finds this frame
        // instead of descending for ever. If construct throws, the frame stays on the stack until
        // abandon() clears it.
        open_.push_back(index);
        int lowest = INT_MAX;
        CORBA::TypeCode_var tc = construct(d, lowest);
        open_.pop_back();
        // This frame's TypeCode resolved the recursive TypeCodes naming it.
        unresolved_.erase(std::remove_if(unresolved_.begin(), unresolved_.end(),
                                         [frame](const Unresolved &u) { return u.frame >= frame; }),
                          unresolved_.end());
        // Take struct Node with a sequence<Node> member: Node is frame 0, the sequence frame 1,
        // and Node met again gives 0. For the sequence 0 >= 1 fails, so its TypeCode is not stored
        // and 0 passes up; for Node 0 >= 0 holds, so it is stored and reported as INT_MAX. A later
        // build of the sequence then uses the finished Node.
        if (lowest >= frame) {
            d.typecode = CORBA::TypeCode::_duplicate(tc);
            lowest = INT_MAX;
        }
        // Only here, with the outermost definition finished, is no recursive TypeCode left
        // unresolved, so the delayed releases can run.
        if (open_.empty())
            releaseHeld();
        return {tc._retn(), lowest};
    }

    // The caller owns the result and either passes it to hold() or puts it in a member sequence
    // watched by HeldMembers. `lowest` only ever decreases, so it ends as the minimum over all
    // parts of the type.
    CORBA::TypeCode_ptr element(int index, int &lowest)
    {
        Result r = build(index);
        lowest = std::min(lowest, r.lowestOpenFrame);
        return r.tc._retn();
    }

    CORBA::TypeCode_ptr structLike(const Definition &d, int &lowest)
    {
        CORBA::StructMemberSeq members;
        // Set up before the loop, so that member types already built are held even if a later
        // element() throws.
        HeldMembers<CORBA::StructMemberSeq> held(*this, members);
        members.length(static_cast<CORBA::ULong>(d.members.size()));
        for (CORBA::ULong i = 0; i < members.length(); ++i) {
            members[i].name = d.members[i].name.c_str();
            members[i].type = element(d.members[i].type, lowest);
        }
        if (d.kind == Kind::Exception)
            return orb_->create_exception_tc(d.id.c_str(), d.name.c_str(), members);
        return orb_->create_struct_tc(d.id.c_str(), d.name.c_str(), members);
    }

    CORBA::TypeCode_ptr unionType(const Definition &d, int &lowest)
    {
        // Built before the members because unionLabel chooses each label's type by it.
        CORBA::TypeCode_ptr discriminator = hold(element(d.type, lowest));
        CORBA::UnionMemberSeq members;
        HeldMembers<CORBA::UnionMemberSeq> held(*this, members);
        members.length(static_cast<CORBA::ULong>(d.members.size()));
        for (CORBA::ULong i = 0; i < members.length(); ++i) {
            members[i].name = d.members[i].name.c_str();
            unionLabel(members[i].label, d.members[i], discriminator);
            members[i].type = element(d.members[i].type, lowest);
        }
        return orb_->create_union_tc(d.id.c_str(), d.name.c_str(), discriminator, members);
    }

    CORBA::TypeCode_ptr valueType(const Definition &d, int &lowest)
    {
        CORBA::TypeCode_ptr base = CORBA::_tc_null;
        // `flag` marks an abstract value, as the modifier below shows. Only the first base is
        // looked at; if it is abstract, or there is none, the base stays _tc_null, the CORBA way
        // of saying there is no concrete base.
        if (!d.bases.empty() && !def(d.bases[0]).flag)
            base = hold(element(d.bases[0], lowest));
        CORBA::ValueMemberSeq members;
        HeldMembers<CORBA::ValueMemberSeq> held(*this, members);
        members.length(static_cast<CORBA::ULong>(d.members.size()));
        for (CORBA::ULong i = 0; i < members.length(); ++i) {
            members[i].name = d.members[i].name.c_str();
            members[i].type = element(d.members[i].type, lowest);
            members[i].access = static_cast<CORBA::Visibility>(d.members[i].access);
        }
        // The modifiers exclude one another in a TypeCode, so the first that applies wins: a value
        // both custom and truncatable becomes VM_CUSTOM.
        CORBA::ValueModifier modifier = d.flag          ? CORBA::VM_ABSTRACT
                                        : d.custom      ? CORBA::VM_CUSTOM
                                        : d.truncatable ? CORBA::VM_TRUNCATABLE
                                                        : CORBA::VM_NONE;
        return orb_->create_value_tc(d.id.c_str(), d.name.c_str(), modifier, base, members);
    }

    // Makes the TypeCode of one definition and returns an owned reference. Kinds that refer to no
    // other type leave `lowest` at INT_MAX, so build stores them at any depth. The null TypeCode
    // is an object and not nil, so build finds it as an already finished result too.
    CORBA::TypeCode_ptr construct(const Definition &d, int &lowest)
    {
        switch (d.kind) {
        case Kind::Interface:
            return orb_->create_interface_tc(d.id.c_str(), d.name.c_str());
        case Kind::AbstractInterface:
            return interfaceTypeCode(CORBA::tk_abstract_interface, d.id.c_str(), d.name.c_str());
        case Kind::LocalInterface:
            return interfaceTypeCode(CORBA::tk_local_interface, d.id.c_str(), d.name.c_str());
        case Kind::Struct:
        case Kind::Exception:
            return structLike(d, lowest);
        case Kind::Union:
            return unionType(d, lowest);
        case Kind::Enum: {
            CORBA::EnumMemberSeq members;
            members.length(static_cast<CORBA::ULong>(d.names.size()));
            for (CORBA::ULong i = 0; i < members.length(); ++i)
                members[i] = d.names[i].c_str();
            return orb_->create_enum_tc(d.id.c_str(), d.name.c_str(), members);
        }
        case Kind::Alias: {
            CORBA::TypeCode_ptr original = hold(element(d.type, lowest));
            return orb_->create_alias_tc(d.id.c_str(), d.name.c_str(), original);
        }
        case Kind::Native:
            // omniORB cannot make tk_native TypeCodes; natives never travel
            return CORBA::TypeCode::_duplicate(CORBA::_tc_null);
        case Kind::Value:
            return valueType(d, lowest);
        case Kind::ValueBox: {
            CORBA::TypeCode_ptr boxed = hold(element(d.type, lowest));
            return orb_->create_value_box_tc(d.id.c_str(), d.name.c_str(), boxed);
        }
        case Kind::Primitive:
            if (d.primitive == CORBA::pk_value_base) // omniORB has no constant for it
                return orb_->create_value_tc("IDL:omg.org/CORBA/ValueBase:1.0", "ValueBase",
                                             CORBA::VM_NONE, CORBA::_tc_null,
                                             CORBA::ValueMemberSeq());
            return CORBA::TypeCode::_duplicate(primitiveTypeCode(d.primitive));
        case Kind::String:
            // A bound of 0 means unbounded, for strings, wide strings and sequences alike.
            return orb_->create_string_tc(d.bound);
        case Kind::Wstring:
            return orb_->create_wstring_tc(d.bound);
        case Kind::Sequence: {
            // The TypeCode made from the element has its own reference to it; this one is held
            // instead of released, as it may be part of a loop still open.
            CORBA::TypeCode_ptr e = hold(element(d.type, lowest));
            return orb_->create_sequence_tc(d.bound, e);
        }
        case Kind::Array: {
            CORBA::TypeCode_ptr e = hold(element(d.type, lowest));
            return orb_->create_array_tc(d.bound, e);
        }
        case Kind::Fixed:
            return orb_->create_fixed_tc(static_cast<CORBA::UShort>(d.bound),
                                         static_cast<CORBA::Short>(d.scale));
        default:
            break;
        }
        return CORBA::TypeCode::_duplicate(CORBA::_tc_null);
    }
};

// Follows a chain of aliases to the type beneath: an alias of an alias of long takes two rounds
// and gives tk_long. The result is an owned reference, and a type that is no alias is returned
// unchanged.
CORBA::TypeCode_var unaliased(CORBA::TypeCode_ptr tc)
{
    CORBA::TypeCode_var t = CORBA::TypeCode::_duplicate(tc);
    while (t->kind() == CORBA::tk_alias)
        t = t->content_type();
    return t;
}

} // namespace

void buildTypeCodes(std::vector<Definition> &defs, CORBA::ORB_ptr orb)
{
    // The temporary builder lives to the end of this statement. If it throws, definitions finished
    // earlier keep their TypeCodes.
    Builder(defs, orb).buildAll();
}

// The label is inserted with exactly the discriminator's kind, aliases removed, because
// create_union_tc checks labels against the discriminator. An unlisted kind throws LoadError,
// which buildAll passes on after its cleanup.
void unionLabel(CORBA::Any &label, const Member &member, CORBA::TypeCode_ptr discriminator)
{
    if (member.isDefault) {
        label <<= CORBA::Any::from_octet(0);
        return;
    }
    CORBA::TypeCode_var t = unaliased(discriminator);
    long long v = member.label;
    switch (t->kind()) {
    case CORBA::tk_short:
        label <<= static_cast<CORBA::Short>(v);
        break;
    case CORBA::tk_ushort:
        label <<= static_cast<CORBA::UShort>(v);
        break;
    case CORBA::tk_long:
        label <<= static_cast<CORBA::Long>(v);
        break;
    case CORBA::tk_ulong:
        label <<= static_cast<CORBA::ULong>(v);
        break;
    case CORBA::tk_longlong:
        label <<= static_cast<CORBA::LongLong>(v);
        break;
    case CORBA::tk_ulonglong:
        // The cast wraps modulo 2^64, so a label held as -1 becomes 18446744073709551615.
        label <<= static_cast<CORBA::ULongLong>(v);
        break;
    case CORBA::tk_boolean:
        label <<= CORBA::Any::from_boolean(v != 0);
        break;
    case CORBA::tk_char:
        label <<= CORBA::Any::from_char(static_cast<CORBA::Char>(v));
        break;
    case CORBA::tk_wchar:
        label <<= CORBA::Any::from_wchar(static_cast<CORBA::WChar>(v));
        break;
    case CORBA::tk_enum:
        // an enum value is its ordinal on the wire
        label.replace(t, nullptr);
        label.PR_streamToWrite().marshalULong(static_cast<CORBA::ULong>(v));
        break;
    default:
        throw LoadError("union discriminator of an unsupported kind");
    }
}

// Parses the constant's text by the kind beneath any aliases. The std::sto* functions throw
// std::invalid_argument for text without a number and std::out_of_range for one too large for the
// type they parse to; the casts to narrower types check nothing.
void constantValue(CORBA::Any &value, const Definition &constant, CORBA::TypeCode_ptr type)
{
    CORBA::TypeCode_var t = unaliased(type);
    const std::string &text = constant.value;
    switch (t->kind()) {
    case CORBA::tk_short:
        value <<= static_cast<CORBA::Short>(std::stoll(text));
        break;
    case CORBA::tk_ushort:
        value <<= static_cast<CORBA::UShort>(std::stoull(text));
        break;
    case CORBA::tk_long:
        value <<= static_cast<CORBA::Long>(std::stoll(text));
        break;
    case CORBA::tk_ulong:
        value <<= static_cast<CORBA::ULong>(std::stoull(text));
        break;
    case CORBA::tk_longlong:
        value <<= static_cast<CORBA::LongLong>(std::stoll(text));
        break;
    case CORBA::tk_ulonglong:
        value <<= static_cast<CORBA::ULongLong>(std::stoull(text));
        break;
    case CORBA::tk_float:
        value <<= static_cast<CORBA::Float>(std::stod(text));
        break;
    case CORBA::tk_double:
        value <<= static_cast<CORBA::Double>(std::stod(text));
        break;
    case CORBA::tk_longdouble:
        value <<= static_cast<CORBA::LongDouble>(std::stold(text));
        break;
    case CORBA::tk_boolean:
        // Only the exact text "1" is true.
        value <<= CORBA::Any::from_boolean(text == "1");
        break;
    case CORBA::tk_char:
        // Characters are stored as decimal codes, not as themselves: "65" gives 'A'.
        value <<= CORBA::Any::from_char(static_cast<CORBA::Char>(std::stoi(text)));
        break;
    case CORBA::tk_octet:
        value <<= CORBA::Any::from_octet(static_cast<CORBA::Octet>(std::stoi(text)));
        break;
    case CORBA::tk_wchar:
        value <<= CORBA::Any::from_wchar(static_cast<CORBA::WChar>(std::stoul(text)));
        break;
    case CORBA::tk_string:
        value <<= text.c_str();
        break;
    case CORBA::tk_wstring: {
        std::vector<CORBA::WChar> chars;
        std::size_t start = 0;
        // The text is a comma-separated list of decimal codes. For "72,105" the first comma is at
        // 2, giving 72 and start 3; then none is found, so 105 is read and start becomes 6, the
        // size, which ends the loop. Empty text skips the loop and leaves just the terminator, an
        // empty wide string.
        while (start < text.size()) {
            std::size_t end = text.find(',', start);
            chars.push_back(static_cast<CORBA::WChar>(std::stoul(text.substr(start, end - start))));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        chars.push_back(0);
        value <<= chars.data();
        break;
    }
    case CORBA::tk_fixed: {
        CORBA::Fixed f(text.c_str());
        value <<= CORBA::Any::from_fixed(f, t->fixed_digits(), t->fixed_scale());
        break;
    }
    case CORBA::tk_enum:
        // The Any first gets the enum's TypeCode with no value, then the ordinal is written
        // straight into its stream.
        value.replace(t, nullptr);
        value.PR_streamToWrite().marshalULong(static_cast<CORBA::ULong>(std::stoul(text)));
        break;
    default:
        // Leaves `value` as the caller passed it, without the declared type.
        return;
    }
    // keep the declared type (an alias stays an alias)
    if (!t->equal(type))
        value.type(type);
}

} // namespace tessarin::ird
