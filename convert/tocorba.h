// Script values into CORBA values. The TypeCode decides: the script value is
// converted in place to what it asks for.
#pragma once

#include "orb/corba.h"

class ZppValue;

namespace tessarin::orb {
class AnyWriter;
}

// Writes `value` into `any` as a value of `type` (nil: the Any's own
// TypeCode). `value` may change its script type.
void ToCorba(ZppValue &value, CORBA::Any &any, CORBA::TypeCode_ptr type);

// The recursive step: appends `value` as a value of `type` to the data that
// the enclosing conversion writes.
void ToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);
