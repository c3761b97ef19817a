// The pending user exception of served requests: a script object served
// through TessarinObject raises StructTest::Refused with
// tessarin_set_exception, and a static-stub client in another process
// receives it with its members. A pending exception left from outside a
// served request, or from an earlier one, never reaches a later reply.
//
// The test ends by shutting the ORB down, so it has a process of its own.
#include <chrono>
#include <thread>

#include "module/entry.h"
#include "struct_fixture.h"

namespace structtest {
namespace {

using ServedTest = StructFixture;

TEST_F(ServedTest, PendingExceptionsReachOnlyTheirOwnRequest)
{
    Request &r = request();
    auto refused = [&r](long code, const char *reason) {
        Value e = r.create("TessarinStruct", {Value::of(kRefused)});
        r.write(e, "code", Value::of(code));
        r.write(e, "reason", Value::of(reason));
        return e;
    };
    world().host->defineClass("ServedShapes",
                              {{"refuse",
                                [&](Value &, std::vector<Value> &args, Value &) {
                                    long code = args.at(0).asLong();
                                    if (code > 0) {
                                        // Set twice: only the second is sent.
                                        r.call("tessarin_set_exception", {refused(1, "first")});
                                        r.call("tessarin_set_exception", {refused(code, "second")});
                                    } else if (code < 0) {
                                        r.call("tessarin_set_exception",
                                               {r.create("VavedStruct", {Value::of(kEmpty)})});
                                    }
                                }},
                               {"mirror", [&](Value &, std::vector<Value> &args, Value &result) {
                                    Value p = r.create("TessarinStruct", {Value::of(kPoint)});
                                    r.write(p, "x", r.read(args.at(0), "y"));
                                    r.write(p, "y", r.read(args.at(0), "x"));
                                    result = p;
                                }}});

    Value script = Value::object("ServedShapes");
    Value served = r.create("TessarinObject", {script, Value::of(kShapes)});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    Value ior = function("tessarin_object_to_string", {served});
    // Pending before any request is served: the first request discards it.
    function("tessarin_set_exception", {refused(99, "stale")});
    // The served object and nothing else: the structs of the requests'
    // arguments, results and exceptions go with their requests.
    std::size_t resources = r.liveResources();

    CORBA::ORB_var orb = CORBA::ORB::_duplicate(TessarinGlobals::current()->orb());
    tessarin::test::ChildProcess client(
        {TESSARIN_SERVED_CLIENT, ior.asString(), "-ORBclientCallTimeOutPeriod", "20000"});
    std::thread watcher([&] {
        client.wait(std::chrono::seconds(60));
        orb->shutdown(false);
    });
    function("tessarin_run");
    watcher.join();

    EXPECT_EQ(client.wait(), 0) << client.stderrText();
    EXPECT_EQ(client.stdoutText(), "refuse(0): returned\n"
                                   "refuse(7): Refused 7 second\n"
                                   "refuse(0): returned\n"
                                   "mirror: 2 1\n"
                                   "refuse(-1): Empty\n");
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(r.liveResources(), resources);
}

} // namespace
} // namespace structtest
