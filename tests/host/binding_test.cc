// The engine names are bound inside the layer: a program (here: this test,
// standing for another engine's process) that exports functions of the same
// names never receives the layer's own calls, nor, with deep binding, the
// module's.
#include "fixture.h"

#include <cstdarg>

namespace {
int shadowCalls = 0;
}

// Another engine's zend_error, exported by this executable.
extern "C" __attribute__((visibility("default"))) void zend_error(int, const char *, ...)
{
    ++shadowCalls;
}

namespace {

TEST(Binding, TheLayersOwnCallsStayInside)
{
    Host host;
    host.defineClass("Sleepy", {{"__sleep", [](Value &, std::vector<Value> &, Value &result) {
                                     result = Value::array();
                                     result.append(Value::of("absent"));
                                 }}});
    Request request(host);
    request.serialize(Value::object("Sleepy")); // warns through zend_error
    EXPECT_EQ(request.warnings().size(), 1u);
    EXPECT_EQ(shadowCalls, 0);
}

#if !defined(__SANITIZE_ADDRESS__) &&                                                              \
    !defined(__SANITIZE_THREAD__) // sanitizers refuse deep binding
TEST(Binding, TheModulesCallsReachTheLayer)
{
    Host host;
    std::string reason;
    ASSERT_TRUE(host.loadModule(TEST_MODULE_PATH, &reason)) << reason;
    Request request(host);
    request.call("th_warn", {Value::of("x"), Value::of(1)});
    EXPECT_EQ(request.warnings().size(), 1u);
    EXPECT_EQ(shadowCalls, 0);
}
#endif

} // namespace
