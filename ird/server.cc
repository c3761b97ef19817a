#include "ird/server.h"

#include "ird/embedded.h"
#include "ird/model.h"
#include "ird/servants.h"
#include "ird/service.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <pthread.h>
#include <random>

namespace tessarin::ird {

namespace {

sigset_t controlSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

std::shared_ptr<const Contents> load(const IdlOptions &idl, CORBA::ORB_ptr orb,
                                     std::uint32_t generation)
{
    std::string description = loadDescription(idl);
    return Contents::parse(description, orb, generation);
}

bool isRegularOrMissing(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// Written beside the target and renamed, so a reader never sees half an IOR.
// A target that is no regular file (a terminal, a pipe) is written in place.
void writeIorFile(const std::string &path, const std::string &ior)
{
    if (!isRegularOrMissing(path)) {
        std::ofstream out(path);
        out << ior << '\n';
        return;
    }
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << ior << '\n';
        if (!out)
            throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + temp + " to " + path);
}

// Scripts wait for the IOR file to learn that the repository serves, so a
// file left from an earlier run must not be there before this one serves.
// Only regular files are removed.
void removeStaleIorFile(const std::string &path)
{
    if (!path.empty() && isRegularOrMissing(path))
        std::remove(path.c_str());
}

// At the stop, the file goes only when it still holds this server's IOR.
void removeOwnIorFile(const std::string &path, const std::string &ior)
{
    if (path.empty() || !isRegularOrMissing(path))
        return;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    if (text == ior)
        std::remove(path.c_str());
}

// Loads are counted from a random start, so that an anonymous type's object
// id from an earlier run of the server names nothing in this one. 0 is left
// out: servants take it for "no load seen yet".
std::uint32_t firstGeneration()
{
    std::random_device random;
    std::uint32_t generation = random();
    return generation == 0 ? 1 : generation;
}

std::uint32_t nextGeneration(std::uint32_t generation)
{
    return generation == std::numeric_limits<std::uint32_t>::max() ? 1 : generation + 1;
}

void reload(Service &service, const IdlOptions &idl, std::uint32_t &generation)
{
    try {
        auto contents = load(idl, service.orb(), nextGeneration(generation));
        generation = contents->generation();
        std::size_t count = contents->size();
        service.replace(std::move(contents));
        std::cerr << "tessarin-ird: reloaded, " << count << " definitions" << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "tessarin-ird: reload failed, keeping the definitions loaded before:\n"
                  << e.what() << std::flush;
        if (*e.what() && std::string(e.what()).back() != '\n')
            std::cerr << std::endl;
    }
}

// Serves until SIGTERM or SIGINT.
void defaultDispositions()
{
    // a shell starts background jobs with SIGINT ignored; we want it
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_DFL);
}

void serve(CORBA::ORB_ptr orb, const ServerOptions &options,
           std::shared_ptr<const Contents> contents)
{
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var root = PortableServer::POA::_narrow(obj);
    obj = orb->resolve_initial_references("omniINSPOA");
    PortableServer::POA_var ins = PortableServer::POA::_narrow(obj);
    PortableServer::POAManager_var rootManager = root->the_POAManager();
    PortableServer::POA_var definitions =
        createDefinitionsPoa(root, "definitions", rootManager.in());

    std::uint32_t generation = contents->generation();
    std::size_t count = contents->size();
    Service service(orb, definitions);
    service.replace(std::move(contents));

    // omniORB does not count references to local objects: this one lives
    // here until the ORB's shutdown has destroyed the POAs.
    DefinitionActivator activator(service);
    definitions->set_servant_manager(&activator);

    // The repository itself beside the definitions, under an id that names
    // no definition, so its reference survives restarts.
    RepositoryServant repository(service);
    PortableServer::ObjectId_var repositoryId =
        PortableServer::string_to_ObjectId(kRepositoryObjectId);
    definitions->activate_object_with_id(repositoryId, &repository);
    obj = definitions->id_to_reference(repositoryId);
    CORBA::Repository_var repositoryRef = CORBA::Repository::_narrow(obj);
    service.setRepository(repositoryRef);

    RepositoryForwarder forwarder(repositoryRef);
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("InterfaceRepository");
    ins->activate_object_with_id(id, &forwarder);

    PortableServer::POAManager_var manager = root->the_POAManager();
    manager->activate();
    PortableServer::POAManager_var insManager = ins->the_POAManager();
    insManager->activate();

    CORBA::String_var ior = orb->object_to_string(repositoryRef);
    if (!options.iorFile.empty())
        writeIorFile(options.iorFile, ior.in());
    std::cerr << "tessarin-ird: serving " << count << " definitions at corbaloc::" << options.host
              << ":" << options.port << "/InterfaceRepository" << std::endl;

    sigset_t signals = controlSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0)
            continue;
        if (sig == SIGHUP) {
            reload(service, options.idl, generation);
            continue;
        }
        break;
    }
    std::cerr << "tessarin-ird: stopping" << std::endl;
    removeOwnIorFile(options.iorFile, ior.in());
    // No request runs once both managers discard them. omniORB then wants
    // every POA reference released before its shutdown destroys the POAs.
    ins->deactivate_object(id);
    insManager->discard_requests(true);
    manager->discard_requests(true);
    service.releaseReferences();
    definitions = PortableServer::POA::_nil();
    ins = PortableServer::POA::_nil();
    root = PortableServer::POA::_nil();
    manager = PortableServer::POAManager::_nil();
    insManager = PortableServer::POAManager::_nil();
    orb->shutdown(true);
}

} // namespace

int runServer(const ServerOptions &options)
{
    // Blocked before the ORB starts its threads, so that they inherit the
    // mask and only sigwait() below sees these signals.
    defaultDispositions();
    sigset_t signals = controlSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string endpoint = "giop:tcp:" + options.host + ":" + std::to_string(options.port);
    const char *argv[] = {"tessarin-ird", "-ORBendPoint", endpoint.c_str(), nullptr};
    int argc = 3;
    CORBA::ORB_var orb;
    try {
        orb = CORBA::ORB_init(argc, const_cast<char **>(argv));
    } catch (const CORBA::Exception &e) {
        std::cerr << "tessarin-ird: cannot start the ORB: " << e._name() << std::endl;
        return 1;
    }
    removeStaleIorFile(options.iorFile);
    int code = 0;
    try {
        auto contents = load(options.idl, orb, firstGeneration());
        serve(orb, options, std::move(contents));
    } catch (const IdlError &e) {
        std::cerr << e.what() << "tessarin-ird: not started, the IDL has errors" << std::endl;
        code = 1;
    } catch (const std::exception &e) {
        std::cerr << "tessarin-ird: " << e.what() << std::endl;
        code = 1;
    } catch (const CORBA::INITIALIZE &) {
        // omniORB has said why on stderr already
        std::cerr << "tessarin-ird: cannot listen on " << options.host << ":" << options.port
                  << std::endl;
        code = 1;
    } catch (const CORBA::SystemException &e) {
        std::cerr << "tessarin-ird: " << e._name() << " (minor " << e.minor() << ")" << std::endl;
        code = 1;
    } catch (const CORBA::Exception &e) {
        std::cerr << "tessarin-ird: " << e._name() << std::endl;
        code = 1;
    }
    try {
        orb->destroy();
    } catch (const CORBA::Exception &) {
    }
    return code;
}

} // namespace tessarin::ird
