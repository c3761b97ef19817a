// Script objects served to CORBA clients in other processes: what reaches
// the script method, what the client receives, refusals, threads and
// withdrawal.
#include <chrono>
#include <condition_variable>

#include "orb/corba.h"
#include "world.h"

namespace servanttest {
namespace {

using tessarin::test::ChildProcess;

class Serving : public ServingTest {};

// Waits (bounded) until `process` has written `text` to its standard output.
bool waitForOutput(ChildProcess &process, const std::string &text)
{
    for (int i = 0; i < 2000; ++i) {
        if (process.stdoutText().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One client command line per row.
std::vector<std::string> commands(std::initializer_list<std::vector<std::string>> rows)
{
    std::vector<std::string> all;
    for (const auto &row : rows)
        all.insert(all.end(), row.begin(), row.end());
    return all;
}

std::vector<std::string> texts(const std::vector<Calls::Call> &calls)
{
    std::vector<std::string> out;
    for (const auto &call : calls)
        out.push_back(call.text);
    return out;
}

TEST_F(Serving, OperationsReplyAsTheScriptAnswers)
{
    Value served = serve("Worker");
    auto c = client(iorFile(served), commands({{"mix", "5", "2.5"},
                                               {"describe", "hi"},
                                               {"touch", "7"},
                                               {"risky", "3"},
                                               {"risky", "-4"},
                                               {"mix", "1", "1"},
                                               {"isa", "IDL:ServantTest/Base:1.0"},
                                               {"isa", kWorkerId},
                                               {"isa", "IDL:ServantTest/Other:1.0"},
                                               {"interface"}}));
    std::string out = runWhile(*c);
    EXPECT_EQ(replies(out), (std::vector<std::string>{
                                "mix result=6 b=got 5 c=5",
                                "describe described hi", // inherited from Base
                                "touch ok",
                                "risky result=30",
                                "risky Refused reason=negative code=-4",
                                "mix result=2 b=got 1 c=2", // the exception was consumed
                                // the served interface is also its bases, and nothing else
                                "isa IDL:ServantTest/Base:1.0 true",
                                "isa IDL:ServantTest/Worker:1.0 true",
                                "isa IDL:ServantTest/Other:1.0 false",
                                // asked of the object, answered from the repository
                                "interface IDL:ServantTest/Worker:1.0",
                            }))
        << c->stderrText();
    // In values arrive, out values are null, and both out and inout are
    // references the method assigns to.
    EXPECT_EQ(texts(world().calls.take()), (std::vector<std::string>{
                                               "mix int(5) NULL& float(2.5)&",
                                               "describe string(\"hi\")",
                                               "touch int(7)",
                                               "risky int(3)",
                                               "risky int(-4)",
                                               "mix int(1) NULL& float(1)&",
                                           }));
}

// Requests the script cannot answer: the line on standard error, and a
// system exception for the client instead of an empty reply.
TEST_F(Serving, RefusedRequestsGiveTheClientASystemException)
{
    struct Row {
        const char *className;
        std::vector<std::string> commands;
        const char *reply;
        const char *line;
    };
    const Row rows[] = {
        {"Worker",
         {"level"},
         "level system NO_IMPLEMENT minor=0x54530001 completed=1",
         "Getting properties from PHP is not implemented yet.\n"
         "[TessarinObject::Invoke] Worker::__get() for operation \"_get_level\" of "
         "IDL:ServantTest/Worker:1.0: attributes are not served; set tessarin.ServeAttributes=1 "
         "to answer them from the object's properties\n"},
        {"Worker",
         {"setlevel", "3"},
         "setlevel system NO_IMPLEMENT minor=0x54530002 completed=1",
         "Setting properties in PHP is not implemented yet.\n"
         "[TessarinObject::Invoke] Worker::__set() for operation \"_set_level\" of "
         "IDL:ServantTest/Worker:1.0: attributes are not served; set tessarin.ServeAttributes=1 "
         "to answer them from the object's properties\n"},
        {"Worker",
         {"absent"},
         "absent system NO_IMPLEMENT minor=0x54530003 completed=1",
         "[TessarinObject::Invoke] call_user_function failed\n"
         "[TessarinObject::Invoke] Worker::absent() for operation \"absent\" of "
         "IDL:ServantTest/Worker:1.0: the class has no such method; declare it public (or give "
         "the class __call) (the client gets NO_IMPLEMENT)\n"},
        {"Bare",
         {"mix", "1", "1"},
         "mix system NO_IMPLEMENT minor=0x54530003 completed=1",
         "[TessarinObject::Invoke] call_user_function failed\n"
         "[TessarinObject::Invoke] Bare::mix() for operation \"mix\" of "
         "IDL:ServantTest/Worker:1.0: the class has no such method; declare it public (or give "
         "the class __call) (the client gets NO_IMPLEMENT)\n"},
        {"Worker",
         {"undeclared"},
         "undeclared system BAD_OPERATION minor=0x54530008 completed=1",
         "[TessarinImplementation::invoke] \"undeclared\" not served by Worker "
         "(IDL:ServantTest/Worker:1.0): Could not find operation \"undeclared\"\n"},
    };
    std::vector<std::string> expected;
    std::vector<std::string> commands;
    std::vector<Value> objects;
    StderrCapture err;
    // One client goes through every row, each against its own object, and
    // ends with a call that works.
    for (const Row &row : rows) {
        objects.push_back(serve(row.className));
        commands.push_back("@" + iorFile(objects.back()));
        commands.insert(commands.end(), row.commands.begin(), row.commands.end());
        expected.push_back(row.reply);
    }
    commands.insert(commands.end(), {"describe", "after"});
    expected.push_back("describe described after");
    auto c = client(commands[0].substr(1), {commands.begin() + 1, commands.end()});
    std::string out = runWhile(*c);
    std::string lines = err.finish();
    EXPECT_EQ(replies(out), expected) << c->stderrText();
    std::string expectedLines;
    for (const Row &row : rows)
        expectedLines += row.line;
    EXPECT_NE(lines.find(expectedLines), std::string::npos) << lines;
}

// Script code that fails after it started: UNKNOWN, completed MAYBE. Once
// the script ends, tessarin_run returns and later requests find no object;
// the failed calls leave nothing in the request (checked at teardown).
TEST_F(Serving, FailingScriptCodeGivesTheClientUnknown)
{
    Value served = serve("Failing");
    auto c = client(
        iorFile(served),
        commands({{"describe", "a"}, {"describe", "b"}, {"mix", "1", "1"}, {"describe", "c"}}));
    std::vector<std::string> got = replies(runWhile(*c));
    ASSERT_EQ(got.size(), 4u) << c->stderrText();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
              (std::vector<std::string>{
                  "describe system UNKNOWN minor=0x54530006 completed=2",
                  "describe system UNKNOWN minor=0x54530006 completed=2",
                  "mix system UNKNOWN minor=0x54530007 completed=2",
              }));
    EXPECT_EQ(got[3].rfind("describe system OBJECT_NOT_EXIST", 0), 0u) << got[3];
}

TEST_F(Serving, PendingExceptionSetOutsideARequestIsDiscarded)
{
    Value served = serve("Worker");
    setRefused(request(), "stale", 1);
    auto c = client(iorFile(served), {"risky", "2", "touch", "1"});
    EXPECT_EQ(replies(runWhile(*c)), (std::vector<std::string>{"risky result=20", "touch ok"}));
}

// Two host threads serve an object each at the same time. A's method holds
// its pending exception while B's request is answered in B's state: each
// thread has its own.
TEST_F(Serving, TwoThreadsServeTheirOwnObjectsAtOnce)
{
    std::mutex m;
    std::condition_variable changed;
    std::string iorB;
    const void *stateB = nullptr;
    Request::Leaks leaksB;
    std::vector<std::string> warningsB;
    std::thread b([&] {
        Request r(*world().host);
        servingRequest() = &r;
        Value script = r.create("Worker");
        Value served = r.create("TessarinObject", {script, Value::of(kWorkerId)});
        std::string ior = r.call("tessarin_object_to_string", {served}).asString();
        {
            std::lock_guard<std::mutex> lock(m);
            iorB = dir_.write("b.ior", ior + "\n");
            stateB = scriptState();
        }
        changed.notify_all();
        r.call("tessarin_run");
        warningsB = r.takeWarnings();
        servingRequest() = nullptr;
        leaksB = r.end();
        world().host->freeThreadResources();
    });
    Value served = serve("Worker");
    std::string iorA = iorFile(served);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return !iorB.empty(); }));
    }
    std::unique_ptr<ChildProcess> clientA = client(iorA, {"describe", "A", "risky", "-1"});
    std::unique_ptr<ChildProcess> clientB = client(iorB, {"describe", "B", "risky", "2"});
    // A's method (n == -1) has set its exception; B's reply must reach its
    // client before A's method returns.
    world().riskyHook = [&](long n) {
        if (n == -1) {
            EXPECT_TRUE(waitForOutput(*clientB, "risky result=")) << clientB->stdoutText();
        }
    };
    std::thread watcher([&] {
        clientA->wait(std::chrono::seconds(60));
        clientB->wait(std::chrono::seconds(60));
        shutdownOrb();
    });
    orbStopped_ = true;
    request().call("tessarin_run");
    watcher.join();
    b.join();
    EXPECT_EQ(replies(clientA->stdoutText()),
              (std::vector<std::string>{"describe described A",
                                        "risky Refused reason=negative code=-1"}));
    EXPECT_EQ(replies(clientB->stdoutText()),
              (std::vector<std::string>{"describe described B", "risky result=20"}));
    EXPECT_EQ(warningsB, std::vector<std::string>{});
    EXPECT_EQ(leaksB.bytes, 0u);
    const void *stateA = scriptState();
    std::vector<Calls::Call> calls = world().calls.take();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto &call : calls) {
        SCOPED_TRACE(call.text);
        const bool forA = call.text == "describe string(\"A\")" || call.text == "risky int(-1)";
        EXPECT_EQ(call.state, forA ? stateA : stateB);
    }
}

// A request that waits for the owner when its request ends, and one that
// comes later: both get OBJECT_NOT_EXIST, and the script is never called.
TEST_F(Serving, WithdrawnServantAnswersObjectNotExist)
{
    Value served = serve("Worker");
    std::string ior = iorFile(served);
    auto waiting = client(ior, {"touch", "1"});
    ASSERT_TRUE(waitForOutput(*waiting, "> touch"));
    Request::Leaks leaks = request_->end();
    EXPECT_EQ(leaks.bytes, 0u);
    request_ = std::make_unique<Request>(*world().host);
    servingRequest() = request_.get();

    auto later = client(ior, {"touch", "2"});
    for (ChildProcess *c : {waiting.get(), later.get()}) {
        EXPECT_EQ(c->wait(std::chrono::seconds(60)), 0);
        std::vector<std::string> got = replies(c->stdoutText());
        ASSERT_EQ(got.size(), 1u) << c->stderrText();
        EXPECT_EQ(got[0].rfind("touch system OBJECT_NOT_EXIST", 0), 0u) << got[0];
    }
    EXPECT_EQ(texts(world().calls.take()), std::vector<std::string>{});
}

// The served object is also a proxy for itself: a call from its own thread
// is answered at once, without tessarin_run.
TEST_F(Serving, CallFromTheServingThreadIsAnsweredInPlace)
{
    Value served = serve("Worker");
    Value b, c = Value::of(1.5);
    std::vector<Value> args{Value::of(4), b, c};
    Value result = request().callMethod(served, "mix", args);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(result.dump(), "int(5)");
    EXPECT_EQ(args[1].dump(), "string(\"got 4\")");
    EXPECT_EQ(args[2].dump(), "float(3)");
    std::vector<Calls::Call> calls = world().calls.take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].state, scriptState());
}

TEST_F(Serving, ConstructionNeedsAScriptObjectAndAKnownInterface)
{
    struct Row {
        bool scriptObject;
        const char *repositoryId;
        const char *warning;
    };
    const Row rows[] = {
        {false, kWorkerId, "Type mismatch"},
        {true, "IDL:ServantTest/Nowhere:1.0", "Could not find interface"},
        {true, kRefusedId, "Could not find interface"}, // an exception, not an interface
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.repositoryId);
        Value first = row.scriptObject ? request().create("Worker") : Value::of(42);
        request().create("TessarinObject", {first, Value::of(row.repositoryId)});
        std::vector<std::string> got = warnings();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].find(row.warning), std::string::npos) << got[0];
    }
}

// Combat, a Tcl ORB, calls the served object with the types that idl2tcl
// read from our repository.
TEST_F(Serving, CombatCallsAServedObject)
{
    if (tessarin::test::runProgram({"sh", "-c", "command -v idl2tcl && command -v tclsh"}).exitCode)
        GTEST_SKIP() << "Combat (tcl-combat) is not installed";
    std::string typeFile = dir_.file("servant_ir.tcl");
    tessarin::test::RunResult made = tessarin::test::runProgram(
        {"sh", "-c", "cd '" + dir_.path() + "' && idl2tcl --ir \"$1\" --name servant_ir", "sh",
         world().ird.ior()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_NE(tessarin::test::readFile(typeFile).find("IDL:ServantTest/Worker:1.0"),
              std::string::npos);

    Value served = serve("Worker");
    ChildProcess combat({"tclsh", TESSARIN_COMBAT_CLIENT, typeFile, iorFile(served)});
    std::string out = runWhile(combat);
    EXPECT_EQ(replies(out), (std::vector<std::string>{
                                "mix result=6 b=got 5 c=5.0",
                                "describe described combat",
                                "touch ok",
                                "risky IDL:ServantTest/Refused:1.0 {reason negative code -3}",
                                "level IDL:omg.org/CORBA/NO_IMPLEMENT:1.0",
                                "risky result=40",
                            }))
        << combat.stderrText();
}

} // namespace
} // namespace servanttest

namespace servanttest {
namespace {

// The client names the operation: a scoped name must not reach a script
// method that the served interface does not declare.
TEST_F(Serving, ScopedOperationNameReachesNoMethod)
{
    // Served as a Base, which declares describe alone; the script object
    // also has touch, which Worker declares.
    Value served = serve("Worker", "IDL:ServantTest/Base:1.0");
    Value ior = request().call("tessarin_object_to_string", {served});
    int argc = 0;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr, "omniORB4");
    CORBA::Object_var object = orb->string_to_object(ior.asString().c_str());
    StderrCapture err;
    std::string outcome = "answered";
    try {
        // From the serving thread: answered in place.
        CORBA::Request_var call = object->_request("::ServantTest::Worker::touch");
        call->add_in_arg() <<= CORBA::Long(7);
        call->invoke();
        if (CORBA::Exception *stored = call->env()->exception())
            stored->_raise();
    } catch (const CORBA::Exception &e) {
        outcome = e._name();
    }
    EXPECT_EQ(outcome, "BAD_OPERATION");
    EXPECT_EQ(texts(world().calls.take()), std::vector<std::string>{}) << "no script method ran";
    EXPECT_NE(err.finish().find(
                  "[TessarinImplementation::invoke] \"::ServantTest::Worker::touch\" "
                  "not served by Worker (IDL:ServantTest/Base:1.0): Could not find operation"),
              std::string::npos);
}

// The id is looked up whole: with a NUL byte inside, the object would be
// served under the interface its first part names.
TEST_F(Serving, RepositoryIdWithANulByteNamesNoInterface)
{
    Value script = request().create("Worker");
    request().create("TessarinObject",
                     {script, Value::of(std::string(kWorkerId) + std::string("\0x", 2))});
    EXPECT_EQ(warnings(), std::vector<std::string>{"Could not find interface"});
}

} // namespace
} // namespace servanttest
