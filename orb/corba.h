// The one way orb/ and its users include omniORB: the Interface Repository
// stubs are only declared when ENABLE_CLIENT_IR_SUPPORT precedes CORBA.h
// (the target's compile definitions normally provide it).
#pragma once

#ifndef ENABLE_CLIENT_IR_SUPPORT
#define ENABLE_CLIENT_IR_SUPPORT
#endif
#include <omniORB4/CORBA.h>
