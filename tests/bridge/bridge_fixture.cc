/*
 * Starts the processes the bridge tests talk to and wraps script calls with checks on the warnings
 * they give. A Peer launches its server, then reads the object references from the files that
 * server writes; the shared World adds the interface repository and the host. Tests turn a
 * reference into a proxy and pass it to call() or failing(), which differ in the warnings they
 * accept.
 */
#include "bridge_fixture.h"

namespace bridgetest {

std::string idlPath(const std::string &name)
{
    return std::string(TESSARIN_BRIDGE_IDL_DIR) + "/" + name;
}

Peer::Peer() : port_(tessarin::test::freePort())
{
    // The peer writes echo.ior last.
    process_ = tessarin::test::startServer({TESSARIN_BRIDGE_PEER, dir_.path(), "-ORBendPoint",
                                            "giop:tcp:127.0.0.1:" + std::to_string(port_)},
                                           dir_.file("echo.ior"));
    echo_ = tessarin::test::readIor(dir_.file("echo.ior"));
    derived_ = tessarin::test::readIor(dir_.file("derived.ior"));
    hidden_ = tessarin::test::readIor(dir_.file("hidden.ior"));
}

// Members are destroyed in reverse order, so process_ goes before the directory it was given.
Peer::~Peer() = default;

World::World()
    : ird({idlPath("bridge_test.idl")}),
      host(tessarin::test::hostWithModule(TESSARIN_MODULE_PATH,
                                          tessarin::test::repositorySettings(ird.port())))
{
}

World &world()
{
    return tessarin::test::sharedWorld<World>();
}

Value BridgeTest::echo()
{
    return proxy(world().peer.echo());
}

Value BridgeTest::proxy(const std::string &ior)
{
    Value object = request_->create("TessarinObject", {Value::of(ior)});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    return object;
}

Value BridgeTest::call(Value &object, const std::string &method, std::vector<Value> args)
{
    Value result = request_->callMethod(object, method, args);
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << method;
    return result;
}

std::string BridgeTest::failing(Value &object, const std::string &method, std::vector<Value> args)
{
    request_->callMethod(object, method, args);
    std::vector<std::string> got = warnings();
    EXPECT_EQ(got.size(), 1u) << "calling " << method;
    // Without a warning the size check has already failed the test; the empty string avoids
    // front() on an empty vector.
    return got.empty() ? std::string() : got.front();
}

} // namespace bridgetest
