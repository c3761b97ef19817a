#include "bridge_fixture.h"

#include <stdexcept>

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

Peer::~Peer() = default;

World::World() : ird({idlPath("bridge_test.idl")})
{
    tessarin::host::Settings settings;
    settings.values["tessarin.ORBIfaceRepoAddr"] = "inet:127.0.0.1:" + std::to_string(ird.port());
    host = std::make_unique<Host>(settings);
    std::string reason;
    if (!host->loadModule(TESSARIN_MODULE_PATH, &reason))
        throw std::runtime_error("module did not load: " + reason);
}

namespace {

std::unique_ptr<World> theWorld;

// Stops the servers and unloads the module after the last test.
class WorldTeardown : public ::testing::Environment {
public:
    void TearDown() override { theWorld.reset(); }
};

[[maybe_unused]] const auto *registered = ::testing::AddGlobalTestEnvironment(new WorldTeardown);

} // namespace

World &world()
{
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

void BridgeTest::SetUp()
{
    request_ = std::make_unique<Request>(*world().host);
}

void BridgeTest::TearDown()
{
    EXPECT_EQ(request_->takeWarnings(), std::vector<std::string>{}) << "unexpected warnings";
    Request::Leaks leaks = request_->end();
    EXPECT_EQ(leaks.bytes, 0u) << "bytes left in the request allocator";
    EXPECT_EQ(leaks.blocks, 0u);
    request_.reset();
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
    return got.empty() ? std::string() : got.front();
}

} // namespace bridgetest
