// Activating dynamic servants so that their references carry a type id.
#pragma once

#include "orb/corba.h"

#include <string>

namespace tessarin::orb {

// The root POA with its manager active. The caller owns the reference.
PortableServer::POA_ptr rootPoa(CORBA::ORB_ptr orb);

// Activates servant under a reference of type repoId (create_reference +
// activate_object_with_id): clients narrow it with no remote call, which
// implicit activation of a DynamicImplementation would not allow. The POA
// takes its own reference to the servant; a caller that wants the POA to be
// the only owner calls servant->_remove_ref() afterwards. The caller owns
// the returned reference. A nil POA, null id or null servant: BAD_PARAM.
CORBA::Object_ptr activateWithType(PortableServer::POA_ptr poa, const char *repoId,
                                   PortableServer::Servant servant);

// omniORB's POA for fixed object keys (persistent, user ids: a key is its
// object's whole object key, so corbaloc::host:port/KEY names it), with its
// manager active. The caller owns the reference.
PortableServer::POA_ptr keyedPoa(CORBA::ORB_ptr orb);

// Like activateWithType, under the object key `key` in keyedPoa's POA. A
// key already in use: ObjectAlreadyActive.
CORBA::Object_ptr activateWithKey(PortableServer::POA_ptr poa, const char *repoId,
                                  const std::string &key, PortableServer::Servant servant);

// Deactivates the object of ref in poa. Returns at once; a call in progress
// finishes, later calls get OBJECT_NOT_EXIST. An object that is not active
// (already withdrawn), a reference of another POA and a nil one are not errors.
void deactivate(PortableServer::POA_ptr poa, CORBA::Object_ptr ref);

} // namespace tessarin::orb
