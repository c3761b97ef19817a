// TypeCode questions both conversion directions ask.
#pragma once

#include "orb/corba.h"

namespace tessarin::convert {

// The kinds whose values are one primitive each, converted without recursion.
inline bool isScalar(CORBA::TCKind kind)
{
    switch (kind) {
    case CORBA::tk_short:
    case CORBA::tk_long:
    case CORBA::tk_ushort:
    case CORBA::tk_ulong:
    case CORBA::tk_float:
    case CORBA::tk_double:
    case CORBA::tk_boolean:
    case CORBA::tk_char:
    case CORBA::tk_octet:
        return true;
    default:
        return false;
    }
}

// type with its aliases resolved; holder keeps the resolved TypeCode alive.
inline CORBA::TypeCode_ptr unaliased(CORBA::TypeCode_ptr type, CORBA::TypeCode_var &holder)
{
    while (type->kind() == CORBA::tk_alias) {
        holder = type->content_type();
        type = holder.in();
    }
    return type;
}

} // namespace tessarin::convert
