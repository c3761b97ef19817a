// Shared by the host tests: a host for the test, a request on this thread,
// and short constructors of engine values.
#pragma once

#define TESSARIN_ENGINE_NO_USING
#include "host/driver.h"
#include "host/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace e = ::tessarin_engine;
using tessarin::host::Element;
using tessarin::host::Host;
using tessarin::host::Key;
using tessarin::host::Request;
using tessarin::host::Settings;
using tessarin::host::Type;
using tessarin::host::Value;

// A host and one request; the test body runs inside the request, and the
// request must end with nothing left in its allocator.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.emplace();
        request = std::make_unique<Request>(*host);
    }
    void TearDown() override
    {
        if (request) {
            Request::Leaks leaks = request->end();
            EXPECT_EQ(leaks.blocks, 0u);
            EXPECT_EQ(leaks.bytes, 0u);
        }
        request.reset();
        host.reset();
    }

    std::optional<Host> host;
    std::unique_ptr<Request> request;
};

inline e::zval *rawLong(long n)
{
    auto *z = static_cast<e::zval *>(e::_emalloc(sizeof(e::zval)));
    z->type = e::IS_LONG;
    z->value.lval = n;
    z->refcount = 1;
    z->is_ref = 0;
    return z;
}
