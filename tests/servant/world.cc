/*
 * Provides the environment in which script objects are served to client processes. Script methods
 * log what they receive in the shared call list and find their request by the engine state they
 * run in. A test serves an object, writes its reference to a file, starts a client on that file
 * and then blocks in tessarin_run until a watcher thread shuts the ORB down. Set-up must come
 * before any serving, because it empties the log and registers the request; tear-down undoes this
 * and destroys a stopped ORB.
 */
#include "world.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#define TESSARIN_ENGINE_NO_USING
#include "host/engine.h"
#include "orb/corba.h"

namespace servanttest {

namespace e = ::tessarin_engine;
using tessarin::host::ScriptMethod;

void Calls::add(std::string text)
{
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back({std::move(text), scriptState()});
}

std::vector<Calls::Call> Calls::take()
{
    // Moving out under the lock leaves the list empty, so each call returns only what was added
    // since the previous one.
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(list);
}

const void *scriptState()
{
    return e::ts_resource_ex(0, nullptr);
}

Request *&servingRequest()
{
    static std::mutex lock;
    static std::map<const void *, Request *> byState;
    // The lock covers only the lookup. The returned reference outlives it because std::map never
    // relocates its entries; a state seen for the first time gets a null pointer.
    std::lock_guard<std::mutex> hold(lock);
    return byState[scriptState()];
}

void assignInPlace(Value &target, const Value &source)
{
    // The copy is made first: a failed allocation leaves the target as it was.
    Value copy = source.copy();
    // Only content and type are replaced, not the zval itself, so everything that shares this zval
    // by reference sees the new value.
    e::zval *t = target.raw();
    e::_zval_dtor(t);
    t->value = copy.raw()->value;
    t->type = copy.raw()->type;
    copy.raw()->type = e::IS_NULL; // the content moved into the target
}

// Returns normally after registering the exception, so the calling script method runs on:
// risky(-3) still calls the hook and sets -30 as its result.
void setRefused(Request &request, const std::string &reason, long code)
{
    Value exception = request.create("TessarinStruct", {Value::of(kRefusedId)});
    request.write(exception, "reason", Value::of(reason));
    request.write(exception, "code", Value::of(code));
    request.call("tessarin_set_exception", {exception});
}

namespace {

std::string describeArgument(const Value &v)
{
    return v.dump() + (v.isRef() ? "&" : "");
}

// The methods of the script class Worker: each records what it received.
std::map<std::string, ScriptMethod> workerMethods(World &w)
{
    std::map<std::string, ScriptMethod> methods;
    methods["describe"] = [&w](Value &, std::vector<Value> &args, Value &result) {
        w.calls.add("describe " + describeArgument(args.at(0)));
        result = Value::of("described " + args.at(0).asString());
    };
    methods["mix"] = [&w](Value &, std::vector<Value> &args, Value &result) {
        // Logged before the assignments below, so the entry shows the incoming values. With 5, any
        // second argument and 1.5, the arguments become "got 5" and 3.0 and the result is 6.
        w.calls.add("mix " + describeArgument(args.at(0)) + " " + describeArgument(args.at(1)) +
                    " " + describeArgument(args.at(2)));
        const long a = args.at(0).asLong();
        assignInPlace(args.at(1), Value::of("got " + std::to_string(a)));
        assignInPlace(args.at(2), Value::of(args.at(2).asDouble() * 2));
        result = Value::of(a + 1);
    };
    methods["touch"] = [&w](Value &, std::vector<Value> &args, Value &result) {
        w.calls.add("touch " + describeArgument(args.at(0)));
        result = Value::of("ignored"); // a void operation drops it
    };
    methods["risky"] = [&w](Value &, std::vector<Value> &args, Value &result) {
        const long n = args.at(0).asLong();
        w.calls.add("risky " + describeArgument(args.at(0)));
        if (n < 0)
            setRefused(*servingRequest(), "negative", n);
        if (w.riskyHook)
            w.riskyHook(n);
        result = Value::of(n * 10);
    };
    return methods;
}

// Port 0 lets the system choose a free port.
tessarin::host::Settings moduleSettings(int repositoryPort)
{
    tessarin::host::Settings settings = tessarin::test::repositorySettings(repositoryPort);
    // The references handed to clients name the loopback interface.
    settings.values["tessarin.ORBIIOPAddr"] = "inet:127.0.0.1:0";
    return settings;
}

} // namespace

// The repository server is declared before the host and so starts first; the host's settings need
// its port.
World::World()
    : ird({TESSARIN_SERVANT_IDL}),
      host(tessarin::test::hostWithModule(TESSARIN_MODULE_PATH, moduleSettings(ird.port())))
{
    // The methods keep a reference to this World, which must therefore stay in place as long as
    // they can be called.
    host->defineClass("Worker", workerMethods(*this));
    // No method for any operation but describe.
    host->defineClass("Bare", {{"describe", workerMethods(*this)["describe"]}});
    // Script code that fails as a front end reports it: describe throws,
    // mix ends the script.
    using tessarin::host::ScriptFailure;
    host->defineClass("Failing",
                      {{"describe", [](Value &, std::vector<Value> &,
                                       Value &) { throw ScriptFailure{ScriptFailure::Threw}; }},
                       {"mix", [](Value &, std::vector<Value> &, Value &) {
                            throw ScriptFailure{ScriptFailure::Ended};
                        }}});
}

World &world()
{
    return tessarin::test::sharedWorld<World>();
}

StderrCapture::StderrCapture()
{
    // Text buffered earlier must go to the old destination, not into the capture.
    std::fflush(stderr);
    saved_ = ::dup(2);
    int fd = ::open(dir_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
}

StderrCapture::~StderrCapture()
{
    finish();
}

std::string StderrCapture::finish()
{
    // A non-negative descriptor means capturing is still on; later calls, including the
    // destructor's, just return the stored text.
    if (saved_ >= 0) {
        // Flushed while descriptor 2 still points at the file, or the last buffered text would
        // miss the capture.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        text_ = tessarin::test::readFile(dir_.file("stderr"));
    }
    return text_;
}

void shutdownOrb()
{
    int argc = 0;
    // With an ORB already running, ORB_init returns that one; false makes shutdown return without
    // waiting for requests in progress.
    CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr, "omniORB4");
    orb->shutdown(false);
}

void ServingTest::SetUp()
{
    World &w = world();
    w.calls.take();
    w.riskyHook = nullptr;
    RequestTest::SetUp();
    // Comes after the base set-up, since the slot needs this test's request.
    servingRequest() = request_.get();
}

void ServingTest::TearDown()
{
    RequestTest::TearDown();
    servingRequest() = nullptr;
    world().riskyHook = nullptr;
    // Set only by runWhile; other tests leave the ORB running for the next one.
    if (orbStopped_) {
        // The thread's state still holds the shut-down ORB.
        world().host->freeThreadResources();
        int argc = 0;
        CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr, "omniORB4");
        orb->destroy();
    }
}

Value ServingTest::serve(const std::string &className, const char *repositoryId)
{
    Value script = request_->create(className);
    Value served = request_->create("TessarinObject", {script, Value::of(repositoryId)});
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "serving " << className;
    return served;
}

std::string ServingTest::iorFile(Value &served)
{
    Value ior = request_->call("tessarin_object_to_string", {served});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    // Counts across the whole process, so several objects served in one test get separate files.
    static int count = 0;
    return dir_.write("object" + std::to_string(++count) + ".ior", ior.asString() + "\n");
}

std::string ServingTest::runWhile(tessarin::test::ChildProcess &client)
{
    // Set before running, so that tear-down cleans up even if something below fails.
    orbStopped_ = true;
    // tessarin_run blocks this thread, so another must wait for the client and stop the ORB. The
    // join comes before the output is read because the watcher borrows the client.
    std::thread watcher([&client] {
        client.wait(std::chrono::seconds(60));
        shutdownOrb();
    });
    request_->call("tessarin_run");
    watcher.join();
    return client.stdoutText();
}

std::unique_ptr<tessarin::test::ChildProcess> ServingTest::client(const std::string &iorPath,
                                                                  std::vector<std::string> commands)
{
    std::vector<std::string> argv{TESSARIN_SERVANT_CLIENT, iorPath};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return std::make_unique<tessarin::test::ChildProcess>(argv);
}

std::vector<std::string> ServingTest::replies(const std::string &out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    // Only a "> " at the very start drops a line; "> describe 1" followed by "ok" yields just
    // "ok", and empty lines are kept.
    while (std::getline(in, line))
        if (line.rfind("> ", 0) != 0)
            lines.push_back(line);
    return lines;
}

} // namespace servanttest
