/*
 * Runs a CORBA server process from start to orderly stop. The constructor blocks the stop signals
 * and sets up the ORB and root POA, activate registers servants, and serve publishes their IORs
 * and sleeps until a signal arrives. Servants should be activated before serve, which returns only
 * after stop has destroyed the ORB.
 */
#include "peer_main.h"

#include <pthread.h>

#include <cstring>
#include <fstream>

namespace tessarin::test {

namespace {

sigset_t blockStopSignals()
{
    // New threads inherit the signal mask, so blocking has to precede the start of the ORB's
    // threads. Otherwise one of them could take SIGTERM and end the process before sigwait sees
    // it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

PortableServer::POA_ptr rootPoa(CORBA::ORB_ptr orb)
{
    CORBA::Object_var object = orb->resolve_initial_references("RootPOA");
    return PortableServer::POA::_narrow(object);
}

} // namespace

void writeFileAtomically(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".tmp";
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before the rename.
    std::ofstream(temporary) << text << '\n';
    // The rename puts the finished file in place in one step, so a process polling for the path
    // does not read half an IOR.
    std::rename(temporary.c_str(), path.c_str());
}

std::string iorFileOption(int argc, char **argv)
{
    // The bound leaves room for a value: a final "--ior-file" with nothing after it counts as
    // absent and gives an empty string.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--ior-file") == 0)
            return argv[i + 1];
    return "";
}

PeerServer::PeerServer(int &argc, char **argv)
    : stopSignals_(blockStopSignals()), orb_(CORBA::ORB_init(argc, argv)), poa_(rootPoa(orb_.in()))
{
}

PeerServer::~PeerServer()
{
    // An exception leaving a destructor would terminate the process.
    try {
        stop();
    } catch (const CORBA::Exception &) {
        // The process ends anyway.
    }
}

CORBA::Object_ptr PeerServer::activate(PortableServer::ServantBase *servant)
{
    servants_.emplace_back(servant);
    active_.emplace_back(poa_->activate_object(servant));
    // The caller owns the returned reference and has to release it.
    return poa_->id_to_reference(active_.back().in());
}

int PeerServer::serve(const std::vector<IorFile> &files)
{
    PortableServer::POAManager_var manager = poa_->the_POAManager();
    // A POA manager starts out holding requests. It is activated before the files appear, since a
    // client may call as soon as it can read an IOR.
    manager->activate();
    for (const IorFile &file : files) {
        CORBA::String_var ior = orb_->object_to_string(file.object);
        writeFileAtomically(file.path, ior.in());
    }
    int signal = 0;
    sigwait(&stopSignals_, &signal);
    stop();
    return 0;
}

void PeerServer::stop()
{
    if (stopped_)
        return;
    // Set before the work begins, so that if a step throws, the destructor does not repeat the
    // shutdown on a half-stopped ORB.
    stopped_ = true;
    for (const PortableServer::ObjectId_var &id : active_)
        poa_->deactivate_object(id.in());
    servants_.clear();
    // Passing true waits for requests still running, so destroy() follows only once the ORB is
    // idle.
    orb_->shutdown(true);
    orb_->destroy();
}

} // namespace tessarin::test
