// One host per test process with the probe module loaded, and a request per
// test that must leave nothing in the request allocator.
#pragma once

#include <gtest/gtest.h>
#include <regex.h>

#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "module_world.h"
#include "tests/framework/probe_module.h"

namespace probe {

using tessarin::host::Element;
using tessarin::host::Host;
using tessarin::host::Request;
using tessarin::host::Type;
using tessarin::host::Value;

inline Host &sharedHost()
{
    static std::unique_ptr<Host> host = tessarin::test::hostWithModule(&probe_module_entry);
    return *host;
}

class ProbeTest : public tessarin::test::RequestTest {
protected:
    ProbeTest() : RequestTest(LeftWarnings::pass) {}
    Host &host() override { return sharedHost(); }
    void SetUp() override
    {
        probeLog().clear();
        RequestTest::SetUp();
    }
};

// Whether all of `text` matches the POSIX extended expression `pattern`.
inline bool matches(const std::string &text, const std::string &pattern)
{
    regex_t compiled;
    if (regcomp(&compiled, ("^" + pattern + "$").c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return false;
    bool matched = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matched;
}

} // namespace probe
