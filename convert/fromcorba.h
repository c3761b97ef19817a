// CORBA values into script values. The one place that decides what each
// CORBA type becomes in a script.
#pragma once

#include "orb/corba.h"

class ZppValue;

namespace tessarin::orb {
class AnyReader;
}

// Replaces the content of `target` with the value in `any`, read as `type`
// (nil: the Any's own TypeCode). A value that the Any does not hold leaves
// the target null.
void FromCorba(const CORBA::Any &any, ZppValue &target, CORBA::TypeCode_ptr type);
// The value of a NamedValue, read as its Any's own TypeCode.
void FromCorba(CORBA::NamedValue_ptr nv, ZppValue &target);

// The recursive step: the next value of `type` from the cursor that the
// enclosing conversion reads (sequence elements, struct members).
void FromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type);
