// Complete TypeCodes for the loaded definitions.
#pragma once

#include "ird/model.h"

namespace tessarin::ird {

// Sets `typecode` of every IDL type among `defs` (interfaces, named and
// anonymous types, values). Recursive structs and unions get the recursive
// TypeCodes that omniidl's stubs carry.
void buildTypeCodes(std::vector<Definition> &defs, CORBA::ORB_ptr orb);

// A label of a union's TypeCode: `value` as a value of `discriminator`
// (aliases allowed). Default members' labels are the octet 0.
void unionLabel(CORBA::Any &label, const Member &member, CORBA::TypeCode_ptr discriminator);

// The constant's value as an Any of its type.
void constantValue(CORBA::Any &value, const Definition &constant, CORBA::TypeCode_ptr type);

} // namespace tessarin::ird
