// Script values into CORBA values. The TypeCode decides: the script value is
// converted in place to what it asks for.
#pragma once

#include <cstdint>

#include "orb/corba.h"

class ZppValue;

namespace tessarin::orb {
class AnyWriter;
}

// Writes `value` into `any` as a value of `type` (nil: the Any's own
// TypeCode). `value` may change its script type.
void ToCorba(ZppValue &value, CORBA::Any &any, CORBA::TypeCode_ptr type);

// Whether `value` is a string and `any` is typed with a sequence<octet>.
bool IsOctetsString(ZppValue &value, const CORBA::Any &any);

// For a pair that IsOctetsString accepts (not checked again): makes `any`
// hold the string's bytes without copying them (BAD_PARAM beyond the
// sequence's bound, as ToCorba). The string must stay alive and unchanged
// as long as `any` holds it.
void LendOctetsToCorba(ZppValue &value, CORBA::Any &any);
// Whether `value` is an integer that a long holds: it goes into a long
// parameter as `out`, as ToCorba would send it.
bool IsLong(ZppValue &value, CORBA::Long &out);
// Whether `value` is a list of integers that the engine holds as 32-bit
// integers in one block and `any` is typed with a sequence of long (not of
// unsigned long: a negative one is out of its range): the list can be lent
// as the octets are. Sets `values` and `n` to the block; they are valid
// while the list is unchanged.
bool IsCompactLongs(ZppValue &value, const CORBA::Any &any, const int32_t *&values,
                    CORBA::ULong &n);
// Lends them (the bound checked here).
void LendLongsToCorba(const int32_t *values, CORBA::ULong n, CORBA::Any &any);

// The recursive step: appends `value` as a value of `type` to the data that
// the enclosing conversion writes.
void ToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);
