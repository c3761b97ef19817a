// Read-side answers built from the loaded contents: descriptions, member and
// parameter lists, container walks.
#pragma once

#include "ird/service.h"

namespace tessarin::ird {

// "id" of the container of `def`, "" for the repository.
const char *definedIn(const Contents &contents, const Definition &def);

CORBA::Contained::Description *describe(const Service &service, const Contents &contents,
                                        const Definition &def);
void describeOperation(CORBA::OperationDescription &out, const Service &service,
                       const Contents &contents, const Definition &op);
void describeAttribute(CORBA::AttributeDescription &out, const Contents &contents,
                       const Definition &attr);
CORBA::InterfaceDef::FullInterfaceDescription *
describeInterface(const Service &service, const Contents &contents, const Definition &iface);

// Container operations; `container` is kNone for the repository.
CORBA::Contained_ptr lookup(const Service &service, const Contents &contents, int container,
                            const char *searchName);
CORBA::ContainedSeq *contentsOf(const Service &service, const Contents &contents, int container,
                                CORBA::DefinitionKind limit, bool excludeInherited);
CORBA::ContainedSeq *lookupName(const Service &service, const Contents &contents, int container,
                                const char *searchName, CORBA::Long levels,
                                CORBA::DefinitionKind limit, bool excludeInherited);
CORBA::Container::DescriptionSeq *describeContents(const Service &service, const Contents &contents,
                                                   int container, CORBA::DefinitionKind limit,
                                                   bool excludeInherited, CORBA::Long max);

// Interfaces and values: every base, depth first in declaration order, once.
std::vector<int> allBases(const Contents &contents, const Definition &def);
bool isA(const Contents &contents, const Definition &def, const char *id);

// Member and parameter lists, built once per load; the contents own them.
const CORBA::StructMemberSeq &structMembers(const Service &service, const Contents &contents,
                                            const Definition &def);
const CORBA::UnionMemberSeq &unionMembers(const Service &service, const Contents &contents,
                                          const Definition &def);
const CORBA::ParDescriptionSeq &parameters(const Service &service, const Contents &contents,
                                           const Definition &op);
CORBA::RepositoryIdSeq *baseIds(const Contents &contents, const std::vector<int> &bases);

} // namespace tessarin::ird
