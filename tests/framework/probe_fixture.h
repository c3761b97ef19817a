// One host per test process with the probe module loaded, and a request per
// test that must leave nothing in the request allocator.
#pragma once

#include <gtest/gtest.h>
#include <regex.h>

#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "tests/framework/probe_module.h"

namespace probe {

using tessarin::host::Element;
using tessarin::host::Host;
using tessarin::host::Request;
using tessarin::host::Type;
using tessarin::host::Value;

inline Host &sharedHost()
{
    static std::unique_ptr<Host> host = [] {
        auto made = std::make_unique<Host>();
        std::string reason;
        if (!made->loadModule(&probe_module_entry, &reason))
            throw std::runtime_error("probe module did not load: " + reason);
        return made;
    }();
    return *host;
}

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        probeLog().clear();
        request_ = std::make_unique<Request>(sharedHost());
    }
    void TearDown() override
    {
        Request::Leaks leaks = request_->end();
        EXPECT_EQ(leaks.bytes, 0u) << "bytes left in the request allocator";
        EXPECT_EQ(leaks.blocks, 0u);
        request_.reset();
    }
    Request &request() { return *request_; }
    std::vector<std::string> warnings() { return request_->takeWarnings(); }

    std::unique_ptr<Request> request_;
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
