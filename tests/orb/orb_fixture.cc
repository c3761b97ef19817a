/*
 * Builds the ORB once, in a function-local static, and lends callers a pointer they must not
 * release.
 */
#include "orb_fixture.h"

#include "orb/options.h"
#include "process.h"

#include <string>

namespace tessarin::test {

CORBA::ORB_ptr testOrb()
{
    static CORBA::ORB_var orb =
        orb::initOrb({"orb-tests", "-ORBIIOPAddr", "inet:127.0.0.1:" + std::to_string(freePort()),
                      "-ORBDebugLevel", "0"});
    return orb.in();
}

} // namespace tessarin::test
