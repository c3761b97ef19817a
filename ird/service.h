// The state every servant shares: the contents now served, the POA that
// serves definitions and the servants active in it, and the definition a
// request is addressed to.
#pragma once

#include "ird/model.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessarin::ird {

// The contents and definition a request on a definition object is for, set
// by the definition's servant for the length of one upcall on its thread.
struct Call {
    std::shared_ptr<const Contents> contents;
    const Definition *def = nullptr;
};
Call &currentCall();

class Service {
public:
    Service(CORBA::ORB_ptr orb, PortableServer::POA_ptr definitions);

    CORBA::ORB_ptr orb() const { return orb_; }

    std::shared_ptr<const Contents> contents() const;
    // Serves `contents` from now on. Servants whose definition is gone or
    // has changed its kind are deactivated, so that the next request
    // incarnates the right one; anonymous types go with the old contents.
    void replace(std::shared_ptr<const Contents> contents);
    // The contents are replaced no more: each servant made from now on
    // keeps the contents and definition it was made for.
    void pin() { pinned_ = true; }
    bool pinned() const { return pinned_; }

    void setRepository(CORBA::Repository_ptr repository);
    // Before the ORB shuts down, once no request runs any more.
    void releaseReferences();
    CORBA::Repository_ptr repository() const { return repository_; }

    // A new reference to a definition; nil for kNone.
    template <class T> typename T::_ptr_type typed(const Contents &contents, int index) const
    {
        return T::_unchecked_narrow(reference(contents, index));
    }

    // The servant activator's record of what the POA holds.
    void activated(const std::string &oid, PortableServer::Servant servant, const char *repoId);
    // False when `servant` is none the activator incarnated for `oid`.
    bool etherealized(const std::string &oid, PortableServer::Servant servant);
    // Takes a servant's object out of the POA; a later request incarnates
    // it anew.
    void deactivate(const std::string &oid) const;

    // Named definitions are addressed by repository id, so references stay
    // good across reloads and restarts; anonymous types by load and index.
    static std::string objectId(const Contents &contents, const Definition &def);
    static const Definition *resolve(const Contents &contents, std::string_view oid);

private:
    // The contents' own reference, not duplicated.
    CORBA::Object_ptr reference(const Contents &contents, int index) const;

    struct Active {
        PortableServer::Servant servant;
        const char *repoId;
    };
    std::vector<std::string> staleLocked() const;

    CORBA::ORB_var orb_;
    PortableServer::POA_var definitions_;
    CORBA::Repository_var repository_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Contents> contents_;
    std::unordered_map<std::string, Active> active_;
    bool pinned_ = false;
};

// The IR interface that serves definitions of this kind.
const char *interfaceRepoId(Kind kind);
CORBA::DefinitionKind definitionKind(Kind kind);

} // namespace tessarin::ird
