/*
 * Looks up a POA through the ORB and binds servants to object ids in it. A caller gets the POA
 * from rootPoa or keyedPoa, which share activePoa, activates servants in it, and later hands the
 * same POA and the reference to deactivate. No state is kept here: deactivate recovers the object
 * id from the reference.
 */
#include "orb/servant.h"
#include "orb/exceptions.h"

namespace tessarin::orb {

namespace {

// The POA the ORB knows by `name`, its manager active.
PortableServer::POA_ptr activePoa(CORBA::ORB_ptr orb, const char *name)
{
    if (CORBA::is_nil(orb))
        raise(Fault::NilArgument, CORBA::COMPLETED_NO);
    CORBA::Object_var obj = orb->resolve_initial_references(name);
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    if (CORBA::is_nil(poa))
        raise(Fault::NoRootPoa, CORBA::COMPLETED_NO);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    // A new POA manager starts out holding requests, so objects would be reachable but never
    // answer without this.
    manager->activate();
    return poa._retn();
}

} // namespace

PortableServer::POA_ptr rootPoa(CORBA::ORB_ptr orb)
{
    return activePoa(orb, "RootPOA");
}

CORBA::Object_ptr activateWithType(PortableServer::POA_ptr poa, const char *repoId,
                                   PortableServer::Servant servant)
{
    if (CORBA::is_nil(poa) || !repoId || !servant)
        raise(Fault::NilArgument, CORBA::COMPLETED_NO);
    // The reference comes first because it carries the type id; the POA picks the object id, which
    // is read back so that the servant is activated under that same id.
    CORBA::Object_var ref = poa->create_reference(repoId);
    PortableServer::ObjectId_var id = poa->reference_to_id(ref);
    poa->activate_object_with_id(id, servant);
    return ref._retn();
}

PortableServer::POA_ptr keyedPoa(CORBA::ORB_ptr orb)
{
    return activePoa(orb, "omniINSPOA");
}

CORBA::Object_ptr activateWithKey(PortableServer::POA_ptr poa, const char *repoId,
                                  const std::string &key, PortableServer::Servant servant)
{
    if (CORBA::is_nil(poa) || !repoId || !servant)
        raise(Fault::NilArgument, CORBA::COMPLETED_NO);
    // The constructor argument only reserves space; without the length call the sequence stays
    // empty and the loop copies nothing. A key "abc" becomes three octets, with no terminating
    // null.
    PortableServer::ObjectId id(static_cast<CORBA::ULong>(key.size()));
    id.length(static_cast<CORBA::ULong>(key.size()));
    for (CORBA::ULong i = 0; i < id.length(); ++i)
        id[i] = static_cast<CORBA::Octet>(key[i]);
    poa->activate_object_with_id(id, servant);
    return poa->create_reference_with_id(id, repoId);
}

void deactivate(PortableServer::POA_ptr poa, CORBA::Object_ptr ref)
{
    if (CORBA::is_nil(poa) || CORBA::is_nil(ref))
        return;
    try {
        PortableServer::ObjectId_var id = poa->reference_to_id(ref);
        poa->deactivate_object(id);
    } catch (const PortableServer::POA::ObjectNotActive &) {
        // Already withdrawn.
    } catch (const PortableServer::POA::WrongAdapter &) {
        // Not an object of this POA: nothing of ours to withdraw.
    }
}

} // namespace tessarin::orb
