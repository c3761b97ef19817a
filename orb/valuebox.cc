// The generic value box and its factories; omniORB's value type internals
// (omniValueType) are used here and in orb/anystream.cc only.
#include "orb/valuebox.h"

#include <omniORB4/valueType.h>

#include <mutex>
#include <set>
#include <string>

namespace tessarin::orb {
namespace {

// Makes empty boxes of one type while a value is being read; the data arrives afterwards through
// AnyBox::_PR_unmarshal_state. It holds its own reference to the content type, so the caller's may
// go.
class AnyBoxFactory : public CORBA::ValueFactoryBase {
public:
    AnyBoxFactory(std::string id, CORBA::TypeCode_ptr content, bool box)
        : id_(std::move(id)), content_(CORBA::TypeCode::_duplicate(content)), box_(box)
    {
    }
    CORBA::ValueBase *create_for_unmarshal() override
    {
        return new AnyBox(id_, content_.in(), box_);
    }

private:
    std::string id_;
    CORBA::TypeCode_var content_;
    bool box_;
};

CORBA::ORB_ptr runningOrb()
{
    // A second ORB_init hands back the ORB that is running.
    int argc = 0;
    return CORBA::ORB_init(argc, nullptr, "omniORB4");
}

// The state members of a value type, its bases' first.
void addStateMembers(CORBA::TypeCode_ptr value, CORBA::StructMemberSeq &members)
{
    // Recursing before adding keeps the order in which a value's state is marshalled: a base with
    // a and b under a type with c yields a, b, c.
    CORBA::TypeCode_var base = value->concrete_base_type();
    if (!CORBA::is_nil(base) && base->kind() == CORBA::tk_value)
        addStateMembers(base.in(), members);
    for (CORBA::ULong i = 0; i < value->member_count(); ++i) {
        CORBA::ULong n = members.length();
        members.length(n + 1);
        members[n].name = value->member_name(i);
        // member_type returns a reference the caller owns, and the member adopts it without
        // duplicating.
        members[n].type = value->member_type(i);
        members[n].type_def = CORBA::IDLType::_nil();
    }
}

std::mutex learntLock;
// Repository ids already dealt with in this process, including those left to a factory found in
// place. Guarded by learntLock.
std::set<std::string> learnt;

void learnBox(CORBA::TypeCode_ptr box)
{
    std::string id = box->id();
    // Held until the function returns, so a second thread with the same id waits for the
    // registration instead of going on without a factory.
    std::lock_guard<std::mutex> hold(learntLock);
    if (!learnt.insert(id).second)
        return;
    CORBA::ORB_var orb = runningOrb();
    // A factory of the process's own stubs stays.
    try {
        CORBA::ValueFactoryBase_var own = orb->lookup_value_factory(id.c_str());
        if (own.in())
            return;
    } catch (const CORBA::BAD_PARAM &) {
    }
    CORBA::TypeCode_var content = valueContentType(box);
    CORBA::ValueFactoryBase_var factory =
        new AnyBoxFactory(id, content.in(), box->kind() == CORBA::tk_value_box);
    // The call returns the factory registered before, if there was one; the _var releases it.
    CORBA::ValueFactoryBase_var old = orb->register_value_factory(id.c_str(), factory.in());
}

} // namespace

// The hash is taken from id_, not from the moved-from parameter, so id_ must stay declared before
// hash_.
AnyBox::AnyBox(std::string id, CORBA::TypeCode_ptr content, bool box)
    : id_(std::move(id)), hash_(omniValueType::hash_id(id_.c_str())),
      content_(CORBA::TypeCode::_duplicate(content)), box_(box)
{
    value_.replace(content_.in(), nullptr);
}

AnyBox::~AnyBox() = default;

CORBA::ValueBase *AnyBox::_copy_value()
{
    auto *copy = new AnyBox(id_, content_.in(), box_);
    copy->value_ = value_;
    return copy;
}

const char *AnyBox::_NP_repositoryId() const
{
    return id_.c_str();
}

const char *AnyBox::_NP_repositoryId(CORBA::ULong &hash) const
{
    hash = hash_;
    return id_.c_str();
}

const _omni_ValueIds *AnyBox::_NP_truncatableIds() const
{
    return nullptr;
}

CORBA::Boolean AnyBox::_NP_custom() const
{
    return 0;
}

CORBA::Boolean AnyBox::_NP_box() const
{
    return box_;
}

void *AnyBox::_ptrToValue(const char *id)
{
    // The cast matters because the result is a void pointer: a caller asking for ValueBase needs
    // the address of that base, one asking for the box's own id the AnyBox itself. Any other id, a
    // base value type's included, gets null.
    if (omni::strMatch(id, CORBA::ValueBase::_PD_repoId))
        return static_cast<CORBA::ValueBase *>(this);
    if (id_ == id)
        return this;
    return nullptr;
}

void AnyBox::_PR_marshal_state(cdrStream &s) const
{
    // Only the data is written, since a value's state carries no TypeCode on the wire.
    value_.NP_marshalDataOnly(s);
}

void AnyBox::_PR_unmarshal_state(cdrStream &s)
{
    // The stream does not name the content's type, so the Any must be given it before reading;
    // this also discards what the box held.
    value_.replace(content_.in(), nullptr);
    value_.NP_unmarshalDataOnly(s);
}

void dropContent(CORBA::ValueBase *value)
{
    // The cast yields null for a null pointer as well, which then does nothing. An emptied box
    // loses its content's type too, until a later unmarshal sets it again.
    if (auto *box = dynamic_cast<AnyBox *>(value))
        box->value() = CORBA::Any();
}

CORBA::TypeCode_ptr valueContentType(CORBA::TypeCode_ptr type)
{
    if (type->kind() == CORBA::tk_value_box)
        return type->content_type();
    CORBA::StructMemberSeq members;
    addStateMembers(type, members);
    CORBA::ORB_var orb = runningOrb();
    // The struct takes over the id and name of the value type, so its TypeCode differs from the
    // value's by kind, not by id.
    return orb->create_struct_tc(type->id(), type->name(), members);
}

void learnValueBox(CORBA::TypeCode_ptr box)
{
    learnBox(box);
}

namespace {

// Named types are walked once each: recursive types name themselves.
void learnIn(CORBA::TypeCode_ptr type, std::set<std::string> &walked)
{
    const CORBA::TCKind kind = type->kind();
    switch (kind) {
    case CORBA::tk_alias:
    case CORBA::tk_sequence:
    case CORBA::tk_array: {
        CORBA::TypeCode_var content = type->content_type();
        learnIn(content.in(), walked);
        return;
    }
    case CORBA::tk_struct:
    case CORBA::tk_except:
    case CORBA::tk_union:
    case CORBA::tk_value:
    case CORBA::tk_value_box:
        break;
    default:
        return;
    }
    // Recorded before descending, which ends the recursion: for a struct Node holding a sequence
    // of Node, the inner Node is found here and returns.
    if (!walked.insert(type->id()).second)
        return;
    if (kind == CORBA::tk_value_box) {
        learnBox(type);
        CORBA::TypeCode_var content = type->content_type();
        learnIn(content.in(), walked);
        return;
    }
    if (kind == CORBA::tk_value) {
        learnBox(type);
        // The member loop below sees only the members this type declares itself, so inherited ones
        // are reached through the base.
        CORBA::TypeCode_var base = type->concrete_base_type();
        if (!CORBA::is_nil(base))
            learnIn(base.in(), walked);
    }
    for (CORBA::ULong i = 0; i < type->member_count(); ++i) {
        CORBA::TypeCode_var member = type->member_type(i);
        learnIn(member.in(), walked);
    }
}

} // namespace

void learnValueTypesIn(CORBA::TypeCode_ptr type)
{
    // Fresh for each call, unlike learnt: a type seen in an earlier call is walked again, but its
    // factory is not registered twice.
    std::set<std::string> walked;
    if (!CORBA::is_nil(type))
        learnIn(type, walked);
}

} // namespace tessarin::orb
