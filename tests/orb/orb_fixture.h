// The test process's ORB: omniORB keeps one per process, so every test of a
// binary shares it. It listens on a free loopback port.
#pragma once

#include "orb/corba.h"

namespace tessarin::test {

// Started on first use, with the adapter's own option translation.
CORBA::ORB_ptr testOrb();

} // namespace tessarin::test
