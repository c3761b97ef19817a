// The world of the tests against hostile peers: a tessarin-ird loaded with
// hostile.idl, a host with the module whose settings are given by the test
// program, and peers started by the tests: hostile_peer processes, and
// sockets that accept connections and never answer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

namespace hostiletest {

using tessarin::host::Host;
using tessarin::host::Request;
using tessarin::host::Settings;
using tessarin::host::Value;

constexpr long kTimeoutMs = 2000;

// A TCP socket listening on a free loopback port that never accepts: the
// kernel completes connections, nobody reads a request or answers it.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    int port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A GIOP 1.2 server on a free loopback port, in a thread of the test, that
// answers every Request with `reply`, which gets the request's id (in the
// client's byte order) and returns the bytes to send, header included, and
// every LocateRequest "object here", or with `locateReply` when that is
// given. The connection stays open afterwards.
class ScriptedPort {
public:
    using Reply = std::function<std::string(const std::string &requestId)>;
    explicit ScriptedPort(Reply reply, Reply locateReply = nullptr);
    ~ScriptedPort();
    ScriptedPort(const ScriptedPort &) = delete;
    ScriptedPort &operator=(const ScriptedPort &) = delete;
    int port() const { return silent_.port(); }

    // A GIOP 1.2 message of `type` in little-endian order whose header
    // claims `claimed` body bytes (the body's own size when negative).
    static std::string message(char type, const std::string &body, long claimed = -1);
    static std::string littleEndian(uint32_t n);
    // The stringified `ior` (of a little-endian encapsulation) as a
    // reference in a little-endian message body, at an offset that is a
    // multiple of 4.
    static std::string reference(const std::string &ior);

    int locateRequests() const { return locateRequests_; }
    int requests() const { return requests_; }

private:
    void serve();

    SilentPort silent_;
    Reply reply_, locateReply_;
    std::atomic<int> locateRequests_{0}, requests_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<int> open_;
    std::thread thread_;
};

// A hostile_peer process listening on `endpoint` ("giop:tcp:127.0.0.1:PORT"
// or "giop:unix:PATH"), its references naming `publish` when that is given.
class Peer {
public:
    explicit Peer(const std::string &endpoint = "", const std::string &publish = "");
    ~Peer();
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    const std::string &ior() const { return ior_; }
    const std::string &nulIor() const { return nulIor_; }
    const std::string &dir() const { return dir_.path(); }

private:
    tessarin::test::TempDir dir_;
    std::unique_ptr<tessarin::test::ChildProcess> process_;
    std::string ior_, nulIor_;
};

// The settings of every test program: call and connect timeouts of
// kTimeoutMs, and `repositoryPort` for the repository.
Settings limitedSettings(int repositoryPort);

struct World {
    // The module's settings: limitedSettings, with the test program's
    // `changes` on top; "@SILENT@" in a value becomes the silent port.
    explicit World(std::map<std::string, std::string> changes = {});
    tessarin::test::IrdServer ird;
    SilentPort silent;
    Peer peer;
    std::unique_ptr<Host> host;
};

// Made by the test program on first use, kept for the process.
World &world();

class HostileTest : public tessarin::test::RequestTest {
protected:
    Host &host() override { return *world().host; }

    Value proxy(const std::string &ior);
    // A call that gives exactly one warning, returned, and null.
    std::string failing(Value &object, const std::string &method, std::vector<Value> args = {});
    // A call that gives no warning.
    Value call(Value &object, const std::string &method, std::vector<Value> args = {});
};

std::string idlPath();

} // namespace hostiletest
