/*
 * Words CORBA failures for error messages; corbaGuard refuses a forked process before running its
 * body, and describes exceptions only once caught.
 */
#include "state/corba_guard.h"
#include "orb/tls.h"

#include <sstream>

#include "orb/exceptions.h"

std::string describeCorbaException(const char *prefix, const CORBA::Exception &e)
{
    std::ostringstream text;
    text << prefix;
    tessarin::orb::print(text, e);
    return text.str();
}

void refuseForkedOrb(const char *file, int line)
{
    throw ZppError("No ORB in this process: it was forked after the ORB started; fork before "
                   "the first CORBA call",
                   file, line);
}

std::string tlsFailureNote()
{
    const std::string why = tessarin::orb::takeTlsFailure();
    // The leading space lets it follow a message directly: "expired" gives " (TLS: expired)", no
    // reason gives nothing.
    return why.empty() ? std::string() : " (TLS: " + why + ")";
}
