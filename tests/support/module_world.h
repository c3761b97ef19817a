// What the tests that drive the module share: a host with a module loaded
// and pointed at a tessarin-ird of their own, kept for the whole test
// process, and tests that each run in a request of their own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "process.h"

namespace tessarin::test {

// The module's settings that name the repository on 127.0.0.1:`port`.
host::Settings repositorySettings(int port);

// A host with `settings` and the module from the library at `path`, or from
// the description of a module linked in. Throws std::runtime_error with the
// reason when the module does not load.
std::unique_ptr<host::Host> hostWithModule(const std::string &path, host::Settings settings = {});
std::unique_ptr<host::Host> hostWithModule(void *moduleEntry, host::Settings settings = {});

// Runs `drop` after the last test of the process, while the servers and
// the module are still there (static objects are destroyed too late).
void afterLastTest(std::function<void()> drop);

// The process's one `World`, made on first use and dropped after the last
// test. One per process, since a thread's ORB keeps the first repository
// address it was given.
template <class World> World &sharedWorld()
{
    static std::unique_ptr<World> world;
    if (!world) {
        world = std::make_unique<World>();
        afterLastTest([] { world.reset(); });
    }
    return *world;
}

// A test that runs in a request of its own on host(). The request must end
// with nothing left in the request allocator and, unless the fixture lets
// them pass, no warning the test did not take.
class RequestTest : public ::testing::Test {
protected:
    enum class LeftWarnings { fail, pass };
    explicit RequestTest(LeftWarnings left = LeftWarnings::fail) : left_(left) {}

    virtual host::Host &host() = 0;
    void SetUp() override;
    void TearDown() override;

    host::Request &request() { return *request_; }
    std::vector<std::string> warnings() { return request_->takeWarnings(); }

    std::unique_ptr<host::Request> request_;

private:
    LeftWarnings left_;
};

} // namespace tessarin::test
