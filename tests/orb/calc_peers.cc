/*
 * Supplies the tests with live peers. Function-local statics hold the repository server and a
 * reference to it, both built on first call, while a CalcServer starts a child process of its own
 * and keeps the IOR that process wrote.
 */
#include "calc_peers.h"

#include "orb_fixture.h"

#include <stdexcept>

namespace tessarin::test {

IrdServer &orbTestRepository()
{
    static IrdServer server({TESSARIN_ORB_TEST_IDL "/orbtest.idl"});
    return server;
}

CORBA::Repository_ptr repositoryRef()
{
    static CORBA::Repository_var repository = [] {
        CORBA::Object_var obj = testOrb()->string_to_object(orbTestRepository().corbaloc().c_str());
        return CORBA::Repository::_narrow(obj);
    }();
    return repository.in();
}

CORBA::OperationDef_ptr calcOperation(const char *name)
{
    CORBA::Contained_var calc = repositoryRef()->lookup_id("IDL:OrbTest/Calc:1.0");
    CORBA::InterfaceDef_var iface = CORBA::InterfaceDef::_narrow(calc);
    if (CORBA::is_nil(iface))
        throw std::runtime_error("OrbTest::Calc is not in the repository");
    CORBA::Contained_var found = iface->lookup(name);
    return CORBA::OperationDef::_narrow(found);
}

CalcServer::CalcServer()
{
    const std::string iorFile = dir_.file("calc.ior");
    process_ = startServer(
        {TESSARIN_ORB_CALC_SERVER, "--ior-file", iorFile, "-ORBendPoint", "giop:tcp:127.0.0.1:0"},
        iorFile);
    // The IOR is read after startServer returns, which was given the same file name as the
    // server's --ior-file.
    ior_ = readIor(iorFile);
}

} // namespace tessarin::test
