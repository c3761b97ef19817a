/*
 * Turns a CORBA exception into one line of text. describe tries the system exception first, then
 * the wrapper for unknown user exceptions, and falls back to the exception's own repository id;
 * print streams the same text.
 */
#include "orb/exceptions.h"

#include <cstdio>
#include <ostream>

namespace tessarin::orb {
namespace {

const char *completionText(CORBA::CompletionStatus status)
{
    switch (status) {
    case CORBA::COMPLETED_YES:
        return "YES";
    case CORBA::COMPLETED_NO:
        return "NO";
    case CORBA::COMPLETED_MAYBE:
        return "MAYBE";
    }
    // A status outside the enumeration reads as MAYBE, which promises nothing about completion.
    return "MAYBE";
}

std::string minorText(const CORBA::SystemException &e)
{
    if (const char *name = e.NP_minorString())
        return name;
    char hex[16];
    // A minor code of 26 gives "0x1a". The cast matches %lx.
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(e.minor()));
    return hex;
}

} // namespace

std::string describe(const CORBA::Exception &e)
{
    if (const auto *system = CORBA::SystemException::_downcast(&e)) {
        return std::string(system->_name()) + " (minor " + minorText(*system) + ", completed " +
               completionText(system->completed()) + ")";
    }
    if (const auto *unknown = CORBA::UnknownUserException::_downcast(&e)) {
        // The exception it wraps is the one the peer raised. exception() is
        // not const in omniORB although it only gives access.
        auto &wrapper = const_cast<CORBA::UnknownUserException &>(*unknown);
        CORBA::TypeCode_var tc = wrapper.exception().type();
        // The id is copied into the returned string before the _var releases the TypeCode that
        // owns it.
        return tc->id();
    }
    return e._rep_id();
}

void print(std::ostream &out, const CORBA::Exception &e)
{
    out << describe(e);
}

} // namespace tessarin::orb
