// The CORBA call guard: CORBA work runs inside corbaGuard, which rethrows
// every CORBA exception as a ZppError. ZppException passes through unchanged.
//
//   TESSARIN_CORBA_GUARD([&] { orb->run(); });
//   CORBA::String_var s = TESSARIN_CORBA_GUARD([&] { return orb->object_to_string(o); });
#pragma once

#include <omniORB4/CORBA.h>

#include <string>

#include "framework/zppexception.h"

// "CORBA::SystemException: " or another prefix followed by the exception as
// the ORB prints it.
std::string describeCorbaException(const char *prefix, const CORBA::Exception &e);

template <typename Body> decltype(auto) corbaGuard(const char *file, int line, Body &&body)
{
    try {
        return body();
    } catch (const CORBA::COMM_FAILURE &) {
        throw ZppError("CORBA::COMM_FAILURE", file, line);
    } catch (const CORBA::SystemException &e) {
        throw ZppError(describeCorbaException("CORBA::SystemException: ", e), file, line);
    } catch (const CORBA::Exception &e) {
        throw ZppError(describeCorbaException("CORBA::Exception: ", e), file, line);
    }
}

#define TESSARIN_CORBA_GUARD(...) ::corbaGuard(__FILE__, __LINE__, __VA_ARGS__)
