// The generic value box and its factories; omniORB's value type internals
// (omniValueType) are used here and in orb/anystream.cc only.
#include "orb/valuebox.h"

#include <omniORB4/valueType.h>

#include <mutex>
#include <set>
#include <string>

namespace tessarin::orb {
namespace {

class AnyBoxFactory : public CORBA::ValueFactoryBase {
public:
    AnyBoxFactory(std::string id, CORBA::TypeCode_ptr content)
        : id_(std::move(id)), content_(CORBA::TypeCode::_duplicate(content))
    {
    }
    CORBA::ValueBase *create_for_unmarshal() override { return new AnyBox(id_, content_.in()); }

private:
    std::string id_;
    CORBA::TypeCode_var content_;
};

std::mutex learntLock;
std::set<std::string> learnt;

void learnBox(CORBA::TypeCode_ptr box)
{
    std::string id = box->id();
    std::lock_guard<std::mutex> hold(learntLock);
    if (!learnt.insert(id).second)
        return;
    // The ORB that is running: a second ORB_init hands it back.
    int argc = 0;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr, "omniORB4");
    // A factory of the process's own stubs stays.
    try {
        CORBA::ValueFactoryBase_var own = orb->lookup_value_factory(id.c_str());
        if (own.in())
            return;
    } catch (const CORBA::BAD_PARAM &) {
    }
    CORBA::TypeCode_var content = box->content_type();
    CORBA::ValueFactoryBase_var factory = new AnyBoxFactory(id, content.in());
    CORBA::ValueFactoryBase_var old = orb->register_value_factory(id.c_str(), factory.in());
}

} // namespace

AnyBox::AnyBox(std::string id, CORBA::TypeCode_ptr content)
    : id_(std::move(id)), hash_(omniValueType::hash_id(id_.c_str())),
      content_(CORBA::TypeCode::_duplicate(content))
{
    value_.replace(content_.in(), nullptr);
}

AnyBox::~AnyBox() = default;

CORBA::ValueBase *AnyBox::_copy_value()
{
    auto *copy = new AnyBox(id_, content_.in());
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
    return 1;
}

void *AnyBox::_ptrToValue(const char *id)
{
    if (omni::strMatch(id, CORBA::ValueBase::_PD_repoId))
        return static_cast<CORBA::ValueBase *>(this);
    if (id_ == id)
        return this;
    return nullptr;
}

void AnyBox::_PR_marshal_state(cdrStream &s) const
{
    value_.NP_marshalDataOnly(s);
}

void AnyBox::_PR_unmarshal_state(cdrStream &s)
{
    value_.replace(content_.in(), nullptr);
    value_.NP_unmarshalDataOnly(s);
}

void learnValueBox(CORBA::TypeCode_ptr box)
{
    learnBox(box);
}

} // namespace tessarin::orb
