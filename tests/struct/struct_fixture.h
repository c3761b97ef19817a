// The world of the struct tests: tessarin-ird loaded with shapes.idl, the
// static-skeleton peer serving StructFixture::Shapes, and one host with the
// module linked into this process, so that tests can also look at what the
// native side holds. Each test runs in a request of its own that must leave
// nothing in the request allocator and no warning nobody expected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "module_world.h"
#include "process.h"
#include "shapes_process.h"

namespace structtest {

using tessarin::host::Element;
using tessarin::host::Host;
using tessarin::host::Key;
using tessarin::host::Request;
using tessarin::host::Type;
using tessarin::host::Value;

inline const char *const kPoint = "IDL:StructTest/Point:1.0";
inline const char *const kTwin = "IDL:StructTest/Twin:1.0";
inline const char *const kLabelled = "IDL:StructTest/Labelled:1.0";
inline const char *const kLink = "IDL:StructTest/Link:1.0";
inline const char *const kRefused = "IDL:StructTest/Refused:1.0";
inline const char *const kEmpty = "IDL:StructTest/Empty:1.0";
inline const char *const kShapes = "IDL:StructTest/Shapes:1.0";

// The warning of a ZppException other than ZppError, "[file:line] ZPP
// Exception: "message"", with "[*]" standing for any file and line.
inline std::string zppWarning(const std::string &message)
{
    return "[*] ZPP Exception: \"" + message + "\"";
}

// `text` is `expected`, where a leading "[*]" matches "[file:line]".
inline bool matches(const std::string &text, const std::string &expected)
{
    if (expected.rfind("[*]", 0) != 0)
        return text == expected;
    std::size_t close = text.find(']');
    std::size_t colon = text.rfind(':', close);
    if (text.empty() || text[0] != '[' || close == std::string::npos ||
        colon == std::string::npos || colon < 2 || colon + 1 == close)
        return false;
    for (std::size_t i = colon + 1; i < close; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return text.substr(close + 1) == expected.substr(3);
}

struct World {
    World();
    tessarin::test::IrdServer ird;
    Peer peer;
    std::unique_ptr<Host> host;
};

// Made on first use and kept for the test process: the ORB keeps the first
// repository address it was given.
World &world();

class StructFixture : public tessarin::test::RequestTest {
protected:
    Host &host() override { return *world().host; }

    // `new TessarinStruct(id)` (or another class name) that must not warn.
    Value make(const std::string &id, const std::string &className = "TessarinStruct");
    // A proxy of the peer's Shapes object.
    Value shapes();
    // A call that must not warn.
    Value call(Value &object, const std::string &method, std::vector<Value> args = {});
    // A script function call that must not warn.
    Value function(const std::string &name, std::vector<Value> args = {});
    // Exactly one warning since the last check, returned.
    std::string oneWarning();
};

} // namespace structtest
