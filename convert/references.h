// The object-reference cases of the conversions, defined by the object
// bridge (bridge/object.cc): the loop between the two libraries runs through
// these two functions only.
#pragma once

#include "framework/zppvalue.h"
#include "orb/corba.h"

namespace tessarin::orb {
class AnyReader;
class AnyWriter;
} // namespace tessarin::orb

// The script class of object proxies and its alias.
inline constexpr const char *objectProxyClass = "TessarinObject";
inline constexpr const char *objectProxyAlias = "VavedObject";

// A new TessarinObject for the next reference in the data, made `target`.
void ObjectFromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type);
// The reference behind the TessarinObject in `value`.
void ObjectToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type);
