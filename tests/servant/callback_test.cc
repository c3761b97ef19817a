// A peer that calls back into an object served by the thread whose call it
// is answering: the thread answers the callback while it waits for the
// reply, both inside tessarin_run (from a served method) and outside it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "callback_test.hh"
#include "host/driver.h"
#define TESSARIN_ENGINE_NO_USING
#include "host/engine.h"
#include "module_world.h"
#include "orb/handoff.h"
#include "process.h"

namespace callbacktest {
namespace {

using tessarin::host::Host;
using tessarin::host::Request;
using tessarin::host::ScriptMethod;
using tessarin::host::Value;
using tessarin::test::ChildProcess;

constexpr const char *kListenerId = "IDL:CallbackTest/Listener:1.0";
constexpr const char *kDeskId = "IDL:CallbackTest/Desk:1.0";
constexpr const char *kRefusedId = "IDL:CallbackTest/Refused:1.0";
// A callback left waiting times the peer's call out, so a regression fails
// instead of hanging.
constexpr int kCallTimeoutMs = 10000;

// The engine state the calling thread works in: its own, or that of the
// serving thread whose request it answers in that thread's place.
const void *scriptState()
{
    return ::tessarin_engine::ts_resource_ex(0, nullptr);
}

// What a listener heard, and in which thread's state.
struct Heard {
    std::string text;
    const void *state;
};

// The request the calling thread's state runs: script methods call through it.
Request *&currentRequest()
{
    static std::mutex lock;
    static std::map<const void *, Request *> byState;
    std::lock_guard<std::mutex> hold(lock);
    return byState[scriptState()];
}

struct World {
    World();

    void hear(std::string text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back({std::move(text), scriptState()});
    }
    std::vector<Heard> takeHeard()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(heard);
    }

    tessarin::test::IrdServer ird;
    tessarin::test::TempDir dir;
    std::unique_ptr<ChildProcess> peer;
    std::string relayIor;
    std::unique_ptr<Host> host;
    std::mutex mutex;
    std::vector<Heard> heard;
    // Where Forwarder.hear passes what it hears: a relay and a listener,
    // set by the test that serves a Forwarder.
    Value forwardRelay;
    Value forwardTo;
};

std::unique_ptr<ChildProcess> startPeer(const std::string &iorFile)
{
    return tessarin::test::startServer(
        {TESSARIN_CALLBACK_PEER, "--ior-file", iorFile, "-ORBendPoint",
         "giop:tcp:127.0.0.1:" + std::to_string(tessarin::test::freePort()),
         "-ORBclientCallTimeOutPeriod", std::to_string(kCallTimeoutMs)},
        iorFile);
}

tessarin::host::Settings moduleSettings(int repositoryPort)
{
    tessarin::host::Settings settings = tessarin::test::repositorySettings(repositoryPort);
    // The peer calls back to the references it is handed.
    settings.values["tessarin.ORBIIOPAddr"] = "inet:127.0.0.1:0";
    return settings;
}

// Echo.hear answers at once; Forwarder.hear first has the relay pass the
// text on (a callback inside a callback); Desk.ask has the relay call a
// listener, after refusing the request when told "refuse".
std::map<std::string, ScriptMethod> echoMethods(World &w)
{
    return {{"hear", [&w](Value &, std::vector<Value> &args, Value &result) {
                 w.hear(args.at(0).asString());
                 result = Value::of("heard " + args.at(0).asString());
             }}};
}

std::map<std::string, ScriptMethod> forwarderMethods(World &w)
{
    return {{"hear", [&w](Value &, std::vector<Value> &args, Value &result) {
                 const std::string what = args.at(0).asString();
                 w.hear("forward " + what);
                 std::vector<Value> passed{w.forwardTo, Value::of(what + "+"), Value::of(0)};
                 Value answer = currentRequest()->callMethod(w.forwardRelay, "pass", passed);
                 result = Value::of("forwarded " + answer.asString());
             }}};
}

std::map<std::string, ScriptMethod> deskMethods(World &w)
{
    return {{"ask", [&w](Value &, std::vector<Value> &args, Value &result) {
                 Request &r = *currentRequest();
                 const std::string what = args.at(2).asString();
                 w.hear("ask " + what);
                 if (what == "refuse") {
                     Value refused = r.create("TessarinStruct", {Value::of(kRefusedId)});
                     r.write(refused, "reason", Value::of("refused before the call"));
                     r.call("tessarin_set_exception", {refused});
                 }
                 std::vector<Value> passed{args.at(1), args.at(2), Value::of(0)};
                 Value answer = r.callMethod(args.at(0), "pass", passed);
                 result =
                     Value::of(answer.asString() + " in " + std::to_string(passed[2].asLong()));
             }}};
}

World::World()
    : ird({TESSARIN_CALLBACK_IDL}), peer(startPeer(dir.file("relay.ior"))),
      relayIor(tessarin::test::readIor(dir.file("relay.ior"))),
      host(tessarin::test::hostWithModule(TESSARIN_MODULE_PATH, moduleSettings(ird.port())))
{
    host->defineClass("Echo", echoMethods(*this));
    host->defineClass("Forwarder", forwarderMethods(*this));
    host->defineClass("Desk", deskMethods(*this));
}

World &world()
{
    return tessarin::test::sharedWorld<World>();
}

CORBA::ORB_ptr processOrb()
{
    int argc = 0;
    return CORBA::ORB_init(argc, nullptr, "omniORB4");
}

std::vector<std::string> texts(const std::vector<Heard> &heard)
{
    std::vector<std::string> out;
    for (const Heard &h : heard)
        out.push_back(h.text);
    return out;
}

void expectAllIn(const std::vector<Heard> &heard, const void *state)
{
    for (const Heard &h : heard) {
        SCOPED_TRACE(h.text);
        EXPECT_EQ(h.state, state);
    }
}

class Callback : public tessarin::test::RequestTest {
protected:
    Host &host() override { return *world().host; }

    void SetUp() override
    {
        world().takeHeard();
        RequestTest::SetUp();
        currentRequest() = request_.get();
    }

    void TearDown() override
    {
        world().forwardRelay = Value();
        world().forwardTo = Value();
        RequestTest::TearDown();
        currentRequest() = nullptr;
        if (orbStopped_) {
            // The thread's state still holds the shut-down ORB.
            world().host->freeThreadResources();
            CORBA::ORB_var orb = processOrb();
            orb->destroy();
        }
    }

    Value serve(const std::string &className, const char *repositoryId = kListenerId)
    {
        Value script = request_->create(className);
        Value served = request_->create("TessarinObject", {script, Value::of(repositoryId)});
        EXPECT_EQ(warnings(), std::vector<std::string>{}) << "serving " << className;
        return served;
    }

    Value relay()
    {
        Value proxy = request_->create("TessarinObject", {Value::of(world().relayIor)});
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        return proxy;
    }

    std::string ior(Value &served)
    {
        Value text = request_->call("tessarin_object_to_string", {served});
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        return text.asString();
    }

    bool orbStopped_ = false;
};

// The script is not in tessarin_run: it hands the peer an object it serves
// itself and waits for the reply, which needs the callback answered first.
TEST_F(Callback, ScriptPassesItsOwnServedObjectToThePeer)
{
    Value echo = serve("Echo");
    Value forwarder = serve("Forwarder");
    Value peer = relay();
    world().forwardRelay = peer;
    world().forwardTo = echo;
    struct Row {
        Value *listener;
        const char *what;
        long rounds;
        const char *answer;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {&echo, "x", 2, "string(\"heard x\")", {"x"}},
        // The callback calls the peer, which calls back once more.
        {&forwarder, "y", 0, "string(\"forwarded heard y+\")", {"forward y", "y+"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Value> args{*row.listener, Value::of(row.what), Value::of(row.rounds)};
        Value answer = request().callMethod(peer, "pass", args);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        EXPECT_EQ(answer.dump(), row.answer);
        EXPECT_EQ(args[2].dump(), "int(" + std::to_string(row.rounds + 1) + ")")
            << "the inout argument is written back";
        std::vector<Heard> heard = world().takeHeard();
        EXPECT_EQ(texts(heard), row.heard);
        expectAllIn(heard, scriptState());
    }
}

TEST_F(Callback, AttributeAccessWaitsForTheCallbackToo)
{
    Value echo = serve("Echo");
    Value peer = relay();
    request().write(peer, "audience", echo);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(request().read(peer, "heard").dump(), "string(\"heard asked\")");
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    std::vector<Heard> heard = world().takeHeard();
    EXPECT_EQ(texts(heard), (std::vector<std::string>{"attached", "asked"}));
    expectAllIn(heard, scriptState());
}

// Inside tessarin_run a client calls the served Desk; its method calls the
// peer with a Listener the same thread serves. The exception the method set
// before its call still reaches the client although the callback was
// answered in between.
TEST_F(Callback, ServedMethodCallsAPeerThatCallsBack)
{
    Value desk = serve("Desk", kDeskId);
    Value echo = serve("Echo");
    const std::string deskIor = ior(desk);
    const std::string echoIor = ior(echo);
    std::vector<std::string> outcomes;
    std::thread client([&] {
        CORBA::ORB_var orb = processOrb();
        for (const char *what : {"x", "refuse"}) {
            try {
                CORBA::Object_var deskObject = orb->string_to_object(deskIor.c_str());
                CallbackTest::Desk_var desk = CallbackTest::Desk::_narrow(deskObject.in());
                omniORB::setClientCallTimeout(desk.in(), 2 * kCallTimeoutMs);
                CORBA::Object_var relayObject = orb->string_to_object(world().relayIor.c_str());
                CallbackTest::Relay_var relay = CallbackTest::Relay::_narrow(relayObject.in());
                CORBA::Object_var echoObject = orb->string_to_object(echoIor.c_str());
                CallbackTest::Listener_var listener =
                    CallbackTest::Listener::_narrow(echoObject.in());
                CORBA::String_var answer = desk->ask(relay.in(), listener.in(), what);
                outcomes.push_back(answer.in());
            } catch (const CallbackTest::Refused &refused) {
                outcomes.push_back(std::string("Refused ") + refused.reason.in());
            } catch (const CORBA::Exception &e) {
                outcomes.push_back(e._name());
            }
        }
        orb->shutdown(false);
    });
    orbStopped_ = true;
    request().call("tessarin_run");
    client.join();
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"heard x in 1", "Refused refused before the call"}));
    std::vector<Heard> heard = world().takeHeard();
    EXPECT_EQ(texts(heard), (std::vector<std::string>{"ask x", "x", "ask refuse", "refuse"}));
    expectAllIn(heard, scriptState());
}

// Failures of the remote call read the same on a thread that serves (and so
// waits serving) as on a thread that only calls.
TEST_F(Callback, FailuresReadAsOnAThreadThatDoesNotServe)
{
    struct Row {
        const char *method;
        long number; // the argument, unless text is given
        const char *text;
        const char *warningStart;
    };
    const Row rows[] = {
        {"refuse", 0, "no", "User exception: IDL:CallbackTest/Refused:1.0"},
        {"deny", 7, nullptr, "CORBA::SystemException: "},
    };
    auto argument = [](const Row &row) {
        return row.text ? Value::of(row.text) : Value::of(row.number);
    };
    Value echo = serve("Echo");
    Value peer = relay();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.method);
        std::vector<std::string> clientWarnings;
        std::thread onlyCalls([&] {
            Request r(*world().host);
            Value proxy = r.create("TessarinObject", {Value::of(world().relayIor)});
            r.callMethod(proxy, row.method, {argument(row)});
            clientWarnings = r.takeWarnings();
            r.end();
            world().host->freeThreadResources();
        });
        onlyCalls.join();
        request().callMethod(peer, row.method, {argument(row)});
        std::vector<std::string> got = warnings();
        EXPECT_EQ(got, clientWarnings);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind(row.warningStart, 0), 0u) << got[0];
    }
}

// The helper runs the work while the owner answers what is posted to it;
// what the work throws comes out on the owner, and a job answered meanwhile
// may wait for work of its own.
TEST(ServeWhile, OwnerAnswersJobsUntilTheWorkEnds)
{
    tessarin::orb::HandOff queue;
    const tessarin::orb::HandOff::Channel channel = queue.openChannel();
    std::vector<std::string> ran;
    auto postFromHelper = [&](const std::string &name, tessarin::orb::HandOff::Job job) {
        EXPECT_NE(std::this_thread::get_id(), queue.owner());
        EXPECT_EQ(queue.post(channel,
                             [&, name, job] {
                                 EXPECT_EQ(std::this_thread::get_id(), queue.owner());
                                 ran.push_back(name);
                                 if (job)
                                     job();
                             }),
                  tessarin::orb::HandOff::Outcome::Ran);
    };
    queue.serveWhile([&] {
        postFromHelper("outer", [&] { queue.serveWhile([&] { postFromHelper("inner", {}); }); });
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
    try {
        queue.serveWhile([] { throw std::runtime_error("from the helper"); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "from the helper");
    }
}

} // namespace
} // namespace callbacktest
