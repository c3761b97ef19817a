// The world of the bridge and conversion tests: a tessarin-ird loaded with
// the test IDL, a static-skeleton peer serving Echo and Derived objects, and
// one host with the module, set up once per test process. Each test runs in
// a request of its own that must leave nothing in the request allocator.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "module_world.h"
#include "process.h"

namespace bridgetest {

using tessarin::host::Element;
using tessarin::host::Host;
using tessarin::host::Request;
using tessarin::host::Type;
using tessarin::host::Value;

std::string idlPath(const std::string &name);

// A running bridge_peer on a free loopback port, stopped by the destructor.
class Peer {
public:
    Peer();
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    const std::string &echo() const { return echo_; }
    const std::string &derived() const { return derived_; }
    const std::string &hidden() const { return hidden_; }
    int port() const { return port_; }
    tessarin::test::ChildProcess &process() { return *process_; }

private:
    tessarin::test::TempDir dir_;
    int port_;
    std::unique_ptr<tessarin::test::ChildProcess> process_;
    std::string echo_, derived_, hidden_;
};

struct World {
    World();
    tessarin::test::IrdServer ird;
    Peer peer;
    std::unique_ptr<Host> host;
};

// Made on first use, kept for the life of the test process: the thread's ORB
// keeps its first repository address, so it cannot change within a process.
World &world();

class BridgeTest : public tessarin::test::RequestTest {
protected:
    Host &host() override { return *world().host; }

    // A proxy for the peer's Echo object, made with no warning.
    Value echo();
    Value proxy(const std::string &ior);
    // A call that must not warn.
    Value call(Value &object, const std::string &method, std::vector<Value> args = {});
    // A call that must give exactly one warning, returned.
    std::string failing(Value &object, const std::string &method, std::vector<Value> args = {});
};

} // namespace bridgetest
