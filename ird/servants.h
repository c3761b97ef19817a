// Servants of the repository. Definition servants are stateless: one per
// kind serves every definition of that kind, reading the definition that
// the servant locator put in currentCall().
#pragma once

#include "noimpl.h"
#include "service.h"

#include <map>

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

// Finds the definition an object id names and hands out the servant of its
// kind.
class DefinitionLocator : public PortableServer::ServantLocator {
public:
    explicit DefinitionLocator(Service &service);
    ~DefinitionLocator() override;

    PortableServer::Servant preinvoke(const PortableServer::ObjectId &oid,
                                      PortableServer::POA_ptr adapter, const char *operation,
                                      PortableServer::ServantLocator::Cookie &cookie) override;
    void postinvoke(const PortableServer::ObjectId &oid, PortableServer::POA_ptr adapter,
                    const char *operation, PortableServer::ServantLocator::Cookie cookie,
                    PortableServer::Servant servant) override;

private:
    Service &service_;
    std::map<Kind, PortableServer::ServantBase_var> servants_;
};

} // namespace tessarin::ird
