// A sequence<octet> (or sequence<long>) value whose elements stay where
// they are until the Any is marshalled: large arguments then travel from the
// caller's memory straight into the message, as a static stub's would.
#pragma once

#include "orb/corba.h"

namespace tessarin::orb {

// Makes `any` (already typed with a sequence<octet>, perhaps aliased) hold
// the n bytes at buf without copying them. The bytes are read whenever the
// Any is marshalled, so they must stay alive and unchanged as long as the
// Any holds them.
void lendOctets(CORBA::Any &any, const char *buf, CORBA::ULong n);
// The same for a sequence<long> of the n integers at values.
void lendLongs(CORBA::Any &any, const CORBA::Long *values, CORBA::ULong n);

} // namespace tessarin::orb
