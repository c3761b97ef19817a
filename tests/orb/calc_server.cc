// A static-skeleton OrbTest::Calc server in a process of its own.
// usage: orb_calc_server --ior-file FILE [ORB options]; serves until SIGTERM.
#include "calc_impl.h"
#include "orbtest.hh"
#include "peer_main.h"

namespace {

class Calc : public POA_OrbTest::Calc {
public:
    CORBA::Long add(CORBA::Long a, CORBA::Long b) override
    {
        return tessarin::test::wrappingAdd(a, b);
    }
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
    return tessarin::test::serveOne<Calc>(argc, argv, "orb_calc_server");
}
