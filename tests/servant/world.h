// The world of the servant tests: a tessarin-ird loaded with the test IDL
// and one host with the module, made once per test process, and the script
// classes whose methods answer the served requests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/driver.h"
#include "module_world.h"
#include "process.h"

namespace servanttest {

using tessarin::host::Host;
using tessarin::host::Request;
using tessarin::host::Type;
using tessarin::host::Value;

constexpr const char *kWorkerId = "IDL:ServantTest/Worker:1.0";
constexpr const char *kRefusedId = "IDL:ServantTest/Refused:1.0";

// The engine state the calling thread works in: its own, or that of the
// serving thread whose request it answers in that thread's place.
const void *scriptState();

// What the script methods saw, in call order, and in which thread's state.
struct Calls {
    struct Call {
        std::string text;
        const void *state;
    };
    void add(std::string text);
    std::vector<Call> take();

    std::mutex mutex;
    std::vector<Call> list;
};

struct World {
    World();
    tessarin::test::IrdServer ird;
    std::unique_ptr<Host> host;
    Calls calls;
    // Called by Worker.risky before it answers; set by a test, run on the
    // serving thread.
    std::function<void(long n)> riskyHook;
};

World &world();

// The request the calling thread serves in: script methods use it to call
// script functions.
Request *&servingRequest();

// Writes a copy of `source` into the script value of `target`, as a script
// assigning to a by-reference argument does.
void assignInPlace(Value &target, const Value &source);

// Makes `request`'s thread raise Refused{reason, code} for the request it
// serves, through tessarin_set_exception.
void setRefused(Request &request, const std::string &reason, long code);

// Standard error of this process while the object lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // What was written so far; stops capturing.
    std::string finish();

private:
    tessarin::test::TempDir dir_;
    int saved_ = -1;
    std::string text_;
};

// Each test runs in a request of its own that must end without warnings or
// leaks. Tests that run tessarin_run end it by shutting the ORB down; the
// teardown then frees the thread's state and destroys the ORB, so that the
// next test starts a new one.
class ServingTest : public tessarin::test::RequestTest {
protected:
    Host &host() override { return *world().host; }
    void SetUp() override;
    void TearDown() override;

    // new TessarinObject(new <className>, repositoryId), with no warning.
    Value serve(const std::string &className, const char *repositoryId = kWorkerId);
    // The stringified reference, written to a file for the clients.
    std::string iorFile(Value &served);
    // Runs tessarin_run on this thread while `client` runs; shuts the ORB
    // down when the client has ended and returns its standard output.
    std::string runWhile(tessarin::test::ChildProcess &client);
    // The static-stub client with `commands` against `iorPath`.
    std::unique_ptr<tessarin::test::ChildProcess> client(const std::string &iorPath,
                                                         std::vector<std::string> commands);
    // The client's output without the "> command" lines.
    static std::vector<std::string> replies(const std::string &out);

    tessarin::test::TempDir dir_;
    bool orbStopped_ = false;
};

// Shuts down the process's ORB: every tessarin_run returns.
void shutdownOrb();

} // namespace servanttest
