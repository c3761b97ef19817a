// The world of the extended conversion tests: a tessarin-ird loaded with
// their IDL, the extended_peer and a host with tessarin.ExtendedTypes on
// (and tessarin.Exceptions, when asked), one per test process.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "module_world.h"
#include "process.h"

namespace extendedtest {

using tessarin::host::Value;
namespace test = tessarin::test;

template <bool Exceptions> struct World {
    World()
        : ird({std::string(TESSARIN_EXTENDED_IDL)}), port(test::freePort()),
          peer(test::startServer({TESSARIN_EXTENDED_PEER, dir.path(), "-ORBendPoint",
                                  "giop:tcp:127.0.0.1:" + std::to_string(port)},
                                 dir.file("extended.ior"))),
          ior(test::readIor(dir.file("extended.ior")))
    {
        // The host finds the IDL types through the repository server, so its settings start from
        // the port that ird listens on.
        tessarin::host::Settings settings = test::repositorySettings(ird.port());
        settings.values["tessarin.ExtendedTypes"] = "1";
        if (Exceptions)
            settings.values["tessarin.Exceptions"] = "1";
        host = test::hostWithModule(TESSARIN_MODULE_PATH, settings);
    }
    // Members are initialised in this order, not in that of the constructor's list, and the order
    // matters: the peer needs dir and port, and ior can be read only once the peer has written its
    // file. Destruction runs backwards, so the host goes before the peer, and the peer before its
    // directory.
    test::IrdServer ird;
    test::TempDir dir;
    int port;
    std::unique_ptr<test::ChildProcess> peer;
    std::string ior;
    std::unique_ptr<tessarin::host::Host> host;
};

// The parameter picks the shared world, so suites with different settings get different hosts
// while the tests of one suite share a running peer.
template <class World> class ExtendedTest : public test::RequestTest {
protected:
    tessarin::host::Host &host() override { return *test::sharedWorld<World>().host; }

    // Makes a new client object on each call, but all refer to the one servant, so attribute
    // values written by one test are still there for the next.
    Value peer()
    {
        Value object =
            request().create("TessarinObject", {Value::of(test::sharedWorld<World>().ior)});
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        return object;
    }
    // For calls that must succeed. args is a copy, so values written back to out parameters do not
    // reach the caller; a test that needs them uses callMethod with its own vector.
    Value call(Value &object, const std::string &method, std::vector<Value> args = {})
    {
        Value result = request().callMethod(object, method, args);
        EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << method;
        return result;
    }
    Value make(const std::string &className, std::vector<Value> args)
    {
        Value made = request().create(className, args);
        EXPECT_EQ(warnings(), std::vector<std::string>{}) << "making " << className;
        return made;
    }
    // A union read back: "_d=...,_v=..."
    std::string unionText(Value &u)
    {
        return request().read(u, "_d").dump() + "," + request().read(u, "_v").dump();
    }
};

} // namespace extendedtest
