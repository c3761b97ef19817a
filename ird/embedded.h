// A repository served inside another program's ORB: loaded once, from IDL
// (omniidl runs) or from a description that `tessarin-ird --compile` wrote,
// and reached by collocated calls.
#pragma once

#include "ird/idl_compiler.h"
#include "ird/model.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessarin::ird {

class Service;
class DefinitionActivator;
class RepositoryServant;

// A command line that names no IDL or has an unknown option.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words of a setting: split at blanks, "..." or '...' keep blanks in one word.
std::vector<std::string> splitWords(const std::string &text);

// -I DIR, -IDIR, -D NAME[=VALUE], -DNAME and file names, added to `base`.
IdlOptions parseIdlArguments(const std::vector<std::string> &words, IdlOptions base);

// Whether `path` holds a description written by the back end.
bool isDescriptionFile(const std::string &path);

// The description of what `idl` names: a lone description file is read as it
// is, anything else goes through omniidl. Throws IdlError.
std::string loadDescription(const IdlOptions &idl);

// Writes `description` to `path`, beside it first and then renamed.
void writeDescription(const std::string &path, const std::string &description);

// The POA that serves definitions, the object id naming the definition: one
// servant per definition in the active object map, incarnated by a servant
// activator.
PortableServer::POA_var createDefinitionsPoa(PortableServer::POA_ptr parent, const char *name,
                                             PortableServer::POAManager_ptr manager);

class EmbeddedRepository {
public:
    // Parses `description` (LoadError when it is malformed), then serves it
    // from a POA of its own under `orb`'s root POA, with its own manager.
    EmbeddedRepository(CORBA::ORB_ptr orb, const std::string &description);
    ~EmbeddedRepository();
    EmbeddedRepository(const EmbeddedRepository &) = delete;
    EmbeddedRepository &operator=(const EmbeddedRepository &) = delete;

    // Borrowed.
    CORBA::Repository_ptr reference() const { return reference_.in(); }

private:
    PortableServer::POA_var poa_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<RepositoryServant> repository_;
    std::unique_ptr<DefinitionActivator> activator_;
    CORBA::Repository_var reference_;
};

} // namespace tessarin::ird
