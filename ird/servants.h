// Servants of the repository. A definition that clients use has a servant
// of its own, active in the "definitions" POA so that omniORB finds it in
// its object table as it finds a static skeleton's; the activator
// incarnates it on the first request.
#pragma once

#include "ird/noimpl.h"
#include "ird/service.h"

#include <string>

namespace tessarin::ird {

class RepositoryServant : public noimpl::Repository {
public:
    explicit RepositoryServant(Service &service) : service_(service) {}

    CORBA::DefinitionKind def_kind() override { return CORBA::dk_Repository; }
    CORBA::Contained_ptr lookup_id(const char *searchId) override;
    CORBA::TypeCode_ptr get_canonical_typecode(CORBA::TypeCode_ptr tc) override;
    CORBA::PrimitiveDef_ptr get_primitive(CORBA::PrimitiveKind kind) override;
    CORBA::Contained_ptr lookup(const char *searchName) override;
    CORBA::ContainedSeq *contents(CORBA::DefinitionKind limit, CORBA::Boolean exclude) override;
    CORBA::ContainedSeq *lookup_name(const char *searchName, CORBA::Long levels,
                                     CORBA::DefinitionKind limit, CORBA::Boolean exclude) override;
    CORBA::Container::DescriptionSeq *describe_contents(CORBA::DefinitionKind limit,
                                                        CORBA::Boolean exclude,
                                                        CORBA::Long max) override;

private:
    Service &service_;
};

// The repository under its corbaloc key, "InterfaceRepository" in the
// omniINSPOA. It forwards every request to the repository's own reference,
// so that a client that came by corbaloc (GIOP 1.0, no code sets) goes on
// with the full reference (GIOP 1.2, the server's code sets) on one
// connection: about 0.5 µs less per lookup.
class RepositoryForwarder : public noimpl::Repository {
public:
    explicit RepositoryForwarder(CORBA::Repository_ptr target)
        : target_(CORBA::Repository::_duplicate(target))
    {
    }
    CORBA::Boolean _dispatch(omniCallHandle &handle) override;

private:
    CORBA::Repository_var target_;
};

// Incarnates the servant of the definition an object id names, of the kind
// the definition has in the contents served now.
class DefinitionActivator : public PortableServer::ServantActivator {
public:
    explicit DefinitionActivator(Service &service) : service_(service) {}

    PortableServer::Servant incarnate(const PortableServer::ObjectId &oid,
                                      PortableServer::POA_ptr adapter) override;
    void etherealize(const PortableServer::ObjectId &oid, PortableServer::POA_ptr adapter,
                     PortableServer::Servant servant, CORBA::Boolean cleanupInProgress,
                     CORBA::Boolean remainingActivations) override;

private:
    Service &service_;
};

// The object id of the repository itself beside the definitions.
inline constexpr char kRepositoryObjectId[] = "#repository";

} // namespace tessarin::ird
