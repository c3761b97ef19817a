// Stand-ins until struct and exception values are built: both directions
// fail with the conversions' own not-supported text, and no struct class is
// registered.
#include <string>

#include "convert/struct.h"
#include "framework/zppexception.h"
#include "module/registrations.h"

namespace {

[[noreturn]] void notSupported(const char *direction, CORBA::TypeCode_ptr type)
{
    throw ZppError(std::string("Conversion ") + direction + " this CORBA data type (" +
                       std::to_string(static_cast<int>(type->kind())) + ") is not yet supported",
                   __FILE__, __LINE__);
}

} // namespace

void StructFromCorba(tessarin::orb::AnyReader &, ZppValue &, CORBA::TypeCode_ptr type)
{
    notSupported("from", type);
}

void StructToCorba(ZppValue &, tessarin::orb::AnyWriter &, CORBA::TypeCode_ptr type)
{
    notSupported("to", type);
}

void registerTessarinStructClass() {}
