// Dynamic invocation helpers that omniORB lacks or spells differently.
#pragma once

#include "orb/corba.h"

#include <omniORB4/IIOP.h>

#include <string>

namespace tessarin::orb {

// omniORB's ORB::create_operation_list throws NO_IMPLEMENT: the list is built
// from the operation's parameters, one item per parameter in declaration
// order, named, with its mode flag and an empty Any of the parameter's type
// (a reply is misread unless every out value carries its TypeCode).
// The caller owns the list. A nil ORB or operation: BAD_PARAM.
CORBA::NVList_ptr createOperationList(CORBA::ORB_ptr orb, CORBA::OperationDef_ptr op);
// The same list from parameters already read.
CORBA::NVList_ptr createOperationList(CORBA::ORB_ptr orb, const CORBA::ParDescriptionSeq &params);

// The flag omniORB uses for a parameter mode.
CORBA::Flags modeFlag(CORBA::ParameterMode mode);

// omniORB numbers the modes ARG_IN 1, ARG_OUT 2, ARG_INOUT 3, so modes are
// compared by value, never as bits.
bool isSent(CORBA::Flags flags);
bool isReceived(CORBA::Flags flags);

// Nil, or a local or pseudo object of this process (the root POA, the POA
// current, the DynAny factory...): nothing a request can be sent to.
bool isLocalObject(CORBA::Object_ptr obj);

// The type id the reference carries, read with no remote call; "" for nil
// and for references made from corbaloc: URIs, which carry none.
std::string typeIdOf(CORBA::Object_ptr obj);

// Fills `body` with the reference's first IIOP profile that decodes, read
// with no remote call; false for nil, local objects and references with none.
bool firstIiopProfile(CORBA::Object_ptr obj, IIOP::ProfileBody &body);

// "host:port" of the reference's first IIOP profile, read with no remote
// call; "" for nil, local objects and references with no such profile.
std::string addressOf(CORBA::Object_ptr obj);

} // namespace tessarin::orb
