/*
 * Loads the module into hosts, frames each test with a request, and holds clean-up work until the
 * last test is over. SetUp opens the request on the fixture's host, and TearDown checks its
 * warnings, ends it and checks for leaks. Functions given to afterLastTest wait in a Google Test
 * environment, which runs them before static objects are destroyed.
 */
#include "module_world.h"

#include <stdexcept>
#include <utility>

namespace tessarin::test {

host::Settings repositorySettings(int port)
{
    host::Settings settings;
    settings.values["tessarin.ORBIfaceRepoAddr"] = "inet:127.0.0.1:" + std::to_string(port);
    return settings;
}

namespace {

template <class Module> std::unique_ptr<host::Host> loaded(Module module, host::Settings settings)
{
    auto made = std::make_unique<host::Host>(std::move(settings));
    std::string reason;
    // A host whose module fails to load is destroyed by the throw, so callers never receive one
    // half set up.
    if (!made->loadModule(module, &reason))
        throw std::runtime_error("module did not load: " + reason);
    return made;
}

// The drops of afterLastTest, run as the last environment is torn down.
class AfterLastTest : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The last one registered runs first, so something made later is dropped before what it
        // may depend on.
        for (auto drop = drops.rbegin(); drop != drops.rend(); ++drop)
            (*drop)();
        drops.clear();
    }

    std::vector<std::function<void()>> drops;
};

// Google Test owns its environments.
AfterLastTest *const environment =
    static_cast<AfterLastTest *>(::testing::AddGlobalTestEnvironment(new AfterLastTest));

} // namespace

std::unique_ptr<host::Host> hostWithModule(const std::string &path, host::Settings settings)
{
    return loaded(path, std::move(settings));
}

std::unique_ptr<host::Host> hostWithModule(void *moduleEntry, host::Settings settings)
{
    return loaded(moduleEntry, std::move(settings));
}

void afterLastTest(std::function<void()> drop)
{
    environment->drops.push_back(std::move(drop));
}

void RequestTest::SetUp()
{
    request_ = std::make_unique<host::Request>(host());
}

void RequestTest::TearDown()
{
    // SetUp of the world failed before a request was made.
    if (!request_)
        return;
    // Warnings have to be taken while the request is still open, so this comes before end().
    if (left_ == LeftWarnings::fail) {
        EXPECT_EQ(request_->takeWarnings(), std::vector<std::string>{}) << "unexpected warnings";
    }
    // Ending the request gives the leak counts. Values the test held in local variables are
    // already gone by now.
    host::Request::Leaks leaks = request_->end();
    EXPECT_EQ(leaks.bytes, 0u) << "bytes left in the request allocator";
    EXPECT_EQ(leaks.blocks, 0u);
    request_.reset();
}

} // namespace tessarin::test
