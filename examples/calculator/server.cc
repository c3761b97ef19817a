// A plain omniORB server for the demo: a Demo::Calculator built from
// examples/idl with omniidl -bcxx. Writes its IOR to the file named by the
// first argument and serves until it is stopped.
//
//   calculator_server <ior-file> [-ORBendPoint giop:tcp:127.0.0.1:0]
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "calculator.hh"

namespace {

// CORBA long arithmetic as the wire sees it: wraps around, where signed
// overflow in C++ is undefined.
CORBA::Long wrappingAdd(CORBA::Long a, CORBA::Long b)
{
    return static_cast<CORBA::Long>(static_cast<CORBA::ULong>(a) + static_cast<CORBA::ULong>(b));
}

class Calculator : public POA_Demo::Calculator {
public:
    CORBA::Long add(CORBA::Long a, CORBA::Long b) override
    {
        ++calls_;
        return wrappingAdd(a, b);
    }
    CORBA::Long sum(const Demo::Pair &p) override
    {
        ++calls_;
        return wrappingAdd(p.a, p.b);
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
    // omniORB dispatches on several threads.
    std::atomic<CORBA::Long> calls_{0};
};

CORBA::ORB_ptr theOrb = CORBA::ORB::_nil();

void stop(int)
{
    // shutdown(false) only flags the ORB: safe from a signal handler.
    if (!CORBA::is_nil(theOrb))
        theOrb->shutdown(false);
}

} // namespace

int main(int argc, char **argv)
{
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: calculator_server <ior-file> [-ORB options]\n";
        return 2;
    }
    theOrb = orb.in();
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);

    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    PortableServer::Servant_var<Calculator> calculator = new Calculator();
    PortableServer::ObjectId_var id = poa->activate_object(calculator);
    CORBA::Object_var ref = poa->id_to_reference(id);
    poa->the_POAManager()->activate();

    CORBA::String_var ior = orb->object_to_string(ref);
    const std::string path = argv[1];
    {
        std::ofstream out(path + ".tmp");
        out << ior.in() << "\n";
    }
    std::rename((path + ".tmp").c_str(), path.c_str());

    orb->run();
    theOrb = CORBA::ORB::_nil();
    orb->destroy();
    return 0;
}
