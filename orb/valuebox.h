// Value boxes without stubs: a generic box whose boxed value is an Any, and
// its factory per box type. omniORB reads a box of a type without factory
// into a value of its own that keeps the data aside; once the factory is
// there, the cursors remake it as an AnyBox (omniValueType).
#pragma once

#include <omniORB4/CORBA.h>

#include <string>

namespace tessarin::orb {

class AnyBox : public CORBA::DefaultValueRefCountBase {
public:
    // A value of type `id` whose content is of type `content` (duplicated):
    // a value box's boxed value, or a value type's state members as the
    // members of a struct.
    AnyBox(std::string id, CORBA::TypeCode_ptr content, bool box);

    CORBA::Any &value() { return value_; }

    CORBA::ValueBase *_copy_value() override;
    const char *_NP_repositoryId() const override;
    const char *_NP_repositoryId(CORBA::ULong &hash) const override;
    const _omni_ValueIds *_NP_truncatableIds() const override;
    CORBA::Boolean _NP_custom() const override;
    CORBA::Boolean _NP_box() const override;
    void *_ptrToValue(const char *id) override;
    void _PR_marshal_state(cdrStream &s) const override;
    void _PR_unmarshal_state(cdrStream &s) override;

protected:
    ~AnyBox() override;

private:
    std::string id_;
    CORBA::ULong hash_;
    CORBA::TypeCode_var content_;
    bool box_;
    CORBA::Any value_;
};

// Empties the content of `value` when it is an AnyBox (nothing for other
// values). A value type's state names other values by reference: values that
// name each other in a cycle keep each other alive, which reference counts
// never free, until one of them lets its content go.
void dropContent(CORBA::ValueBase *value);

// The type of an AnyBox's content for a value box or value type `type`:
// the boxed type, or a struct of the state members, the bases' first. The
// caller owns it.
CORBA::TypeCode_ptr valueContentType(CORBA::TypeCode_ptr type);

// Registers, once per repository id and process, the factory of the value
// box or value type `box`, unless the process has one of its own stubs.
void learnValueBox(CORBA::TypeCode_ptr box);

// learnValueBox for every value box and value type that data of `type` may
// hold. Values that arrive before their factory are kept by omniORB in a
// form of its own, which the cursors remake; values of that form that name
// each other in a cycle are never freed.
void learnValueTypesIn(CORBA::TypeCode_ptr type);

} // namespace tessarin::orb
