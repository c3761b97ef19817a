// What the main() of a static-skeleton peer server shares: an ORB whose
// process stops cleanly on SIGTERM or SIGINT, servants in the root POA, and
// IOR files that appear whole once the servants answer.
#pragma once

#include <omniORB4/CORBA.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace tessarin::test {

// a + b as a CORBA long wraps around, where signed overflow in C++ is
// undefined.
inline CORBA::Long wrappingAdd(CORBA::Long a, CORBA::Long b)
{
    return static_cast<CORBA::Long>(static_cast<CORBA::ULong>(a) + static_cast<CORBA::ULong>(b));
}

// Writes `text` and a line end to `path` through a temporary file renamed
// into place, so that a reader waiting for `path` never sees half of it.
void writeFileAtomically(const std::string &path, const std::string &text);

// The value that follows "--ior-file" in `argv`, "" when there is none.
std::string iorFileOption(int argc, char **argv);

class PeerServer {
public:
    // Holds SIGTERM and SIGINT back (before ORB_init, so the ORB's threads
    // inherit that) and starts the ORB, which takes its options out of argv.
    PeerServer(int &argc, char **argv);
    // Stops serving if serve() did not.
    ~PeerServer();
    PeerServer(const PeerServer &) = delete;
    PeerServer &operator=(const PeerServer &) = delete;

    CORBA::ORB_ptr orb() const { return orb_.in(); }

    // Activates `servant` in the root POA and returns the object's
    // reference. Takes over the reference the servant was made with and
    // drops it when serving stops, while the ORB still runs.
    CORBA::Object_ptr activate(PortableServer::ServantBase *servant);

    struct IorFile {
        CORBA::Object_ptr object;
        std::string path;
    };
    // Lets requests in, writes each IOR file in the order given, serves
    // until SIGTERM or SIGINT and then stops. Returns main()'s exit code.
    int serve(const std::vector<IorFile> &files);

private:
    void stop();

    sigset_t stopSignals_;
    CORBA::ORB_var orb_;
    PortableServer::POA_var poa_;
    std::vector<PortableServer::Servant_var<PortableServer::ServantBase>> servants_;
    std::vector<PortableServer::ObjectId_var> active_;
    bool stopped_ = false;
};

// The whole main() of a peer with one servant, a default-constructed
// `Servant`: "PROGRAM --ior-file FILE [ORB options]".
template <class Servant> int serveOne(int argc, char **argv, const char *program)
{
    PeerServer server(argc, argv);
    const std::string iorFile = iorFileOption(argc, argv);
    if (iorFile.empty()) {
        std::fprintf(stderr, "usage: %s --ior-file FILE [ORB options]\n", program);
        return 2;
    }
    CORBA::Object_var object = server.activate(new Servant);
    return server.serve({{object.in(), iorFile}});
}

} // namespace tessarin::test
