// Faults injected as SQLite's tests inject them: the Nth allocation of the
// request allocator fails, or the Nth remote request of a script's call
// (repository reads included) fails, for N = 1, 2, ... until nothing is
// injected. Every run ends in at most one warning, a correct result when
// there is none, and nothing left in the request allocator.
#include <functional>

#include "bridge_fixture.h"
#include "request_faults.h"

namespace bridgetest {
namespace {

// One script step: a call that either warns or gives a value.
using Step = std::function<Value(Request &, std::vector<Value> &objects)>;

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

Step makeProxy(std::function<std::string()> ior)
{
    return [ior](Request &r, std::vector<Value> &objects) {
        objects.push_back(r.create("TessarinObject", {Value::of(ior())}));
        return Value::of("made");
    };
}

Step method(const std::string &name, std::function<std::vector<Value>()> args = {})
{
    return [name, args](Request &r, std::vector<Value> &objects) {
        std::vector<Value> a = args ? args() : std::vector<Value>{};
        Value result = r.callMethod(objects.back(), name, a);
        // Out values count as part of the result.
        Value all = Value::array();
        all.append(result);
        for (Value &v : a)
            all.append(v);
        return all;
    };
}

Step property(const std::string &name)
{
    return [name](Request &r, std::vector<Value> &objects) { return r.read(objects.back(), name); };
}

std::vector<Scenario> scenarios()
{
    auto echo = [] { return world().peer.echo(); };
    auto derived = [] { return world().peer.derived(); };
    return {
        {"in, out and inout",
         {makeProxy(echo),
          method("mix",
                 [] {
                     return std::vector<Value>{Value::of(2), Value::null(), Value::of(1.5)};
                 })}},
        {"references in a result",
         {makeProxy(echo), method("peers", [] { return std::vector<Value>{Value::of(2)}; })}},
        {"user exception",
         {makeProxy(echo), method("fail", [] { return std::vector<Value>{Value::of(7)}; })}},
        {"attribute", {makeProxy(echo), property("counter")}},
        {"inherited operation", {makeProxy(derived), method("fromGrand")}},
        {"sequence argument",
         {makeProxy(echo), method("echoStrings",
                                  [] {
                                      Value list = Value::array();
                                      list.append(Value::of("a"));
                                      list.append(Value::of("b"));
                                      return std::vector<Value>{list};
                                  })}},
    };
}

enum class Fault { Allocation, RemoteRequest };

struct Outcome {
    std::string result; // the steps' values, and whether a warning stopped them
    std::vector<std::string> warnings;
    bool injected = false;
    Request::Leaks leaks;
};

// Runs `scenario` in a request of its own, failing its `n`th operation of
// the kind `fault` (0: none). Steps stop at the first warning.
Outcome run(const Scenario &scenario, Fault fault, int n)
{
    Outcome out;
    Request request(*world().host);
    std::vector<Value> objects;
    // Requests are counted once the reference run has started the ORB.
    bool failRequest = fault == Fault::RemoteRequest && n > 0;
    if (failRequest)
        tessarin::test::failNthRemoteRequest(n);
    request.failAllocation(fault == Fault::Allocation ? static_cast<std::size_t>(n) : 0);
    // Injected allocations fail only inside the module, whose entry points
    // contain them: nothing reaches this caller.
    for (const Step &step : scenario.steps) {
        Value v = step(request, objects);
        out.warnings = request.warnings();
        if (!out.warnings.empty()) {
            out.result += "|stopped";
            break;
        }
        out.result += "|" + v.dump();
    }
    std::size_t allocations = request.failAllocation(0);
    int sent = failRequest ? tessarin::test::failNthRemoteRequest(0) : 0;
    out.injected = n > 0 && (fault == Fault::Allocation ? allocations >= static_cast<std::size_t>(n)
                                                        : sent >= n);
    objects.clear();
    out.leaks = request.end();
    return out;
}

void injectUntilNoneFails(Fault fault)
{
    for (const Scenario &scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        Outcome reference = run(scenario, fault, 0);
        ASSERT_LE(reference.warnings.size(), 1u) << reference.result;
        ASSERT_EQ(reference.leaks.bytes, 0u);
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE("failing operation " + std::to_string(n));
            Outcome got = run(scenario, fault, n);
            EXPECT_LE(got.warnings.size(), 1u) << ::testing::PrintToString(got.warnings);
            if (got.warnings.empty()) {
                EXPECT_EQ(got.result, reference.result);
            }
            EXPECT_EQ(got.leaks.bytes, 0u) << "bytes left in the request allocator";
            EXPECT_EQ(got.leaks.blocks, 0u);
            if (!got.injected) {
                EXPECT_EQ(got.result, reference.result) << "nothing was injected";
                break;
            }
            ASSERT_LT(n, 100000) << "injection never ends";
        }
        // The thread's ORB and repository still answer afterwards.
        EXPECT_EQ(run(scenario, fault, 0).result, reference.result);
    }
}

TEST(FaultInjection, FailedAllocationsEndInOneWarningAndLeaveNothing)
{
    injectUntilNoneFails(Fault::Allocation);
}

TEST(FaultInjection, FailedRemoteRequestsEndInOneWarningAndLeaveNothing)
{
    injectUntilNoneFails(Fault::RemoteRequest);
}

} // namespace
} // namespace bridgetest
