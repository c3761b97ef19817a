// omniORB's SSL transport configuration, under one name for both releases:
// omniORB 4.3 moved sslContext into namespace omni (the switch is made at
// configure time, cmake/omniorb.cmake).
#pragma once

#include "orb/corba.h"

#include <omniORB4/sslContext.h>

#if TESSARIN_SSL_CONTEXT_IN_OMNI
using omni::sslContext;
#endif
