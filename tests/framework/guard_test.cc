// The entry-point guard's rows, the abort setting and module start-up and
// shut-down of a framework module.
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>

#include "framework/zppexception.h"
#include "framework/zppmodule.h"
#include "tests/framework/probe_fixture.h"

namespace probe {
namespace {

using GuardTest = ProbeTest;

struct GuardRow {
    const char *kind;
    const char *message;
    const char *warning; // a regular expression
};

// The exception named by kind is raised inside the guard before a result is written, so a call has
// to give null and one warning. Kinds such as typemismatch throw with a made-up file and line,
// which shows that the position comes from the exception; a thrown int carries none, and the
// guarded function's file appears instead.
TEST_F(GuardTest, EachExceptionKindBecomesOneWarningOfItsRow)
{
    const GuardRow rows[] = {
        {"wrongcount", "", "Wrong parameter count for member function"},
        {"error", "plain text", "plain text"},
        // Passed as data: format directives are shown as they are.
        {"error", "100% %s %d %n", "100% %s %d %n"},
        {"typemismatch", "", R"(\[typemismatch\.cc:11\] ZPP Exception: "Type mismatch")"},
        {"nullpointer", "", R"(\[nullpointer\.cc:22\] ZPP Exception: "Null pointer")"},
        {"outofbounds", "", R"(\[outofbounds\.cc:33\] ZPP Exception: "Out of bounds")"},
        {"std", "from the library", R"(Exception: "from the library")"},
        {"other", "", R"(\[tests/framework/probe_module\.cc:[0-9]+\] Unknown exception caught)"},
    };
    for (const GuardRow &row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.message);
        Value result = request().call("probe_throw", {Value::of(row.kind), Value::of(row.message)});
        EXPECT_TRUE(result.isNull());
        std::vector<std::string> got = warnings();
        ASSERT_EQ(got.size(), 1u);
        // Compared as plain text, not as a pattern: equality proves that a message such as 100% %s
        // %d %n was neither expanded nor cut.
        if (std::string(row.kind) == "error")
            EXPECT_EQ(got[0], row.warning);
        else
            EXPECT_TRUE(matches(got[0], row.warning)) << got[0];
    }
}

// An empty argument list fails the count check inside probe_throw itself. The exception's own
// message is "Wrong parameter count"; the warning has the guard's longer wording.
TEST_F(GuardTest, WrongParameterCountHidesItsOwnMessage)
{
    request().call("probe_throw", {});
    EXPECT_EQ(warnings(), std::vector<std::string>{"Wrong parameter count for member function"});
}

TEST_F(GuardTest, TypeMismatchInValueWrappersNamesTheirFileAndLine)
{
    request().call("probe_string", {Value::of(5)});
    std::vector<std::string> got = warnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(
        matches(got[0], R"(\[framework/zppvalue\.cc:[0-9]+\] ZPP Exception: "Type mismatch")"))
        << got[0];
    // A good call in the same request shows that the guarded failure left nothing behind. The list
    // is empty because the earlier warnings() call took the first warning.
    EXPECT_EQ(request().call("probe_string", {Value::of("s")}).asString(), "s");
    EXPECT_TRUE(warnings().empty());
}

// Calls the handler directly, without the engine. The rows alternate between on and off from a
// start of off, so a handler that ignored one value would fail its row. 0x10 has to count as on,
// although a decimal read would stop at the x and give 0.
TEST_F(GuardTest, ChangeHandlerFollowsTheNewValue)
{
    ZppModule *module = ZppModule::instance();
    ASSERT_FALSE(module->abortOnException());
    const struct {
        const char *value;
        bool on;
    } rows[] = {{"1", true}, {"0", false}, {"0x10", true},
                {"", false}, {"7", true},  {"off", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value);
        std::string value = row.value;
        TSRMLS_FETCH();
        EXPECT_EQ(zppOnAbortOnExceptionChange(nullptr, value.data(),
                                              static_cast<uint>(value.size()), nullptr, nullptr,
                                              nullptr, ZEND_INI_STAGE_RUNTIME TSRMLS_CC),
                  SUCCESS);
        EXPECT_EQ(module->abortOnException(), row.on);
    }
    // The module outlives this test, and with the setting left on a later guarded exception would
    // abort the process.
    module->setAbortOnException(false);
}

TEST(ZppExceptionTest, CopiesCarryTheSameFields)
{
    ZppError original("message", "file.cc", 7);
    ZppError copy = original;
    EXPECT_EQ(copy.message(), "message");
    EXPECT_EQ(copy.file(), "file.cc");
    EXPECT_EQ(copy.line(), 7);
    EXPECT_STREQ(copy.what(), "message");
    EXPECT_STREQ(ZppError("", "f", 1).what(), "");
    EXPECT_EQ(ZppWrongParameterCount("f", 1).message(), "Wrong parameter count");
}

// Prints every warning on stderr, so that a death test can see whether one
// came before the end.
class StderrSink : public tessarin::host::Sink {
public:
    void warning(int, const std::string &text) override
    {
        std::fprintf(stderr, "WARNING<%s>\n", text.c_str());
        std::fflush(stderr);
    }
};

// Meant for the child process of a death test: exit code 3 means that the module did not load, 0
// that the guarded call returned. A null setting is left out of the settings, so the module's
// default of 0 applies.
void failWithAbortSetting(const char *setting)
{
    tessarin::host::Settings settings;
    if (setting)
        settings.values["zpp.AbortOnException"] = setting;
    StderrSink sink;
    Host host(settings, &sink);
    if (!host.loadModule(&probe_module_entry))
        std::exit(3);
    {
        // The inner block ends the request first, because std::exit does not destroy local
        // objects.
        Request request(host, &sink);
        request.call("probe_throw", {Value::of("wrongcount")});
    }
    std::exit(0);
}

TEST(AbortSettingTest, EndsTheProcessBeforeAnyWarning)
{
    // This style runs the test binary anew for the child, which therefore starts without a module
    // loaded by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(failWithAbortSetting("1"), testing::KilledBySignal(SIGABRT),
                testing::Not(testing::HasSubstr("WARNING<")));
}

TEST(AbortSettingTest, OffOrAbsentOnlyWarns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(failWithAbortSetting("0"), testing::ExitedWithCode(0),
                testing::HasSubstr("WARNING<Wrong parameter count for member function>"));
    EXPECT_EXIT(failWithAbortSetting(nullptr), testing::ExitedWithCode(0),
                testing::HasSubstr("WARNING<Wrong parameter count for member function>"));
}

// Loads the probe module with a start-up failure and a setting; exits 0
// when loading failed as it should.
void startWith(ProbeStartFailure failure, const char *abortSetting)
{
    tessarin::host::Settings settings;
    settings.values["zpp.AbortOnException"] = abortSetting;
    // Has to be set before loadModule, which reads it while the module object is made and started.
    probeStartFailure = failure;
    Host host(settings);
    std::string reason;
    bool loaded = host.loadModule(&probe_module_entry, &reason);
    std::fprintf(stderr, "loaded=%d reason=%s\n", loaded, reason.c_str());
    std::exit(loaded ? 1 : 0);
}

TEST(ModuleStartTest, ThrowingRegistrationFailsStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWith(ProbeStartFailure::Registration, "0"), testing::ExitedWithCode(0), "");
}

// The setting is on, so an abort would end the child with SIGABRT; exit code 0 means that loading
// reported a failure instead.
TEST(ModuleStartTest, ExceptionWhileTheModuleObjectIsMadeNeverAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWith(ProbeStartFailure::ModuleConstructor, "1"), testing::ExitedWithCode(0),
                "");
}

// Leaving the block destroys the host and with it the module. The exit codes tell the failures
// apart: 2 for loading, 3 for a module still there, 4 for a wrong message, 5 for no exception.
void shutDownThenAskForInstance()
{
    {
        Host host;
        if (!host.loadModule(&probe_module_entry) || !ZppModule::current())
            std::exit(2);
    }
    if (ZppModule::current())
        std::exit(3);
    try {
        ZppModule::instance();
    } catch (const ZppNullPointerException &e) {
        std::exit(e.message() == "Null pointer" ? 0 : 4);
    }
    std::exit(5);
}

// A thread's state is freed when the host frees that thread's resources,
// which may come after module shut-down.
void threadStateOutlivesTheModule()
{
    auto host = std::make_unique<Host>();
    if (!host->loadModule(&probe_module_entry))
        std::exit(2);
    std::mutex lock;
    std::condition_variable changed;
    int step = 0;
    auto advance = [&](int to) {
        std::lock_guard<std::mutex> hold(lock);
        step = to;
        changed.notify_all();
    };
    // Waits for at least the given step, so an advance made before the wait begins is not lost.
    auto await = [&](int at) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return step >= at; });
    };
    std::thread worker([&] {
        {
            // The request ends with this block, before step 1 lets the main thread destroy the
            // host.
            Request request(*host);
            ZppModule::instance()->globals()->objectStore();
            request.create("Probe");
        }
        advance(1);
        await(2);
    });
    // The host goes while the worker waits for step 2, so the thread is still alive at module
    // shut-down and ends after it.
    await(1);
    host.reset();
    advance(2);
    worker.join();
    std::exit(ZppModule::current() ? 3 : 0);
}

TEST(ModuleStartTest, ThreadStateOutlivesTheModule)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(threadStateOutlivesTheModule(), testing::ExitedWithCode(0), "");
}

TEST(ModuleStartTest, InstanceRaisesAfterShutDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutDownThenAskForInstance(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace probe
