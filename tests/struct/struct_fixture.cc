#include "struct_fixture.h"

#include <stdexcept>

#include "module/tessarin.h"

namespace structtest {

World::World() : ird({std::string(TESSARIN_STRUCT_IDL_DIR) + "/shapes.idl"})
{
    tessarin::host::Settings settings;
    settings.values["tessarin.ORBIfaceRepoAddr"] = "inet:127.0.0.1:" + std::to_string(ird.port());
    host = std::make_unique<Host>(settings);
    std::string reason;
    if (!host->loadModule(&tessarin_module_entry, &reason))
        throw std::runtime_error("module did not load: " + reason);
}

namespace {

std::unique_ptr<World> theWorld;

// Unloads the module and stops the servers after the last test.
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

void StructFixture::SetUp()
{
    request_ = std::make_unique<Request>(*world().host);
}

void StructFixture::TearDown()
{
    EXPECT_EQ(request_->takeWarnings(), std::vector<std::string>{}) << "unexpected warnings";
    Request::Leaks leaks = request_->end();
    EXPECT_EQ(leaks.bytes, 0u) << "bytes left in the request allocator";
    EXPECT_EQ(leaks.blocks, 0u);
    request_.reset();
}

Value StructFixture::make(const std::string &id, const std::string &className)
{
    Value value = request_->create(className, {Value::of(id)});
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "constructing " << id;
    return value;
}

Value StructFixture::shapes()
{
    Value object = request_->create("TessarinObject", {Value::of(world().peer.ior())});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    return object;
}

Value StructFixture::call(Value &object, const std::string &method, std::vector<Value> args)
{
    Value result = request_->callMethod(object, method, args);
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << method;
    return result;
}

Value StructFixture::function(const std::string &name, std::vector<Value> args)
{
    Value result = request_->call(name, args);
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << name;
    return result;
}

std::string StructFixture::oneWarning()
{
    std::vector<std::string> got = warnings();
    EXPECT_EQ(got.size(), 1u) << ::testing::PrintToString(got);
    return got.empty() ? std::string() : got.front();
}

} // namespace structtest
