// Union values (kind tk_union) as TessarinUnion script objects: the
// discriminator ("_d"), the active member's value ("_v", or its member
// name) and nothing else. Writing a member's name selects that member.
#pragma once

#include <string>

#include "framework/zppobject.h"
#include "framework/zppvalue.h"
#include "orb/corba.h"

class ZppClass;
class ZvalArray;

namespace tessarin::orb {
class AnyReader;
class AnyWriter;
} // namespace tessarin::orb

class TessarinUnion : public ZppObject {
public:
    // Discriminators of every kind as one number: integers as themselves,
    // boolean 0 or 1, characters their code, enums their ordinal.
    using Label = CORBA::LongLong;

    TessarinUnion() = default;
    ~TessarinUnion() override;

    static ZppClass *zppClass();
    static const char *zppAliasName() { return "TessarinUnion"; }

    // The repository id, optionally followed by the discriminator and the
    // value of the member it selects.
    void construct(ZvalArray &args) override;
    void getProperty(const char *name, ZppValue &value) override;
    void setProperty(const char *name, ZppValue &value) override;
    // Serialised form, and what the debug views show: "RepositoryId",
    // "Discriminator", "Member" (the selected member's name, null for none)
    // and "Value".
    void sleep(ZppValue &self, ZppValue &names) override;
    void wakeup(ZppValue &self) override;
    ZppClass *getClass() override { return zppClass(); }

    // Binds the object to a union type, its first member selected and null.
    void initFromType(CORBA::TypeCode_ptr type);
    void init(const std::string &repositoryId);

    void fromAny(tessarin::orb::AnyReader &in, CORBA::TypeCode_ptr type);
    void toAny(tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);

    const std::string &repositoryId() const { return repositoryId_; }
    // Borrowed; nil before init.
    CORBA::TypeCode_ptr type() const { return type_.in(); }

private:
    void requireType() const;
    void setDiscriminator(Label label);
    void selectMember(const char *name, ZppValue &value);
    void discriminatorValue(ZppValue &out) const;

    std::string repositoryId_;
    CORBA::TypeCode_var type_;
    CORBA::TypeCode_var discriminatorType_; // aliases resolved
    Label discriminator_ = 0;
    CORBA::Long active_ = -1; // member index; -1: none
    ZppValue value_;
};

// Registers the class (module start-up, with tessarin.ExtendedTypes on).
void registerTessarinUnionClass();

void UnionFromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type);
void UnionToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);
