// The kinds beyond the basic conversions (64-bit integers, long double,
// wide characters and strings, fixed, arrays, unions, any), converted only
// with the setting tessarin.ExtendedTypes on; otherwise they stay "not yet
// supported".
#pragma once

#include <string>

#include "orb/corba.h"

class ZppValue;

namespace tessarin::orb {
class AnyReader;
class AnyWriter;
} // namespace tessarin::orb

// Whether the setting is on.
bool extendedTypesEnabled();

// The next value of `type`, of one of the kinds above, into `target`
// (null). False, with nothing read, for a kind that is not converted.
bool ExtendedFromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type);
// `value` as a value of `type`. False, with nothing written, for a kind that
// is not converted.
bool ExtendedToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);

// The TypeCode of the type that the thread's Interface Repository knows
// under `id`; ZppError "Could not find type" when it knows none. The caller
// owns the result.
CORBA::TypeCode_ptr typeForRepositoryId(const std::string &id);

// Text and characters: UTF-8 to code points and back. Invalid UTF-8 is a
// ZppError.
std::wstring decodeUtf8(const char *bytes, std::size_t length);
std::string encodeUtf8(const std::wstring &text);
