// Text of a CORBA exception as the module reports it; with faults.h, the
// one way the module raises a system exception of its own.
#pragma once

#include "orb/corba.h"
#include "orb/faults.h"

#include <iosfwd>
#include <string>

namespace tessarin::orb {

// System exception: "TRANSIENT (minor TRANSIENT_ConnectFailed, completed NO)"
// (a minor code omniORB has no name for is written in hex). User exception:
// its repository id; for CORBA::UnknownUserException, the id of the exception
// it carries.
std::string describe(const CORBA::Exception &e);

// Writes describe(e) to out.
void print(std::ostream &out, const CORBA::Exception &e);

} // namespace tessarin::orb
