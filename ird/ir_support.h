// omniORB with its Interface Repository stubs and skeletons.
#pragma once

#ifndef ENABLE_CLIENT_IR_SUPPORT
#define ENABLE_CLIENT_IR_SUPPORT
#endif
#include <omniORB4/CORBA.h>
#include <omniORB4/ir_poa.hh>
