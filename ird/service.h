// The state every servant shares: the contents now served, the POA that
// serves definitions, and the definition a request is addressed to.
#pragma once

#include "model.h"

#include <memory>
#include <mutex>
#include <string>

namespace tessarin::ird {

// The definition a request on a definition object is for, set by the
// servant locator for the length of one upcall on its thread.
struct Call {
    std::shared_ptr<const Contents> contents;
    const Definition *def = nullptr;
};
Call &currentCall();

class Service {
public:
    Service(CORBA::ORB_ptr orb, PortableServer::POA_ptr definitions);

    CORBA::ORB_ptr orb() const { return orb_; }
    PortableServer::POA_ptr definitions() const { return definitions_; }

    std::shared_ptr<const Contents> contents() const;
    void replace(std::shared_ptr<const Contents> contents);

    void setRepository(CORBA::Repository_ptr repository);
    // Before the ORB shuts down, once no request runs any more.
    void releaseReferences();
    CORBA::Repository_ptr repository() const { return repository_; }

    // A new reference to a definition; nil for kNone.
    CORBA::Object_ptr reference(const Contents &contents, int index) const;
    template <class T> typename T::_ptr_type typed(const Contents &contents, int index) const
    {
        CORBA::Object_var obj = reference(contents, index);
        return T::_unchecked_narrow(obj);
    }

    // Named definitions are addressed by repository id, so references stay
    // good across reloads and restarts; anonymous types by load and index.
    static std::string objectId(const Contents &contents, const Definition &def);
    static const Definition *resolve(const Contents &contents, const PortableServer::ObjectId &oid);

private:
    CORBA::ORB_var orb_;
    PortableServer::POA_var definitions_;
    CORBA::Repository_var repository_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Contents> contents_;
};

// The IR interface that serves definitions of this kind.
const char *interfaceRepoId(Kind kind);
CORBA::DefinitionKind definitionKind(Kind kind);

} // namespace tessarin::ird
