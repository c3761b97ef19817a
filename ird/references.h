// The shape of the references the repository hands out.
#pragma once

#include "ird/ir_support.h"

namespace tessarin::ird {

// `obj` without the ORB-type component omniORB puts in every IIOP profile:
// an omniORB client decodes it for each reference a reply carries, 750
// instructions of a lookup's 15 000. The code-set component stays: a client
// takes the code sets of a connection from the reference of its first
// request, and without them no wide character could travel on it.
CORBA::Object_ptr withoutOrbType(CORBA::ORB_ptr orb, CORBA::Object_ptr obj);

} // namespace tessarin::ird
