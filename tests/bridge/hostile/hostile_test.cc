// Hostile peers and careless input against the module with call and connect
// timeouts set: each ends in one warning or a correct result, and the
// script goes on.
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// omniORB 4.3.3 refuses a reference whose code set list claims more than its
// bytes hold only after it has made the reference, which it then loses.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:omniObjRef::_unMarshal\n";
}
#endif
#include "orb/forwards.h"

namespace hostiletest {

// The module serves on a known port, for the connection test.
struct ServingWorld : World {
    ServingWorld() : World({{"tessarin.ORBIIOPAddr", "inet:127.0.0.1:" + std::to_string(port)}}) {}
    static inline int port = tessarin::test::freePort();
};

World &world()
{
    return tessarin::test::sharedWorld<ServingWorld>();
}

namespace {

using Clock = std::chrono::steady_clock;

bool matches(const std::string &text, const std::string &pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

const char *const kInvalidIor = "Cannot create Tessarin object from invalid IOR";
const char *const kTypeMismatch = R"(\[bridge/object\.cc:\d+\] ZPP Exception: "Type mismatch")";

std::string serialised(const std::string &ior)
{
    return "O:14:\"TessarinObject\":1:{s:3:\"IOR\";s:" + std::to_string(ior.size()) + ":\"" + ior +
           "\";}";
}

// Each way a script turns a string into a reference, with the warning it
// must give (a regular expression).
struct Way {
    const char *name;
    std::function<void(Request &, const std::string &)> make;
};

const Way kWays[] = {
    {"new TessarinObject",
     [](Request &r, const std::string &s) { r.create("TessarinObject", {Value::of(s)}); }},
    {"tessarin_string_to_object",
     [](Request &r, const std::string &s) { r.call("tessarin_string_to_object", {Value::of(s)}); }},
    {"unserialize", [](Request &r, const std::string &s) { r.unserialize(serialised(s)); }},
};

using Refused = HostileTest;

TEST_F(Refused, LocalAndPseudoObjectsAreInvalidReferences)
{
    for (const char *name : {"RootPOA", "POACurrent", "DynAnyFactory", "omniINSPOA"}) {
        const std::string url = std::string("corbaloc:rir:/") + name;
        for (const Way &way : kWays) {
            SCOPED_TRACE(url + " through " + way.name);
            way.make(request(), url);
            std::vector<std::string> got = warnings();
            ASSERT_EQ(got.size(), 1u);
            // unserialize takes nothing but a stringified IOR.
            EXPECT_TRUE(matches(got[0], way.name == std::string("unserialize") ? kTypeMismatch
                                                                               : kInvalidIor))
                << got[0];
        }
    }
}

TEST_F(Refused, ReferenceTextWithBytesAfterANul)
{
    const std::string ior = world().peer.ior();
    for (const std::string &tail : {std::string("\0", 1), std::string("\0junk", 5)}) {
        for (const Way &way : kWays) {
            SCOPED_TRACE(way.name);
            way.make(request(), ior + tail);
            EXPECT_EQ(warnings(), std::vector<std::string>{kInvalidIor});
        }
    }
    // The same text without the tail is a working proxy.
    Value object = proxy(ior);
    EXPECT_EQ(call(object, "add", {Value::of(1), Value::of(2)}).dump(), "int(3)");
}

TEST_F(Refused, CodeSetListLongerThanItsBytes)
{
    // IIOP 1.2 to 127.0.0.1:50497; its code set component claims 2^31
    // conversion code sets for wchar data in 4 bytes, which omniORB visits
    // one by one for 13 s.
    const std::string ior = "IOR:010000002100000049444c3a6f6d672e6f72672f434f5242412f5265706f7369"
                            "746f72793a312e3000000000010000000000000068000000010102000a0000003132"
                            "372e302e302e310041c518000000ff646566696e6974696f6e7300237265706f7369"
                            "746f72790200000000000000080000000100001000545441010000001c0000000100"
                            "0000010001000100000001009020000000000000008000010100";
    for (const Way &way : kWays) {
        SCOPED_TRACE(way.name);
        way.make(request(), ior);
        EXPECT_EQ(warnings(), std::vector<std::string>{kInvalidIor});
    }
}

TEST_F(Refused, UnserializeTakesOnlyAStringifiedIor)
{
    const std::string silent = "127.0.0.1:" + std::to_string(world().silent.port());
    const auto start = Clock::now();
    for (const std::string &text :
         {"corbaname::" + silent + "#anything", "corbaloc::" + silent + "/Key",
          "corbaloc:iiop:" + silent + "/Key", std::string("file:///etc/passwd"), std::string("")}) {
        SCOPED_TRACE(text);
        request().unserialize(serialised(text));
        std::vector<std::string> got = warnings();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(matches(got[0], kTypeMismatch)) << got[0];
    }
    // Nothing waited for the silent port.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs));
    // A serialised proxy comes back working, whatever the letter case of "IOR:".
    std::string ior = world().peer.ior();
    ior.replace(0, 3, "ior");
    Value restored = request().unserialize(serialised(ior));
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(call(restored, "add", {Value::of(2), Value::of(2)}).dump(), "int(4)");
}

TEST_F(Refused, AProxyWhoseConstructionFailedIsNotValid)
{
    host().defineClass("Sink", {});
    const struct {
        const char *what;
        std::vector<Value> arguments;
        bool valid;
    } rows[] = {
        {"a working reference", {Value::of(world().peer.ior())}, true},
        {"a served object", {Value::object("Sink"), Value::of("IDL:Hostile/Sink:1.0")}, true},
        {"no reference", {Value::of("IOR:00")}, false},
        {"an unknown interface",
         {Value::of(world().peer.ior()), Value::of("IDL:Hostile/Nothing:1.0")},
         false},
        {"a served object of an unknown interface",
         {Value::object("Sink"), Value::of("IDL:Hostile/Nothing:1.0")},
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Value> arguments = row.arguments;
        Value object = request().create("TessarinObject", arguments);
        EXPECT_EQ(warnings().size(), row.valid ? 0u : 1u);
        EXPECT_EQ(request().call("tessarin_is_valid", {object}).dump(),
                  row.valid ? "bool(true)" : "bool(false)");
    }
}

TEST_F(Refused, ReferenceToAUnixSocketIsNotFollowed)
{
    tessarin::test::TempDir dir;
    Peer local("giop:unix:" + dir.file("socket"));
    Value object = proxy(local.ior());
    EXPECT_TRUE(matches(failing(object, "add", {Value::of(1), Value::of(2)}),
                        "CORBA::SystemException: TRANSIENT .*"));
}

using Values = HostileTest;

TEST_F(Values, NestingBeyondTheLimitIsOneMarshalWarning)
{
    Value peer = proxy(world().peer.ior());
    // Each Node is three levels: the struct, the alias of its member and
    // the sequence. The limit is 256 levels.
    Value shallow = call(peer, "deep", {Value::of(85)});
    EXPECT_EQ(shallow.className(), "TessarinStruct");
    EXPECT_EQ(failing(peer, "deep", {Value::of(86)}),
              "CORBA::SystemException: MARSHAL (minor 0x54530104, completed YES)");
    // Far deeper, the private omniORB refuses it while copying the reply.
    EXPECT_TRUE(
        matches(failing(peer, "deep", {Value::of(20000)}),
                R"(CORBA::SystemException: MARSHAL \(minor (0x54530104|MARSHAL_NestingTooDeep), )"
                R"(completed YES\))"));
    EXPECT_EQ(call(peer, "add", {Value::of(1), Value::of(1)}).dump(), "int(2)");
}

TEST_F(Values, NestingBeyondTheLimitInARequestIsAMarshalForTheClient)
{
    host().defineClass("Sink", {{"take", [](Value &, std::vector<Value> &, Value &result) {
                                     result = Value::of(7);
                                 }}});
    Value sink = request().create("TessarinObject",
                                  {Value::object("Sink"), Value::of("IDL:Hostile/Sink:1.0")});
    ASSERT_EQ(warnings(), std::vector<std::string>{});
    Value peer = proxy(world().peer.ior());
    // The peer calls the served object while this thread waits for its reply.
    EXPECT_EQ(call(peer, "sendDeep", {sink, Value::of(10)}).dump(), "string(\"depth 7\")");
    EXPECT_EQ(call(peer, "sendDeep", {sink, Value::of(20000)}).dump(), "string(\"MARSHAL\")");
    EXPECT_EQ(call(peer, "sendDeep", {sink, Value::of(3)}).dump(), "string(\"depth 7\")");
}

TEST_F(Values, BrokenRepliesAreOneMarshalWarningAndNoValue)
{
    const struct {
        const char *operation;
        const char *minor;
    } rows[] = {
        {"withNul", "MARSHAL_StringNotEndWithNull"},
        // Two good elements before the broken one: none of them is kept.
        {"coloursOutOfRange", "MARSHAL_InvalidEnumValue"},
    };
    Value peer = proxy(world().peer.nulIor());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(failing(peer, row.operation),
                  std::string("CORBA::SystemException: MARSHAL (minor ") + row.minor +
                      ", completed YES)");
    }
}

TEST_F(Values, LongAdditionWrapsAround)
{
    Value peer = proxy(world().peer.ior());
    EXPECT_EQ(call(peer, "add", {Value::of(2147483647L), Value::of(1)}).dump(), "int(-2147483648)");
}

using Timeouts = HostileTest;

const char *const kTimeout =
    "CORBA::SystemException: TIMEOUT (minor TIMEOUT_CallTimedOutOnClient, completed MAYBE)";

TEST_F(Timeouts, SilentPeerIsOneWarningAndTheScriptGoesOn)
{
    // The peer's references name the port that accepts and never answers.
    Peer quiet("", "giop:tcp:127.0.0.1:" + std::to_string(world().silent.port()));
    Value object = proxy(quiet.ior());
    const auto start = Clock::now();
    EXPECT_EQ(failing(object, "add", {Value::of(1), Value::of(2)}), kTimeout);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs * 9 / 10));
    EXPECT_LT(waited, std::chrono::milliseconds(kTimeoutMs * 10));

    Value peer = proxy(world().peer.ior());
    EXPECT_EQ(call(peer, "add", {Value::of(2), Value::of(3)}).dump(), "int(5)");
}

TEST_F(Timeouts, BrokenRepliesEndInOneWarning)
{
    const struct {
        const char *what;
        ScriptedPort::Reply reply;
    } rows[] = {
        // Request id, NO_EXCEPTION, no service context: then nothing of the
        // 100 bytes promised.
        {"a reply that promises bytes it never sends",
         [](const std::string &id) {
             return ScriptedPort::message(
                 1, id + ScriptedPort::littleEndian(0) + ScriptedPort::littleEndian(0), 100);
         }},
        {"a whole reply for another request id",
         [](const std::string &id) {
             std::string other = id;
             other[0] = static_cast<char>(other[0] + 1);
             return ScriptedPort::message(
                 1, other + ScriptedPort::littleEndian(0) + ScriptedPort::littleEndian(0) +
                        ScriptedPort::littleEndian(0) + ScriptedPort::littleEndian(5));
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedPort scripted(row.reply);
        Peer published("", "giop:tcp:127.0.0.1:" + std::to_string(scripted.port()));
        Value object = proxy(published.ior());
        EXPECT_EQ(failing(object, "add", {Value::of(1), Value::of(2)}), kTimeout);
    }
}

TEST_F(Timeouts, SlowReplyUnderTheTimeoutArrivesAndALateOneIsAWarning)
{
    Value peer = proxy(world().peer.ior());
    EXPECT_EQ(call(peer, "pause", {Value::of(kTimeoutMs / 4)}).dump(),
              "int(" + std::to_string(kTimeoutMs / 4) + ")");
    EXPECT_EQ(failing(peer, "pause", {Value::of(kTimeoutMs * 2)}), kTimeout);
    // The same object answers the next call.
    EXPECT_EQ(call(peer, "add", {Value::of(1), Value::of(1)}).dump(), "int(2)");
}

TEST_F(Timeouts, ForwardsToItselfEndInOneWarning)
{
    Peer looping;
    Value peer = proxy(looping.ior());
    EXPECT_EQ(failing(peer, "loop"),
              "CORBA::SystemException: TRANSIENT (minor TRANSIENT_NoUsableProfile, completed NO)");
    Value count = call(peer, "requests");
    EXPECT_LE(count.asLong(), tessarin::orb::kMaxLocationForwards + 1) << count.dump();
    EXPECT_GE(count.asLong(), 1);
}

// A peer that answers every LocateRequest and every Request with a forward
// to itself.
struct Forwarding {
    Forwarding()
        : scripted(
              [this](const std::string &id) {
                  const uint32_t kLocationForward = 3;
                  return ScriptedPort::message(1, id +
                                                      ScriptedPort::littleEndian(kLocationForward) +
                                                      ScriptedPort::littleEndian(0) + self());
              },
              [this](const std::string &id) {
                  const uint32_t kObjectForward = 2;
                  return ScriptedPort::message(4, id + ScriptedPort::littleEndian(kObjectForward) +
                                                      self());
              }),
          published("", "giop:tcp:127.0.0.1:" + std::to_string(scripted.port()))
    {
    }
    std::string self() const { return ScriptedPort::reference(published.ior()); }
    ScriptedPort scripted;
    Peer published;
};

TEST_F(Timeouts, LocateForwardsToItselfEndInOneWarning)
{
    Forwarding forwarding;
    ScriptedPort &scripted = forwarding.scripted;
    Value object = proxy(forwarding.published.ior());
    const auto start = Clock::now();
    EXPECT_EQ(failing(object, "add", {Value::of(1), Value::of(2)}),
              "CORBA::SystemException: TRANSIENT (minor TRANSIENT_NoUsableProfile, completed NO)");
    // Ended by the bound, not by the call timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs / 2));
    EXPECT_LE(scripted.locateRequests() + scripted.requests(),
              tessarin::orb::kMaxLocationForwards + 1);

    Value peer = proxy(world().peer.ior());
    EXPECT_EQ(call(peer, "add", {Value::of(2), Value::of(3)}).dump(), "int(5)");
}

// The process's address space bounded to what it uses now and `extra`
// bytes more, while it lives; nothing where a sanitizer's shadow memory
// takes the room.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t extra)
    {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        getrlimit(RLIMIT_AS, &saved_);
        rlimit bounded = saved_;
        bounded.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
        set_ = setrlimit(RLIMIT_AS, &bounded) == 0;
#else
        (void)extra;
#endif
    }
    ~AddressSpaceLimit()
    {
        if (set_)
            setrlimit(RLIMIT_AS, &saved_);
    }
    bool set() const
    {
        return set_;
    }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

private:
    rlimit saved_{};
    bool set_ = false;
};

TEST_F(Refused, ForwardToAReferenceClaimingAHugeCodeSetList)
{
    // The reference of CodeSetListLongerThanItsBytes, claiming 2^30 code
    // sets: omniORB reserves the claimed 4 GB before it finds the bytes
    // missing, which throws std::bad_alloc out of invoke() where memory is
    // bounded (4.2.5 too); one warning either way, and the module goes on.
    const std::string huge = "IOR:010000002100000049444c3a6f6d672e6f72672f434f5242412f5265706f7369"
                             "746f72793a312e3000000000010000000000000068000000010102000a0000003132"
                             "372e302e302e310041c518000000ff646566696e6974696f6e7300237265706f7369"
                             "746f72790200000000000000080000000100001000545441010000001c0000000100"
                             "0000010001000100000001009020000000000000004000010100";
    ScriptedPort scripted([&](const std::string &id) {
        const uint32_t kLocationForward = 3;
        return ScriptedPort::message(1, id + ScriptedPort::littleEndian(kLocationForward) +
                                            ScriptedPort::littleEndian(0) +
                                            ScriptedPort::reference(huge));
    });
    Peer published("", "giop:tcp:127.0.0.1:" + std::to_string(scripted.port()));
    Value object = proxy(published.ior());
    {
        AddressSpaceLimit limit(rlim_t{1} << 30);
        const std::string warning = failing(object, "add", {Value::of(1), Value::of(2)});
        // The private omniORB checks the claim against the bytes before
        // it allocates: MARSHAL.
        if (limit.set()) {
            EXPECT_TRUE(matches(warning,
                                R"(Exception: "std::bad_alloc"|CORBA::SystemException: )"
                                R"(MARSHAL \(minor MARSHAL_SequenceIsTooLong, completed NO\))"))
                << warning;
        }
    }
    Value peer = proxy(world().peer.ior());
    EXPECT_EQ(call(peer, "add", {Value::of(2), Value::of(3)}).dump(), "int(5)");
}

int countEntries(const char *dir)
{
    int n = 0;
    if (DIR *d = opendir(dir)) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n - 2;
}

TEST_F(Timeouts, ManyConnectionsShareABoundedPoolOfThreads)
{
    host().defineClass("Sink", {{"take", [](Value &, std::vector<Value> &, Value &result) {
                                     result = Value::of(7);
                                 }}});
    Value sink = request().create("TessarinObject",
                                  {Value::object("Sink"), Value::of("IDL:Hostile/Sink:1.0")});
    ASSERT_EQ(warnings(), std::vector<std::string>{});
    const int threadsBefore = countEntries("/proc/self/task");
    const int filesBefore = countEntries("/proc/self/fd");
    constexpr int kConnections = 1000;
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(ServingWorld::port));
    for (int i = 0; i < kConnections; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        sockets.push_back(fd);
    }
    // Each connection is one descriptor here and one for the ORB once it
    // has accepted it.
    for (int i = 0; i < 500 && countEntries("/proc/self/fd") < filesBefore + 2 * kConnections; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(countEntries("/proc/self/fd"), filesBefore + 2 * kConnections);
    const int threads = countEntries("/proc/self/task");
    EXPECT_LT(threads - threadsBefore, 80) << threads << " threads";

    Value peer = proxy(world().peer.ior());
    EXPECT_EQ(call(peer, "sendDeep", {sink, Value::of(2)}).dump(), "string(\"depth 7\")");
    const int filesLeft = countEntries("/proc/self/fd") - 2 * kConnections;
    for (int fd : sockets)
        close(fd);
    // The ORB is never shut down: had its workers still been closing these
    // connections (or accepting the last ones) when the process exits, they
    // would read omniORB's transport rules and locks as the exit handlers
    // destroy them.
    for (int i = 0; i < 500 && countEntries("/proc/self/fd") > filesLeft; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(countEntries("/proc/self/fd"), filesLeft);
}

} // namespace
} // namespace hostiletest
