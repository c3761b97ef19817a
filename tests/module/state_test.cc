// The module's per-thread state, ORB options, CORBA call guard and the
// Interface Repository, with the module linked into the test and loaded
// through its description.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/zppexception.h"
#include "host/driver.h"
#include "module/entry.h"
#include "module_world.h"
#include "orb/exceptions.h"
#include "orb/options.h"
#include "process.h"
#include "state/corba_guard.h"

namespace {

using tessarin::host::Host;
using tessarin::host::Request;
using Options = std::vector<std::string>;

// The port the repository of these tests listens on; the ORB is told at its
// start, once per process.
int repositoryPort()
{
    // Picked once, because the host's settings, the expected options and the repository servers
    // must all name the same port. A second pick could give another number.
    static int port = tessarin::test::freePort();
    return port;
}

std::string repositoryAddress()
{
    return "inet:127.0.0.1:" + std::to_string(repositoryPort());
}

Host &sharedHost()
{
    // Takes the address of the linked description, not a file, so the tests and the module share
    // one copy of the code and TessarinGlobals::current() here is the module's own state.
    static std::unique_ptr<Host> host = tessarin::test::hostWithModule(
        &tessarin_module_entry, tessarin::test::repositorySettings(repositoryPort()));
    return *host;
}

class StateTest : public tessarin::test::RequestTest {
protected:
    StateTest() : RequestTest(LeftWarnings::pass) {}
    Host &host() override { return sharedHost(); }
};

// Settings as the engine gives them: a key that is absent has no value.
OrbSettings settingsOf(std::map<std::string, std::string> values)
{
    // Shared by both readers, which outlive this function. The table also has to stay alive
    // because the text reader hands out pointers into its strings.
    auto table = std::make_shared<std::map<std::string, std::string>>(std::move(values));
    auto find = [table](const char *key, uint length) -> const char * {
        // Checks the callers under test: each key they ask for must come with its length including
        // the terminating null.
        EXPECT_EQ(std::string(key).size() + 1, length) << key;
        auto found = table->find(key);
        // An absent key gives null while an empty value gives "", a difference some rows below
        // depend on.
        return found == table->end() ? nullptr : found->second.c_str();
    };
    // The number reader goes through the text reader, so its length check applies here too. Base 0
    // accepts prefixes, so "0x10" reads as 16; an absent key and a text without digits both read
    // as 0.
    return {find, [find](const char *key, uint length) {
                const char *value = find(key, length);
                return value ? std::strtol(value, nullptr, 0) : 0L;
            }};
}

// The code set here is the ORB's own default, not the module's default UTF-8, so the plain rows
// below expect no code set option. Keys that are not listed have no value at all.
const std::map<std::string, std::string> defaults{
    {"tessarin.ORBNoIIOPServer", "0"},
    {"tessarin.ORBDebugLevel", "0"},
    {"tessarin.ORBMemTrace", "0"},
    {"tessarin.ORBNativeCharCodeSet", "ISO-8859-1"},
};

std::map<std::string, std::string> defaultsWith(std::map<std::string, std::string> changes)
{
    // Works on a copy, so rows do not affect each other. A change can add or overwrite a key but
    // not remove one; the row without a debug level therefore passes an empty map.
    std::map<std::string, std::string> values = defaults;
    for (auto &[key, value] : changes)
        values[key] = value;
    return values;
}

// The options a row's settings give.
struct OptionsRow {
    const char *what;
    std::map<std::string, std::string> settings;
    Options expected;
};

TEST(OrbOptionsTest, VectorFollowsTheSettings)
{
    // The address expected whenever neither a repository address nor a repository IOR is set.
    const std::string local = tessarin::orb::defaultRepositoryAddress();
    // The whole vector is compared, order included, and it starts with the program name as an argv
    // does. Take the row with the naming IOR: the implementation repository IOR comes first, then
    // the fallback interface repository address, then the naming IOR, whatever the order in which
    // the row sets them.
    const OptionsRow rows[] = {
        {"nothing changed",
         defaults,
         {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", local}},
        {"address wins over IOR",
         defaultsWith(
             {{"tessarin.ORBIfaceRepoAddr", "inet:h:1"}, {"tessarin.ORBIfaceRepoIOR", "IOR:1"}}),
         {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", "inet:h:1"}},
        {"only the IOR",
         defaultsWith({{"tessarin.ORBIfaceRepoIOR", "IOR:1"}}),
         {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoIOR", "IOR:1"}},
        {"empty address and IOR count as not set",
         defaultsWith({{"tessarin.ORBIfaceRepoAddr", ""},
                       {"tessarin.ORBIfaceRepoIOR", ""},
                       {"tessarin.ORBNamingAddr", ""},
                       {"tessarin.ORBIIOPAddr", ""}}),
         {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", local}},
        {"empty debug level is still passed",
         defaultsWith({{"tessarin.ORBDebugLevel", ""}}),
         {"tessarin", "-ORBDebugLevel", "", "-ORBIfaceRepoAddr", local}},
        {"no debug level at all", {}, {"tessarin", "-ORBIfaceRepoAddr", local}},
        {"another native code set is passed, the ORB's own default is not",
         defaultsWith({{"tessarin.ORBNativeCharCodeSet", "UTF-8"}}),
         {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", local, "-ORBNativeCharCodeSet",
          "UTF-8"}},
        {"the default code set in another letter case",
         defaultsWith({{"tessarin.ORBNativeCharCodeSet", "iso-8859-1"}}),
         {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", local}},
        {"no IIOP server suppresses the IIOP address",
         defaultsWith({{"tessarin.ORBNoIIOPServer", "1"}, {"tessarin.ORBIIOPAddr", "inet:h:3"}}),
         {"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", local, "-ORBNoIIOPServer"}},
        {"naming IOR when no naming address",
         defaultsWith({{"tessarin.ORBNamingIOR", "IOR:2"}, {"tessarin.ORBImplRepoIOR", "IOR:3"}}),
         {"tessarin", "-ORBDebugLevel", "0", "-ORBImplRepoIOR", "IOR:3", "-ORBIfaceRepoAddr", local,
          "-ORBNamingIOR", "IOR:2"}},
        {"everything set: the maximum of 12",
         defaultsWith({{"tessarin.ORBImplRepoAddr", "inet:i:1"},
                       {"tessarin.ORBImplRepoIOR", "IOR:i"},
                       {"tessarin.ORBIfaceRepoAddr", "inet:r:2"},
                       {"tessarin.ORBIfaceRepoIOR", "IOR:r"},
                       {"tessarin.ORBNamingAddr", "inet:n:3"},
                       {"tessarin.ORBNamingIOR", "IOR:n"},
                       {"tessarin.ORBIIOPAddr", "inet:l:4"},
                       {"tessarin.ORBDebugLevel", "2"},
                       {"tessarin.ORBMemTrace", "1"}}),
         {"tessarin", "-ORBDebugLevel", "2", "-ORBImplRepoAddr", "inet:i:1", "-ORBIfaceRepoAddr",
          "inet:r:2", "-ORBNamingAddr", "inet:n:3", "-ORBIIOPAddr", "inet:l:4", "-ORBMemTrace"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Options built = buildOrbOptions(settingsOf(row.settings));
        EXPECT_EQ(built, row.expected);
        // The fullest row reaches the bound exactly: the program name, five options with a value
        // each and the lone -ORBMemTrace make 1 + 10 + 1 = 12.
        EXPECT_LE(built.size(), 12u);
    }
}

TEST(OrbOptionsTest, TranslationForOmniOrb)
{
    // Checks two steps in a row: settings to the options of the first test, then those to
    // omniORB's own. An "inet:r:2" for the interface repository becomes
    // "corbaloc::r:2/InterfaceRepository", and the "inet:l:4" to listen on becomes "giop:tcp:l:4".
    // The implementation repository address and -ORBMemTrace leave no trace in the result, and
    // -ORBdiiThrowsSysExceptions closes each vector.
    const OptionsRow rows[] = {
        {"nothing changed",
         defaults,
         {"tessarin", "-ORBtraceLevel", "0", "-ORBInitRef",
          "InterfaceRepository=corbaloc::localhost:2222/InterfaceRepository",
          "-ORBdiiThrowsSysExceptions", "1"}},
        {"the maximal vector",
         defaultsWith({{"tessarin.ORBImplRepoAddr", "inet:i:1"},
                       {"tessarin.ORBIfaceRepoAddr", "inet:r:2"},
                       {"tessarin.ORBNamingAddr", "inet:n:3"},
                       {"tessarin.ORBIIOPAddr", "inet:l:4"},
                       {"tessarin.ORBDebugLevel", "2"},
                       {"tessarin.ORBMemTrace", "1"}}),
         {"tessarin", "-ORBtraceLevel", "2", "-ORBInitRef",
          "InterfaceRepository=corbaloc::r:2/InterfaceRepository", "-ORBInitRef",
          "NameService=corbaloc::n:3/NameService", "-ORBendPoint", "giop:tcp:l:4",
          "-ORBdiiThrowsSysExceptions", "1"}},
        {"an address to publish in served objects' references",
         defaultsWith({{"tessarin.PublishAddress", "inet:gateway.example:4001"}}),
         {"tessarin", "-ORBtraceLevel", "0", "-ORBInitRef",
          "InterfaceRepository=corbaloc::localhost:2222/InterfaceRepository", "-ORBendPointPublish",
          "giop:tcp:gateway.example:4001", "-ORBdiiThrowsSysExceptions", "1"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(tessarin::orb::translateOptions(buildOrbOptions(settingsOf(row.settings))),
                  row.expected);
    }
}

TEST(OrbOptionsTest, LimitsFollowTheSettings)
{
    // None of the limit keys is in the defaults, so this shows what absent values give: 0 for the
    // numbers and "tcp" for the transports.
    tessarin::orb::Limits none = buildOrbLimits(settingsOf(defaultsWith({})));
    EXPECT_EQ(none.callTimeout, 0);
    EXPECT_EQ(none.connectTimeout, 0);
    EXPECT_EQ(none.transports, "tcp");
    EXPECT_EQ(none.idleTimeout, 0);
    tessarin::orb::Limits set =
        buildOrbLimits(settingsOf(defaultsWith({{"tessarin.CallTimeout", "1500"},
                                                {"tessarin.ConnectTimeout", "300"},
                                                {"tessarin.AllowTransports", "tcp,unix"},
                                                {"tessarin.IdleConnectionTimeout", "30"},
                                                {"tessarin.RetryTransient", "3"}})));
    EXPECT_EQ(set.callTimeout, 1500);
    EXPECT_EQ(set.connectTimeout, 300);
    EXPECT_EQ(set.transports, "tcp,unix");
    EXPECT_EQ(set.idleTimeout, 30);
    EXPECT_EQ(set.retryTransient, 3);
    // An empty list is no list: TCP only.
    EXPECT_EQ(
        buildOrbLimits(settingsOf(defaultsWith({{"tessarin.AllowTransports", ""}}))).transports,
        "tcp");
}

TEST(OrbOptionsTest, TlsFollowsTheSettings)
{
    // With no TLS setting present, TLS as a whole counts as not wanted.
    const tessarin::orb::Tls none = buildOrbTls(settingsOf(defaultsWith({})));
    EXPECT_FALSE(none.wanted());
    const tessarin::orb::Tls set =
        buildOrbTls(settingsOf(defaultsWith({{"tessarin.SSLCAFile", "ca.pem"},
                                             {"tessarin.SSLKeyFile", "key.pem"},
                                             {"tessarin.SSLKeyPasswordFile", "password"},
                                             {"tessarin.SSLVerifyPeer", "2"},
                                             {"tessarin.SSLListen", "h:1"},
                                             {"tessarin.SSLOnly", "1"}})));
    EXPECT_EQ(set.caFile, "ca.pem");
    EXPECT_EQ(set.keyFile, "key.pem");
    EXPECT_EQ(set.keyPasswordFile, "password");
    // Kept as a number and not as a flag, so 2 must stay distinct from 1.
    EXPECT_EQ(set.verifyPeer, 2);
    EXPECT_EQ(set.listen, "h:1");
    EXPECT_TRUE(set.only);
    // Certificates and a listening address do not turn on outgoing TLS; that depends on the list
    // of allowed transports, which this case leaves unset.
    EXPECT_FALSE(set.outgoing);
    // "ssl" as one of the names, not inside another.
    for (const auto &[list, outgoing] :
         std::vector<std::pair<std::string, bool>>{{"ssl", true},
                                                   {"tcp,ssl", true},
                                                   {"ssl tcp", true},
                                                   {"tcp", false},
                                                   {"sslx,tcp", false},
                                                   {"tcp,xssl", false}}) {
        // Names are separated by a comma or a space and compared whole: "ssl tcp" holds "ssl",
        // while "sslx,tcp" and "tcp,xssl" do not.
        SCOPED_TRACE(list);
        EXPECT_EQ(
            buildOrbTls(settingsOf(defaultsWith({{"tessarin.AllowTransports", list}}))).outgoing,
            outgoing);
    }
}

TEST_F(StateTest, OptionsReadTheEngineSettings)
{
    // Unlike the map-based rows, this reads through the running engine, so the module's own
    // defaults apply. Its UTF-8 differs from the ORB's default code set and is therefore passed
    // on.
    EXPECT_EQ(buildOrbOptions(engineOrbSettings()),
              (Options{"tessarin", "-ORBDebugLevel", "0", "-ORBIfaceRepoAddr", repositoryAddress(),
                       "-ORBNativeCharCodeSet", "UTF-8"}));
}

TEST_F(StateTest, PendingExceptionIsOwnedAndReplaced)
{
    TessarinGlobals *globals = TessarinGlobals::current();
    EXPECT_FALSE(globals->hasPendingException());
    try {
        // Reading without a pending exception throws and does not return an empty value, so
        // callers have to ask hasPendingException first.
        globals->pendingException();
        ADD_FAILURE() << "no exception";
    } catch (const ZppNullPointerException &e) {
        EXPECT_EQ(e.message(), "Null pointer");
        EXPECT_EQ(e.file(), "state/globals.cc");
    }
    auto first = std::make_unique<CORBA::Any>();
    *first <<= CORBA::Long(1);
    // Ownership moves to the globals; the second call below replaces this value without the first
    // having been cleared.
    globals->setPendingException(std::move(first));
    auto second = std::make_unique<CORBA::Any>();
    *second <<= CORBA::Long(2);
    globals->setPendingException(std::move(second));
    // Starts at a value that neither Any holds, so a 2 can only have come from the second one.
    CORBA::Long held = 0;
    EXPECT_TRUE(globals->pendingException() >>= held);
    EXPECT_EQ(held, 2);
    // Passing null is how a pending exception is cleared.
    globals->setPendingException(nullptr);
    EXPECT_FALSE(globals->hasPendingException());
}

// Both threads stay in their requests until each has looked at its state.
TEST(ThreadStateTest, EachThreadHasItsOwnGlobals)
{
    // Fetched before the threads start, so that both requests run on a host that is already set
    // up.
    Host &host = sharedHost();
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    TessarinGlobals *globals[2] = {nullptr, nullptr};
    CORBA::Long seen[2] = {0, 0};
    // A meeting point for both threads. The counter is not reset between meetings, so the first
    // waits for 2 arrivals and the second for 4, two per thread. The predicate also covers
    // wake-ups without a notification and a thread that arrives last.
    auto meet = [&](int count) {
        std::unique_lock<std::mutex> hold(lock);
        ++arrived;
        changed.notify_all();
        changed.wait(hold, [&] { return arrived >= count; });
    };
    auto body = [&](int me) {
        Request request(host);
        globals[me] = TessarinGlobals::current();
        globals[me]->orb();
        auto mine = std::make_unique<CORBA::Any>();
        *mine <<= CORBA::Long(me + 10);
        globals[me]->setPendingException(std::move(mine));
        // Both threads have stored their value before either reads one back. With shared state,
        // both would now read the same number and not 10 and 11.
        meet(2);
        // Asks for the current globals again, and not through the saved pointer, so that the
        // lookup itself is tested while the other thread is active.
        TessarinGlobals::current()->pendingException() >>= seen[me];
        TessarinGlobals::current()->setPendingException(nullptr);
        EXPECT_EQ(request.end().bytes, 0u);
        // Keeps each thread alive until the other has ended its request too, so that neither
        // request ends alongside an exiting thread.
        meet(4);
    };
    std::thread a(body, 0);
    std::thread b(body, 1);
    a.join();
    b.join();
    EXPECT_NE(globals[0], nullptr);
    // Only the addresses are compared: the threads are gone by now, so the pointers must not be
    // followed any more.
    EXPECT_NE(globals[0], globals[1]);
    EXPECT_EQ(seen[0], 10);
    EXPECT_EQ(seen[1], 11);
}

TEST_F(StateTest, OrbStartsOnceAndStays)
{
    TessarinGlobals *globals = TessarinGlobals::current();
    CORBA::ORB_ptr orb = globals->orb();
    ASSERT_FALSE(CORBA::is_nil(orb));
    // The very same pointer is expected, so the second call may not start or fetch another ORB.
    EXPECT_EQ(globals->orb(), orb);
}

// What a guarded body raised, as the entry point would see it.
ZppError guarded(const std::function<void()> &body, int *guardLine)
{
    *guardLine = __LINE__ + 2;
    try {
        TESSARIN_CORBA_GUARD(body);
    } catch (const ZppError &e) {
        // The guard reports the line it is written on, and the line stored above is computed as
        // __LINE__ + 2. The guard must therefore stay exactly two lines below that assignment:
        // anything inserted between them, even a comment, makes the line check of the test fail.
        return e;
    }
    // A body that raises nothing must not pass as a result; this exception fails the calling test.
    throw std::logic_error("nothing raised");
}

TEST(CorbaGuardTest, CorbaExceptionsBecomeZppErrors)
{
    const CORBA::TRANSIENT transient(omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO);
    const CORBA::ORB::InvalidName invalidName;
    // Goes from the special to the general. COMM_FAILURE is itself a system exception yet has a
    // message of its own without a description, so the guard has to tell it apart before the
    // system exceptions, and those before other CORBA exceptions.
    const struct {
        const char *what;
        std::function<void()> body;
        std::string message;
    } rows[] = {
        {"COMM_FAILURE", [] { throw CORBA::COMM_FAILURE(0, CORBA::COMPLETED_MAYBE); },
         "CORBA::COMM_FAILURE"},
        {"another system exception", [&] { throw transient; },
         "CORBA::SystemException: " + tessarin::orb::describe(transient)},
        {"a user exception", [&] { throw invalidName; },
         "CORBA::Exception: " + tessarin::orb::describe(invalidName)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        int line = 0;
        ZppError error = guarded(row.body, &line);
        EXPECT_EQ(error.message(), row.message);
        EXPECT_EQ(error.file(), "tests/module/state_test.cc");
        // File and line are those of the guard, not of the throw inside the body.
        EXPECT_EQ(error.line(), line);
    }
    // The expected messages above are built with describe itself, so its text needs this separate
    // check that it names the exception.
    EXPECT_NE(tessarin::orb::describe(transient).find("TRANSIENT"), std::string::npos);

    int line = 0;
    // An error that is already a ZppError passes through unchanged and keeps its own file and
    // line.
    ZppError passed = guarded([] { throw ZppError("own", "origin.cc", 5); }, &line);
    EXPECT_EQ(passed.message(), "own");
    EXPECT_EQ(passed.file(), "origin.cc");
    EXPECT_EQ(passed.line(), 5);
    // Without an exception the guard yields the body's return value.
    EXPECT_EQ(TESSARIN_CORBA_GUARD([] { return 7; }), 7);
}

// Runs tessarin_run on an ORB that has been shut down: the event loop ends
// at once, and the function returns null.
void runAfterShutdown()
{
    Request request(sharedHost());
    // Passing true waits until the shutdown is complete, so tessarin_run meets an ORB that has
    // already stopped.
    TessarinGlobals::current()->orb()->shutdown(true);
    tessarin::host::Value result = request.call("tessarin_run");
    for (const std::string &warning : request.takeWarnings())
        std::fprintf(stderr, "WARNING<%s>\n", warning.c_str());
    // The child can report back only through its exit code, so the null check is turned into 0 or
    // 1; warnings go to stderr to explain a failure.
    std::exit(result.isNull() ? 0 : 1);
}

TEST(TessarinRunTest, ReturnsOnceTheOrbHasShutDown)
{
    // A shut down ORB cannot be used again in the same process, and the other tests need theirs,
    // so the shutdown happens in a child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAfterShutdown(), testing::ExitedWithCode(0), "");
}

std::string repositoryIdl()
{
    return std::string(TESSARIN_TEST_SOURCE_DIR) + "/repository_test.idl";
}

bool knowsCounter(CORBA::Repository_ptr repository)
{
    CORBA::Contained_var found = repository->lookup_id("IDL:TessarinModuleTest/Counter:1.0");
    // An unknown id gives a nil reference, and narrowing nil gives nil again, so the function
    // returns false without a check in between.
    CORBA::InterfaceDef_var interface = CORBA::InterfaceDef::_narrow(found);
    return !CORBA::is_nil(interface);
}

// The message a failed repository() gives through the call guard.
std::string repositoryFailure()
{
    try {
        TESSARIN_CORBA_GUARD([] { TessarinGlobals::current()->repository(); });
    } catch (const ZppError &e) {
        return e.message();
    }
    // Success gives an empty message, which cannot start with the prefix the test looks for and so
    // fails its check.
    return "";
}

// Goes through four states with one ORB in one process: no server, a server, none again, and a new
// server on the same port. The ORB takes its repository address at its start, so recovery has to
// come from repository() itself.
TEST_F(StateTest, RepositoryInAnotherProcessIsUsableAgainAfterARestart)
{
    TessarinGlobals *globals = TessarinGlobals::current();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_NE(repositoryFailure().rfind("CORBA::SystemException: ", 0), std::string::npos)
        << "no repository running yet";
    {
        // On the port the ORB was told about.
        tessarin::test::IrdServer running({repositoryIdl()}, {}, repositoryPort());
        CORBA::Repository_ptr repository = globals->repository();
        ASSERT_FALSE(CORBA::is_nil(repository));
        EXPECT_TRUE(knowsCounter(repository));
        // While the server answers, a second call must hand out the same pointer and not a newly
        // fetched reference.
        EXPECT_EQ(globals->repository(), repository) << "the cached reference is kept";
    }
    // The scope above has stopped the server, but the globals had a reference cached. An error
    // here shows that repository() does not hand that reference out unchecked.
    EXPECT_NE(repositoryFailure().rfind("CORBA::SystemException: ", 0), std::string::npos)
        << "the server is gone";
    tessarin::test::IrdServer restarted({repositoryIdl()}, {}, repositoryPort());
    // Asked for afresh, because the pointer from the first server must not be reused after the
    // failure in between.
    CORBA::Repository_ptr repository = globals->repository();
    ASSERT_FALSE(CORBA::is_nil(repository));
    EXPECT_TRUE(knowsCounter(repository));
}

} // namespace
