// The module library as the engine sees it: loaded from its file through
// get_module, with its description, settings, info page and functions.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "host/engine.h"
#include "module_world.h"
#include "process.h"

namespace {

using tessarin::host::Host;
using tessarin::host::Request;
using tessarin::host::Settings;
using tessarin::host::Value;

// Loads the module from its file and checks it from the outside: first the bare description that
// get_module returns and the symbols the file exports, then, through an engine host, its settings,
// info page and argument checks. The tables functionNames and defaultSettings are the reference
// for several tests, and their order counts. LibraryTest cases share one host, made at first use.
// Tests that need other settings or may end the process build a host of their own in a child
// process through callInChild, and judge it by its exit status and stderr.
const char *const modulePath = TESSARIN_MODULE_PATH;

Host &sharedHost()
{
    // Made at the first call and kept for the rest of the process, so the module is loaded once
    // for these tests and a setting changed by one of them would be seen by the next.
    static std::unique_ptr<Host> host = tessarin::test::hostWithModule(modulePath);
    return *host;
}

class LibraryTest : public tessarin::test::RequestTest {
protected:
    LibraryTest() : RequestTest(LeftWarnings::pass) {}
    Host &host() override { return sharedHost(); }
};

// In the order of the module's own function table, which is compared with this one index by index.
// A new function goes to the same position in both; unless it takes exactly one argument, it also
// needs a row in wrongCounts below.
const char *const functionNames[] = {
    "tessarin_run",
    "tessarin_object_to_string",
    "tessarin_string_to_object",
    "tessarin_is_valid",
    "tessarin_has_interface",
    "tessarin_set_exception",
    "tessarin_send",
    "tessarin_wait_all",
    "tessarin_wait_any",
    "tessarin_set_timeout",
    "tessarin_on_request",
    "tessarin_on_reply",
    "tessarin_request_context",
    "tessarin_peer_certificate",
};

TEST(DescriptionTest, GetModuleReturnsTheSameDescription)
{
    // RTLD_NOW resolves the symbols at load time, so an undefined one fails here with a message
    // and not later at a call.
    void *library = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto getModule = reinterpret_cast<get_module_func>(dlsym(library, "get_module"));
    ASSERT_NE(getModule, nullptr);
    zend_module_entry *entry = getModule();
    // A second call must give the same address, not a fresh copy.
    EXPECT_EQ(getModule(), entry);
    EXPECT_EQ(entry->size, sizeof(zend_module_entry));
    EXPECT_EQ(entry->zend_api, 20020429u);
    EXPECT_EQ(entry->zend_debug, 0);
    EXPECT_EQ(entry->zts, 1);
    EXPECT_STREQ(entry->name, "tessarin");
    EXPECT_EQ(entry->version, nullptr);
    EXPECT_NE(entry->module_startup_func, nullptr);
    EXPECT_NE(entry->module_shutdown_func, nullptr);
    EXPECT_NE(entry->info_func, nullptr);
    EXPECT_NE(entry->request_startup_func, nullptr);
    // One function serves both the start and the end of a request.
    EXPECT_EQ(entry->request_startup_func, entry->request_shutdown_func);
    EXPECT_EQ(entry->global_startup_func, nullptr);
    EXPECT_EQ(entry->global_shutdown_func, nullptr);
    std::size_t i = 0;
    // The table ends at an entry without a name. The index outlives the loop because the count and
    // that last entry are checked afterwards.
    for (; entry->functions[i].fname; ++i) {
        // Stops the test before functionNames is read past its end when the module has more
        // functions than listed.
        ASSERT_LT(i, std::size(functionNames));
        EXPECT_STREQ(entry->functions[i].fname, functionNames[i]);
        EXPECT_NE(entry->functions[i].handler, nullptr);
        EXPECT_EQ(entry->functions[i].func_arg_types, nullptr);
    }
    // The loop notices extra functions; this notices missing ones.
    EXPECT_EQ(i, std::size(functionNames));
    EXPECT_EQ(entry->functions[i].handler, nullptr);
}

// get_module, and the entry point a signal handler's host asks for.
TEST(DescriptionTest, OnlyItsEntryPointsAreExported)
{
    tessarin::test::RunResult nm =
        tessarin::test::runProgram({"nm", "-D", "--defined-only", modulePath});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::vector<std::string> symbols;
    std::size_t start = 0;
    // The name is what follows the last space of an nm line. For "0000000000001139 T get_module"
    // the newline is at 29 and the last space at 18, so 29 - 18 - 1 = 10 characters are taken from
    // 19 on.
    for (std::size_t end; (end = nm.out.find('\n', start)) != std::string::npos; start = end + 1)
        symbols.push_back(
            nm.out.substr(nm.out.rfind(' ', end) + 1, end - nm.out.rfind(' ', end) - 1));
    // The order is part of the comparison; nm sorts by name unless told otherwise.
    EXPECT_EQ(symbols, (std::vector<std::string>{"get_module", "tessarin_waiting_calls"}))
        << nm.out;
}

struct SettingRow {
    const char *key;
    // Counts the terminating null: "tessarin.SSLOnly" has 16 characters and is listed with 17.
    uint length;
    const char *value; // null: no value
};

// The rows stand in the order in which the info page prints them.
const SettingRow defaultSettings[] = {
    {"tessarin.ORBNoIIOPServer", 25, "0"},
    {"tessarin.ORBImplRepoAddr", 25, nullptr},
    {"tessarin.ORBImplRepoIOR", 24, nullptr},
    {"tessarin.ORBIfaceRepoAddr", 26, nullptr},
    {"tessarin.ORBIfaceRepoIOR", 25, nullptr},
    {"tessarin.ORBNamingAddr", 23, nullptr},
    {"tessarin.ORBNamingIOR", 22, nullptr},
    {"tessarin.ORBIIOPAddr", 21, nullptr},
    {"tessarin.ORBDebugLevel", 23, "0"},
    {"tessarin.ORBMemTrace", 21, "0"},
    {"tessarin.ServeAttributes", 25, "0"},
    {"tessarin.ORBNativeCharCodeSet", 30, "UTF-8"},
    {"tessarin.CallTimeout", 21, "0"},
    {"tessarin.ConnectTimeout", 24, "0"},
    {"tessarin.AllowTransports", 25, "tcp"},
    {"tessarin.SSLCAFile", 19, nullptr},
    {"tessarin.SSLKeyFile", 20, nullptr},
    {"tessarin.SSLKeyPasswordFile", 28, nullptr},
    {"tessarin.SSLVerifyPeer", 23, "1"},
    {"tessarin.SSLListen", 19, nullptr},
    {"tessarin.SSLOnly", 17, "0"},
    {"tessarin.IdleConnectionTimeout", 31, "0"},
    {"tessarin.ReceiveTimeout", 24, "10000"},
    {"tessarin.PublishAddress", 24, nullptr},
    {"tessarin.RetryTransient", 24, "0"},
    {"tessarin.EmbeddedRepository", 28, nullptr},
    {"tessarin.EmbeddedRepositoryTimeLimit", 37, "30"},
    {"tessarin.EmbeddedRepositoryMemoryLimit", 39, "1024"},
    {"tessarin.InterfaceCacheTTL", 27, "0"},
    {"tessarin.ExtendedTypes", 23, "0"},
    {"tessarin.Exceptions", 20, "0"},
    {"tessarin.StrictTypes", 21, "0"},
    {"tessarin.NullReferences", 24, "0"},
    {"zpp.AbortOnException", 21, "0"},
};

TEST_F(LibraryTest, SettingsWithTheirDefaultsAndNameLengths)
{
    for (const SettingRow &row : defaultSettings) {
        SCOPED_TRACE(row.key);
        // Checks the table itself, so that a miscounted row is reported as such and not only as a
        // failed lookup.
        EXPECT_EQ(std::string(row.key).size() + 1, row.length);
        const char *value = zend_ini_string(row.key, row.length, 0);
        if (row.value) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, row.value);
        } else {
            EXPECT_EQ(value, nullptr) << "a setting without default has no value, not \"\"";
        }
    }
}

// Turns each callback into one line of text, so that content and order of a page are compared in a
// single step. Warnings land among the lines and would make that comparison fail.
class RecordingSink : public tessarin::host::Sink {
public:
    void warning(int, const std::string &text) override { lines.push_back("warning " + text); }
    void infoTableStart() override { lines.push_back("start"); }
    void infoTableHeader(const std::vector<std::string> &cells) override
    {
        lines.push_back("header " + join(cells));
    }
    void infoTableRow(const std::vector<std::string> &cells) override
    {
        lines.push_back("row " + join(cells));
    }
    void infoTableEnd() override { lines.push_back("end"); }

    static std::string join(const std::vector<std::string> &cells)
    {
        std::string text;
        // The separator is added once there is text before it: the cells "a" and "b" become "a|b".
        for (const std::string &cell : cells)
            text += (text.empty() ? "" : "|") + cell;
        return text;
    }
    std::vector<std::string> lines;
};

TEST_F(LibraryTest, InfoPageShowsSupportThenTheSettings)
{
    RecordingSink sink;
    sharedHost().info(sink);
    std::vector<std::string> expected{"start", "header tessarin support|enabled", "end", "start",
                                      "header Directive|Local Value|Master Value"};
    for (const SettingRow &row : defaultSettings) {
        // Nothing overrides a setting here, so the local and master columns agree, as in "row
        // tessarin.CallTimeout|0|0".
        std::string value = row.value ? row.value : "no value";
        expected.push_back(std::string("row ") + row.key + "|" + value + "|" + value);
    }
    expected.push_back("end");
    EXPECT_EQ(sink.lines, expected);
}

TEST_F(LibraryTest, FunctionsRefuseAWrongNumberOfArguments)
{
    std::vector<std::string> registered = sharedHost().functions();
    // The host may know other functions too, so only containment is checked.
    for (const char *name : functionNames)
        EXPECT_THAT(registered, testing::Contains(name));
    // name -> argument counts it refuses
    const std::map<std::string, std::vector<std::size_t>> wrongCounts{
        {"tessarin_run", {1}},
        {"tessarin_send", {0, 1}},
        {"tessarin_wait_all", {0, 3}},
        {"tessarin_wait_any", {0, 3}},
        {"tessarin_set_timeout", {0, 1, 3}},
        {"tessarin_peer_certificate", {1}},
    };
    for (const char *name : functionNames) {
        auto listed = wrongCounts.find(name);
        // The others take exactly one argument.
        const std::vector<std::size_t> counts =
            listed == wrongCounts.end() ? std::vector<std::size_t>{0, 2} : listed->second;
        for (std::size_t count : counts) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(count));
            std::vector<Value> args(count, Value::of(1));
            Value result = request().call(name, args);
            EXPECT_TRUE(result.isNull());
            // Exactly one warning is accepted, so a function that also complained about the
            // arguments' types would fail here.
            EXPECT_EQ(request().takeWarnings(),
                      std::vector<std::string>{"Wrong parameter count for member function"});
        }
    }
}

// Prints every warning on stderr, so that a child process's output shows
// what came before its end.
class StderrSink : public tessarin::host::Sink {
public:
    void warning(int, const std::string &text) override
    {
        std::fprintf(stderr, "WARNING<%s>\n", text.c_str());
        std::fflush(stderr);
    }
};

// Meant for the child of a death test: it does not return. Exit code 3 tells a module that did not
// load from calls that went through, which give 0.
void callInChild(Settings settings, const std::vector<std::pair<std::string, int>> &calls)
{
    // Declared before the host, which holds a pointer to it and must not outlive it.
    StderrSink sink;
    Host host(std::move(settings), &sink);
    std::string reason;
    if (!host.loadModule(modulePath, &reason)) {
        std::fprintf(stderr, "not loaded: %s\n", reason.c_str());
        std::exit(3);
    }
    {
        // The inner scope ends the request before std::exit, which does not run the destructors of
        // local objects.
        Request request(host, &sink);
        for (const auto &[function, argumentCount] : calls) {
            std::vector<Value> args(static_cast<std::size_t>(argumentCount), Value::of(1));
            request.call(function, args);
        }
    }
    std::exit(0);
}

TEST(AbortSettingTest, FirstFailingCallEndsTheProcessBeforeAnyWarning)
{
    // The threadsafe style runs the test program anew for the child, so it does not inherit this
    // process's threads or a host made earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Settings settings;
    settings.values["zpp.AbortOnException"] = "1";
    // The module must abort before it reports anything, so the child's stderr may not hold a
    // single line from StderrSink.
    EXPECT_EXIT(callInChild(settings, {{"tessarin_run", 1}}), testing::KilledBySignal(SIGABRT),
                testing::Not(testing::HasSubstr("WARNING<")));
}

TEST(TessarinRunTest, WithAnArgumentItWarnsAndDoesNotStartTheOrb)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Starting the ORB with this address fails with a warning of its own, so
    // the first call shows that no start was tried, and the next two that a
    // failed start is tried again.
    Settings settings;
    settings.values["tessarin.ORBIfaceRepoAddr"] = "nowhere";
    // Exit code 0 shows that failed starts leave the process running. The anchors at both ends
    // allow these three warnings and nothing else.
    EXPECT_EXIT(
        callInChild(settings, {{"tessarin_run", 1}, {"tessarin_run", 0}, {"tessarin_run", 0}}),
        testing::ExitedWithCode(0),
        testing::ContainsRegex("^WARNING<Wrong parameter count for member function>\n"
                               "WARNING<[^\n]*nowhere[^\n]*>\n"
                               "WARNING<[^\n]*nowhere[^\n]*>\n$"));
}

} // namespace
