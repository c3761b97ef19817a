// A static-skeleton OrbTest::Calc server in a process of its own.
// usage: orb_calc_server IOR-FILE [ORB options]; serves until SIGTERM.
#include "calc_impl.h"
#include "orbtest.hh"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <pthread.h>

namespace {

class Calc : public POA_OrbTest::Calc {
public:
    CORBA::Long add(CORBA::Long a, CORBA::Long b) override { return a + b; }
    CORBA::Long mix(CORBA::Long a, CORBA::String_out b, CORBA::Double &c) override
    {
        b = CORBA::string_dup(orbtest::mixText(a).c_str());
        c = orbtest::mixInout(c);
        return orbtest::mixResult(a);
    }
    void fail(CORBA::Long code) override { throw OrbTest::Failure(code, orbtest::failReason()); }
    OrbTest::Bytes *echo(const OrbTest::Bytes &data) override { return new OrbTest::Bytes(data); }
};

} // namespace

int main(int argc, char **argv)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orb_calc_server IOR-FILE [ORB options]\n");
        return 2;
    }
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    PortableServer::Servant_var<Calc> servant = new Calc;
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    obj = poa->id_to_reference(id);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();
    CORBA::String_var ior = orb->object_to_string(obj);
    const std::string temp = std::string(argv[1]) + ".tmp";
    std::ofstream(temp) << ior.in() << '\n';
    std::rename(temp.c_str(), argv[1]);

    int sig = 0;
    sigwait(&signals, &sig);
    orb->destroy();
    return 0;
}
