// A static-skeleton omniORB server of Demo::Calculator for tests and demos.
// usage: ird_calculator_server --ior-file FILE [ORB options]
// Serves until SIGTERM or SIGINT.
#include "calculator.hh"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>

namespace {

class Calculator : public POA_Demo::Calculator {
public:
    CORBA::Long add(CORBA::Long a, CORBA::Long b) override
    {
        ++calls_;
        return a + b;
    }
    CORBA::Long sum(const Demo::Pair &p) override
    {
        ++calls_;
        return p.a + p.b;
    }
    CORBA::Double divide(CORBA::Double a, CORBA::Double b) override
    {
        ++calls_;
        if (b == 0)
            throw Demo::DivisionByZero("division by zero");
        return a / b;
    }
    CORBA::Long calls() override { return calls_; }

private:
    std::atomic<CORBA::Long> calls_{0};
};

void writeAtomically(const std::string &path, const std::string &text)
{
    std::string temp = path + ".tmp";
    std::ofstream(temp) << text << '\n';
    std::rename(temp.c_str(), path.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    std::string iorFile;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--ior-file") == 0)
            iorFile = argv[i + 1];
    if (iorFile.empty()) {
        std::cerr << "usage: ird_calculator_server --ior-file FILE [ORB options]\n";
        return 2;
    }
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    Calculator servant;
    PortableServer::ObjectId_var id = poa->activate_object(&servant);
    obj = poa->id_to_reference(id);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();
    CORBA::String_var ior = orb->object_to_string(obj);
    writeAtomically(iorFile, ior.in());

    int sig = 0;
    sigwait(&signals, &sig);
    poa->deactivate_object(id);
    orb->shutdown(true);
    orb->destroy();
    return 0;
}
