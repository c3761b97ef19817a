/*
 * Runs one repository server with the test IDL files and connects an omniORB client to it, shared
 * by every caller of instance(). The server starts before the ORB because its address goes into
 * the initial reference that the ORB later resolves.
 */
#include "ird_client.h"

namespace tessarin::test {

std::string testIdl(const std::string &name)
{
    return std::string(TESSARIN_IRD_TEST_IDL) + "/" + name;
}

IrdClient &IrdClient::instance()
{
    static IrdClient client;
    return client;
}

IrdClient::IrdClient()
    : server_(std::make_unique<IrdServer>(
          std::vector<std::string>{testIdl("everything.idl"), testIdl("values.idl"),
                                   std::string(TESSARIN_EXAMPLES_IDL) + "/calculator.idl"}))
{
    std::string ref = "InterfaceRepository=" + server_->corbaloc();
    const char *argv[] = {"ird-test", "-ORBInitRef", ref.c_str(), nullptr};
    int argc = 3;
    orb_ = CORBA::ORB_init(argc, const_cast<char **>(argv));
    CORBA::Object_var obj = orb_->resolve_initial_references("InterfaceRepository");
    repository_ = CORBA::Repository::_narrow(obj);
}

IrdClient::~IrdClient()
{
    // The reference is dropped while its ORB still exists.
    repository_ = CORBA::Repository::_nil();
    try {
        orb_->destroy();
    } catch (const CORBA::Exception &) {
    }
}

} // namespace tessarin::test
