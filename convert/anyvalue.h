// Values of kind tk_any. Coming in, an any becomes its contained value,
// converted by the any's own TypeCode. Going out, the TypeCode comes from a
// TessarinAny wrapper (a value and a type name: a repository id or a basic
// type such as "long long") or, for a plain value, from its script type:
//   null -> null any; bool -> boolean; int -> long, or long long beyond 32
//   bits; float -> double; string -> string; TessarinStruct, TessarinUnion
//   -> their own type; TessarinObject -> Object; TessarinAny -> its type;
//   a list -> a sequence of the one type all its elements infer to, else
//   (or empty) a sequence of any.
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

class TessarinAny : public ZppObject {
public:
    TessarinAny() = default;
    ~TessarinAny() override;

    static ZppClass *zppClass();
    static const char *zppAliasName() { return "TessarinAny"; }

    // The value, optionally followed by the type name.
    void construct(ZvalArray &args) override;
    // "value" and "type".
    void getProperty(const char *name, ZppValue &value) override;
    void setProperty(const char *name, ZppValue &value) override;
    // Serialised form, and what the debug views show: "Type" (the type
    // name given, else the one the value infers to) and "Value".
    void sleep(ZppValue &self, ZppValue &names) override;
    void wakeup(ZppValue &self) override;
    ZppClass *getClass() override { return zppClass(); }

    ZppValue &value() { return value_; }
    // The TypeCode the value is sent as; the caller owns it.
    CORBA::TypeCode_ptr typeCode();

private:
    ZppValue value_;
    std::string type_; // empty: inferred from the value
};

// The TypeCode that a basic type name ("long", "unsigned long long",
// "wstring", ...) or a repository id names. The caller owns it.
CORBA::TypeCode_ptr typeForName(const std::string &name);
// How a type is named to scripts: its repository id, a basic type name, or
// sequence<...> of its element's name.
std::string typeName(CORBA::TypeCode_ptr type);
// The TypeCode a script value is sent as in an any. The caller owns it.
CORBA::TypeCode_ptr inferredType(ZppValue &value);

// Registers TessarinUnion and TessarinAny, at start-up with tessarin.ExtendedTypes on.
void registerExtendedTypeClasses();

void AnyFromCorba(tessarin::orb::AnyReader &in, ZppValue &target);
void AnyToCorba(ZppValue &value, tessarin::orb::AnyWriter &out);
