// Struct and exception values (kinds tk_struct and tk_except) as TessarinStruct
// script objects: the members live in a script array keyed by member name,
// and travel in the order of the TypeCode's members.
#pragma once

#include <memory>
#include <string>

#include "framework/zppobject.h"
#include "framework/zppvalue.h"
#include "orb/corba.h"

class ZppClass;
class ZvalArray;
struct StructDescription;

namespace tessarin::orb {
class AnyReader;
class AnyWriter;
} // namespace tessarin::orb

class TessarinStruct : public ZppObject {
public:
    TessarinStruct() = default;
    ~TessarinStruct() override;

    // The descriptor of "TessarinStruct" and the alias that ZppClassStatic
    // accepts besides it.
    static ZppClass *zppClass();
    static const char *zppAliasName() { return "VavedStruct"; }

    // One argument: the repository id of the struct or exception type.
    void construct(ZvalArray &args) override;
    void getProperty(const char *name, ZppValue &value) override;
    void setProperty(const char *name, ZppValue &value) override;
    // Serialised form: the properties "RepositoryId" and "Members".
    void sleep(ZppValue &self, ZppValue &names) override;
    void wakeup(ZppValue &self) override;
    ZppClass *getClass() override { return zppClass(); }

    // Binds the object to the struct or exception type that the thread's
    // Interface Repository knows under `repositoryId`.
    void init(std::string repositoryId, bool createMembers);
    void initFromType(CORBA::TypeCode_ptr type);
    // Members becomes a new array holding null under every member name.
    void createMembers();

    // The value as `type`, through the cursor that the enclosing conversion
    // shares, or into / out of a whole Any.
    void toAny(tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);
    void toAny(CORBA::Any &any, CORBA::TypeCode_ptr type);
    void fromAny(tessarin::orb::AnyReader &in, CORBA::TypeCode_ptr type);
    void fromAny(const CORBA::Any &any, CORBA::TypeCode_ptr type);
    // A new Any holding the exception value.
    std::unique_ptr<CORBA::Any> toExceptionAny();

    const std::string &repositoryId() const { return repositoryId_; }
    // The member array (empty before init).
    ZppValue &members() { return members_; }

private:
    void checkType(CORBA::TypeCode_ptr type) const;

    // Declared in this order so that destruction releases the repository
    // id, the description and then the member array.
    ZppValue members_;
    bool exception_ = false;
    std::shared_ptr<const StructDescription> description_;
    std::string repositoryId_;
    // Set while toAny writes this value: met again inside, the value
    // contains itself and has no end.
    bool writing_ = false;
};

// While one lives on a thread, the outermost of them holding the rest, a
// struct or exception type met again is described as it was the first time:
// one conversion of one value reads each type's description once, not once
// per element.
class StructConversionScope {
public:
    StructConversionScope();
    ~StructConversionScope();
    StructConversionScope(const StructConversionScope &) = delete;
    StructConversionScope &operator=(const StructConversionScope &) = delete;

private:
    bool outermost_;
};

// Registers TessarinStruct with its alias VavedStruct, at module start-up.
void registerTessarinStructClass();

// Makes `target` a TessarinStruct object filled from the next value of `type`.
void StructFromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type);
// Appends the members of the TessarinStruct behind `value` in the order of `type`.
void StructToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);
