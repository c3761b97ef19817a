// The test module loaded through get_module and used through the driver:
// functions, settings, the info page, overloaded and plain classes, served
// script objects reached by call_user_function, and two threads at once.
#include "fixture.h"

#include <dlfcn.h>

#include <thread>

namespace {

// Loads the test module into a host and checks what a caller sees when using it through requests.
// RecordingSink turns warnings and info page calls into lines of text that can be compared as a
// list. ModuleTest builds the host, then loads the module, then opens a request, and takes them
// down in reverse, requiring on the way that the request leaves no memory behind. Many tests
// therefore check for leaks without saying so. Where the driver's own answer is not enough,
// lastMethod asks the loaded module which call it handled last.
struct RecordingSink : tessarin::host::Sink {
    std::vector<std::string> lines;
    void warning(int level, const std::string &text) override
    {
        lines.push_back("warning " + std::to_string(level) + ": " + text);
    }
    void infoTableStart() override { lines.push_back("start"); }
    void infoTableHeader(const std::vector<std::string> &cells) override { add("header", cells); }
    void infoTableRow(const std::vector<std::string> &cells) override { add("row", cells); }
    void infoTableEnd() override { lines.push_back("end"); }
    // Puts " | " before each cell, so the cells "test support" and "enabled" under "header" become
    // "header | test support | enabled". Without cells the line is just the kind.
    void add(const std::string &kind, const std::vector<std::string> &cells)
    {
        std::string line = kind;
        for (const auto &c : cells)
            line += " | " + c;
        lines.push_back(line);
    }
};

std::string lastMethod()
{
    // NOLOAD returns a handle only if the module is already in the process, so this reads the
    // state of the copy the host uses and never loads one itself.
    void *handle = dlopen(TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    auto fn = reinterpret_cast<const char *(*)()>(dlsym(handle, "th_last_method"));
    // Copied into a string before dlclose, so the result does not depend on the module's memory.
    // "?" stands for a symbol that was not found.
    std::string out = fn ? fn() : "?";
    if (handle)
        dlclose(handle); // drops only the reference NOLOAD took
    return out;
}

// Fixture with one host, the module loaded into it and one open request on the test's thread. A
// test may end or replace the request itself, since TearDown deals with whatever is there.
class ModuleTest : public ::testing::Test {
protected:
    void start(Settings settings = {})
    {
        host.emplace(std::move(settings), &hostSink);
        std::string reason;
        // A failed ASSERT leaves only this function, with request still empty. That is one reason
        // why TearDown tests the pointer first.
        ASSERT_TRUE(host->loadModule(TEST_MODULE_PATH, &reason)) << reason;
        request = std::make_unique<Request>(*host);
    }
    void SetUp() override { start(); }
    void TearDown() override
    {
        if (request) {
            // end() has to come before reset(), because it returns the counts. Values a test
            // creates must be released by now or they show up as leaks.
            Request::Leaks leaks = request->end();
            EXPECT_EQ(leaks.blocks, 0u);
            EXPECT_EQ(leaks.bytes, 0u);
            request.reset();
        }
        // Last, since the request was built on the host and must not outlive it.
        host.reset();
    }
    // Settings are handed to the Host constructor, so changing them takes a new host and a new
    // load of the module. Going through TearDown also applies the leak check to the request that
    // is given up.
    void restart(Settings settings)
    {
        TearDown();
        start(std::move(settings));
    }

    // Declared before host, which keeps a pointer to it. Members are destroyed in reverse order,
    // so the sink outlives the host, and the host outlives the request.
    RecordingSink hostSink;
    std::optional<Host> host;
    std::unique_ptr<Request> request;
};

TEST_F(ModuleTest, FunctionsAndClassesAreRegistered)
{
    auto functions = host->functions();
    EXPECT_EQ(functions.front(), "th_add");
    // Compares the whole list, so the order of registration counts as well as the names.
    EXPECT_EQ(host->classes(), (std::vector<std::string>{"TestBox", "Plain"}));
}

TEST_F(ModuleTest, ArgumentsAreTheCallersOwnValues)
{
    // The text "40" becomes 40 and 2.9 is cut to 2, which gives 42.
    std::vector<Value> args{Value::of("40"), Value::of(2.9)};
    EXPECT_EQ(request->call("TH_ADD", args).asLong(), 42); // names ignore case
    // The module converted its arguments in place, and the caller sees it.
    EXPECT_EQ(args[0].dump(), "int(40)");
    EXPECT_EQ(args[1].dump(), "int(2)");

    Value out = Value::of(1);
    // The vector holds a second handle to the same value, not a copy of its content, so what the
    // function writes into its argument appears in out.
    std::vector<Value> one{out};
    request->call("th_set_out", one);
    EXPECT_EQ(out.asString(), "out");
}

TEST_F(ModuleTest, ReturnValuesCopiedWithTheirCountAreStillOneReference)
{
    // The fixture's end of request checks that nothing of these stays.
    Value shared = Value::of("text");
    // With two references on the argument, a return value that took over the count as well would
    // start at 2 and never be released. The three calls below take different ways to the same
    // echo: a function, a method, and a method called from inside the module.
    Value other = shared; // the argument has two references
    EXPECT_EQ(request->call("th_echo", {shared}).asString(), "text");
    Value box = request->create("TestBox");
    EXPECT_EQ(request->callMethod(box, "echo", {shared}).asString(), "text");
    EXPECT_EQ(request->call("th_call", {box, Value::of("echo"), shared}).asString(), "text");
    Value result = request->call("th_echo", {shared});
    // The result has its own count of one, whatever the count of the value it was copied from.
    EXPECT_EQ(result.refcount(), 1);
    EXPECT_FALSE(result.isRef());
}

TEST_F(ModuleTest, ParametersBeyondThosePassedAreRefused)
{
    // The function reports -1 when it is given two arguments and gets its third one when three are
    // passed.
    EXPECT_EQ(request->call("th_params", {Value::of(1), Value::of(2)}).asLong(), -1);
    EXPECT_EQ(request->call("th_params", {Value::of(1), Value::of(2), Value::of(3)}).asLong(), 3);
    // A wrong argument count is the module's own complaint: the call returns null and leaves a
    // warning. An unknown function, in contrast, makes the driver throw.
    EXPECT_TRUE(request->call("th_add", {Value::of(1)}).isNull());
    EXPECT_EQ(request->takeWarnings(),
              (std::vector<std::string>{"Wrong parameter count for th_add()"}));
    EXPECT_THROW(request->call("no_such_function"), std::runtime_error);
}

TEST_F(ModuleTest, WarningsAreFormattedAndGoToTheRequestSink)
{
    // The text holds % signs of its own. They must come out unchanged, which shows that it is
    // passed as an argument of the format and not used as one.
    request->call("th_warn", {Value::of("50% of %s"), Value::of(7)});
    EXPECT_EQ(request->takeWarnings(), (std::vector<std::string>{"50% of %s: 7 (7)"}));

    // Ended first because a thread can have just one request open.
    request->end();
    RecordingSink sink;
    request = std::make_unique<Request>(*host, &sink);
    request->call("th_warn", {Value::of("x"), Value::of(-1)});
    // With a sink of its own, the request passes the warning on with its level and keeps nothing
    // in warnings().
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"warning 2: x: -1 (-1)"}));
    EXPECT_TRUE(request->warnings().empty());
}

TEST_F(ModuleTest, SettingsComeFromTheConfiguration)
{
    struct Case {
        const char *name;
        std::optional<std::string> value; // null: the call gives no string
        long asLong;
    };
    // Reads every setting both as text and as a number. Text that is no number, like "box", and a
    // setting without a value both give 0.
    auto check = [&](const std::vector<Case> &cases) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            Value v = request->call("th_setting", {Value::of(c.name)});
            if (c.value)
                EXPECT_EQ(v.asString(), *c.value);
            else
                EXPECT_TRUE(v.isNull());
            EXPECT_EQ(request->call("th_setting_long", {Value::of(c.name)}).asLong(), c.asLong);
        }
    };
    check({{"test.name", "box", 0},
           {"test.level", "3", 3},
           {"test.none", std::nullopt, 0},
           {"test.unknown", std::nullopt, 0}});
    EXPECT_EQ(request->call("th_level").asLong(), 3); // the handler ran at registration

    Settings s;
    s.values["test.name"] = "from values";
    // The comment and the section line set nothing, and test.none without an equals sign stays
    // without a value. test.name comes from the values map, so both sources work together.
    s.iniText = "; comment\n[section]\ntest.level = 0x10\ntest.none\n";
    restart(s);
    check({{"test.name", "from values", 0},
           {"test.level", "0x10", 16},
           {"test.none", std::nullopt, 0}});
    // The same text "0x10" is 16 through the number call above and 0 here, because each side
    // parses it by its own rule.
    EXPECT_EQ(request->call("th_level").asLong(), 0); // the handler reads decimal

    // A value the change handler refuses leaves the default in force.
    Settings refused;
    // The module still loads, as start() asserts. Only the refused value is dropped.
    refused.iniText = "test.level = \"refuse\"\n";
    restart(refused);
    check({{"test.level", "3", 3}});
}

TEST_F(ModuleTest, InfoPageListsTheModulesSettings)
{
    Settings s;
    // Given in the configuration, the value appears in both the local and the master column. The
    // other two rows show the module's defaults, with "no value" for the missing one.
    s.values["test.name"] = "configured";
    restart(s);
    RecordingSink sink;
    // Works on the host and writes to the sink passed in, so the lines below are the complete page
    // and nothing else.
    host->info(sink);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{
                              "start",
                              "header | test support | enabled",
                              "end",
                              "start",
                              "header | Directive | Local Value | Master Value",
                              "row | test.name | configured | configured",
                              "row | test.level | 3 | 3",
                              "row | test.none | no value | no value",
                              "end",
                          }));
}

TEST_F(ModuleTest, RequestsRunTheModulesHooks)
{
    // The count is compared as a difference, since requests before this one have already added to
    // it.
    long before = request->call("th_requests").asLong();
    request->end();
    request = std::make_unique<Request>(*host);
    long after = request->call("th_requests").asLong();
    // A start and an end weigh differently in this one number, 1 and 1000 in sum, so a hook that
    // was skipped or ran twice would change the result.
    EXPECT_EQ(after - before, 1001); // one more started, one more ended
}

TEST_F(ModuleTest, ResourcesAreDestroyedAtRequestEnd)
{
    long destroyedBefore = request->call("th_destroyed").asLong();
    long id = request->call("th_resource").asLong();
    // A second resource whose id is not kept. It still has to be destroyed, which is why the
    // difference below is 2.
    request->call("th_resource");
    EXPECT_GT(request->call("th_find", {Value::of(id)}).asLong(), 0);
    request->end();
    request = std::make_unique<Request>(*host);
    EXPECT_EQ(request->call("th_destroyed").asLong() - destroyedBefore, 2);
    // The old id must not find anything in the new request.
    EXPECT_EQ(request->call("th_find", {Value::of(id)}).asLong(), -1);
}

TEST_F(ModuleTest, LeaksOfTheModuleAreCounted)
{
    request->call("th_leak", {Value::of(100)});
    // Ended here to look at the counts: one block of the 100 bytes that were asked for.
    Request::Leaks leaks = request->end();
    EXPECT_EQ(leaks.blocks, 1u);
    EXPECT_EQ(leaks.bytes, 100u);
    // Makes TearDown skip its check, which would fail on the deliberate leak.
    request.reset();
}

TEST_F(ModuleTest, OverloadedConstructionAndMethodsGoToTheCallHandler)
{
    // Class names ignore case. The object reports the registered spelling, while the constructor
    // call keeps the one used here.
    Value box = request->create("testBOX", {Value::of("tag")});
    EXPECT_EQ(lastMethod(), "testBOX/1"); // the class name as the script wrote it
    EXPECT_EQ(box.className(), "TestBox");
    EXPECT_EQ(box.get(Key::of("args")).asLong(), 1);

    EXPECT_EQ(request->callMethod(box, "describe", {}).asString(), "label:tag");
    EXPECT_EQ(lastMethod(), "describe/1");
    // The method table comes first: __wakeup is not handed to the call handler.
    request->callMethod(box, "__WAKEUP", {});
    // Unchanged from the call before, so the call handler did not run for __WAKEUP. The property
    // woken shows that the method itself did.
    EXPECT_EQ(lastMethod(), "describe/1");
    EXPECT_TRUE(box.get(Key::of("woken")).asBool());

    Value out;
    // The vector shares its value with out, so the string the method fills in is seen by the
    // caller.
    std::vector<Value> args{out};
    request->callMethod(box, "fill", args);
    EXPECT_EQ(out.asString(), "filled");
}

TEST_F(ModuleTest, PropertyAccessGoesToTheHandlersWithTheElementList)
{
    Value box = request->create("TestBox");
    request->write(box, "colour", Value::of("red"));
    EXPECT_EQ(request->read(box, "colour").asString(), "red");
    // Nested accesses arrive as one list; the handler consumes only the
    // first element and the engine destroys the others (no leak at the end).
    EXPECT_EQ(
        request->read(box, {Element::property("a"), Element::offset("3"), Element::method("m")})
            .asString(),
        "2:a/1:3/4:m");
    // Reading "b" gives 1 afterwards: the handler stored the value under the first element and did
    // not descend into "c".
    request->write(box, {Element::property("b"), Element::property("c")}, Value::of(1));
    EXPECT_EQ(request->read(box, "b").asLong(), 1);
}

TEST_F(ModuleTest, PlainClassesUseTheirMethodsAndPropertyTable)
{
    Value plain = request->create("plain");
    // The property was set by the constructor, so creating the object ran it.
    EXPECT_EQ(plain.get(Key::of("made")).asString(), "yes");
    EXPECT_EQ(request->callMethod(plain, "GET", {Value::of("made")}).asString(), "yes");
    EXPECT_THROW(request->callMethod(plain, "absent", {}), std::runtime_error);

    Value list = Value::array();
    request->write(plain, "list", list);
    // Walks through the property table: finds the array in "list" and stores under its offset 2.
    // The read below takes the same path back.
    request->write(plain, {Element::property("list"), Element::offset("2")}, Value::of("two"));
    EXPECT_EQ(request->read(plain, {Element::property("list"), Element::offset("2")}).asString(),
              "two");
    // A missing last property reads as null. Going on into a value that is no object, here the
    // string "yes", throws.
    EXPECT_TRUE(request->read(plain, "missing").isNull());
    EXPECT_THROW(request->read(plain, {Element::property("made"), Element::property("x")}),
                 std::runtime_error);
}

TEST_F(ModuleTest, OverloadedObjectsSerialiseThroughSleepAndWakeup)
{
    Value box = request->create("TestBox", {Value::of("tag")});
    std::string text = request->serialize(box);
    // Only label is written, although the object also has the property args after construction.
    // The number after s: is the length of the text that follows, 5 for label and 3 for tag.
    EXPECT_EQ(text, "O:7:\"TestBox\":1:{s:5:\"label\";s:3:\"tag\";}");
    Value back = request->unserialize(text);
    // Holds the restored label plus woken, which __wakeup adds.
    EXPECT_EQ(back.dump(),
              "object(TestBox)(\"label\" => string(\"tag\"), \"woken\" => bool(true))");
    EXPECT_EQ(lastMethod(), "TestBox/1"); // no constructor ran
}

TEST_F(ModuleTest, CallUserFunctionReachesScriptMethods)
{
    int calls = 0;
    // The class is defined on the host in C++, and the module calls into it. The method gets its
    // arguments as handles, so writing through raw() changes the value itself, while assigning to
    // an element of args only points it elsewhere.
    host->defineClass("Served", {{"twice", [&](Value &, std::vector<Value> &args, Value &result) {
                                      ++calls;
                                      // Has to be read before the argument is destroyed and turned
                                      // into a string.
                                      long n = args.at(0).asLong();
                                      args.at(1) = Value(); // rebinding the local is not a write
                                      e::_zval_dtor(args.at(0).raw());
                                      e::_convert_to_string(args.at(0).raw());
                                      result = Value::of(2 * n);
                                  }}});
    Value served = request->create("Served");
    Value n = Value::of(21);
    // Marked as a reference, so that the method's write is expected to reach the caller's n
    // through the call.
    n.setRef(true);
    // The object and method name come first, and the rest goes to the method: n is its argument 0
    // and the final 0 its argument 1. The name matches in any case, and 2 * 21 gives 42.
    std::vector<Value> args{served, Value::of("TWICE"), n, Value::of(0)};
    EXPECT_EQ(request->call("th_call", args).asLong(), 42);
    EXPECT_EQ(n.dump(), "string(\"\")"); // written in place by the method
    EXPECT_EQ(calls, 1);

    // No such method: failure, and nothing is called.
    EXPECT_FALSE(request->call("th_call", {served, Value::of("thrice")}).asBool());
    // Still one call, so the failed lookup ran nothing.
    EXPECT_EQ(calls, 1);
    // And through the driver directly.
    EXPECT_EQ(request->callMethod(served, "twice", {Value::of(4), Value::of(0)}).asLong(), 8);
}

TEST_F(ModuleTest, TwoThreadsRunRequestsWithTheirOwnState)
{
    // Called twice on the main thread, so its counter is known to be above zero before the workers
    // start.
    request->call("th_count");
    long mainCount = request->call("th_count").asLong();
    std::vector<long> results(2);
    std::vector<Request::Leaks> leaks(2);
    // The request is created inside the thread, since requests belong to the thread that opens
    // them. Thread 0 makes 500 calls and thread 1 makes 1000. Each last count equals the thread's
    // own number of calls only if the counters start at zero and are not shared.
    auto worker = [&](int i) {
        Request r(*host);
        long last = 0;
        for (int k = 0; k < 500 * (i + 1); ++k)
            last = r.call("th_count").asLong();
        Value box = r.create("TestBox", {Value::of("t" + std::to_string(i))});
        EXPECT_EQ(r.callMethod(box, "describe", {}).asString(), "label:t" + std::to_string(i));
        // Each thread writes its own slot of the vectors, and they are read after both joins, so
        // no lock is needed.
        results[i] = last;
        leaks[i] = r.end();
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(results[0], 500);
    EXPECT_EQ(results[1], 1000);
    EXPECT_EQ(leaks[0].bytes + leaks[1].bytes, 0u);
    // One more than before: 1500 calls on other threads did not touch this counter.
    EXPECT_EQ(request->call("th_count").asLong(), mainCount + 1);
}

TEST_F(ModuleTest, OneRequestPerThreadAtATime)
{
    // The fixture's request is still open on this thread, so the constructor must throw.
    EXPECT_THROW(Request second(*host), std::logic_error);
}

TEST(ModuleLoad, BadModulesAreRefusedWithAReason)
{
    // A host without the fixture, so that nothing has been loaded into it before.
    Host host;
    std::string reason;
    EXPECT_FALSE(host.loadModule("/nonexistent/module.so", &reason));
    EXPECT_FALSE(reason.empty());

    // A record the host accepts. Each case below changes one field of a copy, so a refusal can
    // only come from that field.
    e::zend_module_entry entry{};
    entry.size = sizeof entry;
    entry.zend_api = ZEND_MODULE_API_NO;
    entry.zts = 1;
    entry.name = "probe";
    struct Case {
        const char *what;
        unsigned short size;
        unsigned api;
        unsigned char zts;
        const char *reasonPart;
    };
    const Case cases[] = {
        {"old API", sizeof entry, 20010901, 1, "module API 20010901"},
        {"not thread-safe", sizeof entry, ZEND_MODULE_API_NO, 0, "thread-safe"},
        {"32-bit record", 72, ZEND_MODULE_API_NO, 1, "72 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        e::zend_module_entry bad = entry;
        bad.size = c.size;
        bad.zend_api = c.api;
        bad.zts = c.zts;
        EXPECT_FALSE(host.loadModule(&bad, &reason));
        // The reason must name the offending value or property, not just report a failure.
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
    // Loading the unchanged record proves that the base was good all along. Loading it a second
    // time into the same host is refused.
    EXPECT_TRUE(host.loadModule(&entry, &reason)) << reason;
    EXPECT_FALSE(host.loadModule(&entry, &reason));
}

} // namespace
