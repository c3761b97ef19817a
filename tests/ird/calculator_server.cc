// A static-skeleton omniORB server of Demo::Calculator for tests and demos.
// usage: ird_calculator_server --ior-file FILE [ORB options]
// Serves until SIGTERM or SIGINT.
#include "calculator.hh"
#include "peer_main.h"

#include <atomic>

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

} // namespace

int main(int argc, char **argv)
{
    return tessarin::test::serveOne<Calculator>(argc, argv, "ird_calculator_server");
}
