// Struct and exception values (kinds tk_struct and tk_except) as TessarinStruct
// script objects.
#pragma once

#include "orb/corba.h"

class ZppValue;

namespace tessarin::orb {
class AnyReader;
class AnyWriter;
} // namespace tessarin::orb

// Makes `target` a TessarinStruct object filled from the next value of `type`.
void StructFromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type);
// Appends the members of the TessarinStruct behind `value` in the order of `type`.
void StructToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);
