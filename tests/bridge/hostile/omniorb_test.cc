// Bytes that reach faults inside omniORB's own unmarshalling (mended by the
// patches of omniorb/) before the module sees a value: anys in replies from
// a scripted server, and raw requests to a served object. Each ends in one
// warning or an exception for the client, within the call's deadline, and
// the process goes on.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <regex>

#include "fixture.h"

namespace hostiletest {

// Anys convert with extended types only.
struct ServingWorld : World {
    ServingWorld()
        : World({{"tessarin.ORBIIOPAddr", "inet:127.0.0.1:" + std::to_string(port)},
                 {"tessarin.ExtendedTypes", "1"},
                 {"tessarin.ReceiveTimeout", std::to_string(kReceiveTimeoutMs)}})
    {
    }
    static inline int port = tessarin::test::freePort();
    static constexpr long kReceiveTimeoutMs = 1000;
};

World &world()
{
    return tessarin::test::sharedWorld<ServingWorld>();
}

namespace {

using Clock = std::chrono::steady_clock;

// Little-endian CDR whose alignment counts from `start` (12 for a message
// body: its header comes first).
struct Cdr {
    explicit Cdr(std::size_t start = 12) : start(start) {}
    std::size_t start;
    std::string bytes;
    std::size_t at() const { return start + bytes.size(); }
    Cdr &align(std::size_t n)
    {
        while (at() % n)
            bytes += '\0';
        return *this;
    }
    Cdr &octet(uint8_t v)
    {
        bytes += static_cast<char>(v);
        return *this;
    }
    Cdr &ushort(uint16_t v)
    {
        align(2);
        return octet(v & 0xff).octet(v >> 8);
    }
    Cdr &ulong(uint32_t v)
    {
        align(4);
        bytes += ScriptedPort::littleEndian(v);
        return *this;
    }
    // A string with its terminating NUL counted in its length.
    Cdr &string(const std::string &s)
    {
        ulong(static_cast<uint32_t>(s.size() + 1));
        bytes += s;
        return octet(0);
    }
    Cdr &raw(const std::string &s)
    {
        bytes += s;
        return *this;
    }
};

constexpr uint32_t tk_long = 3, tk_any = 11, tk_string = 18, tk_value = 29;

// An any nested `depth` deep around the long 7.
std::string nestedAny(Cdr cdr, int depth)
{
    for (int i = 0; i < depth; ++i)
        cdr.ulong(tk_any);
    cdr.ulong(tk_long).ulong(7);
    return cdr.bytes;
}

// A string whose length claims 0xffffffff bytes, then 301 of them.
std::string hugeString(Cdr cdr)
{
    cdr.ulong(tk_string).ulong(0).ulong(0xffffffffu).raw(std::string(301, 'x'));
    return cdr.bytes;
}

// A value type whose concrete base is itself (an indirection back to its
// own TypeCode), then a value of it with no state.
std::string selfBasedValue(Cdr cdr)
{
    cdr.align(4);
    const std::size_t kind = cdr.at();
    cdr.ulong(tk_value);
    Cdr body(cdr.at() + 4);
    body.octet(1).string("IDL:Hostile/V:1.0").string("V").ushort(0);
    body.ulong(0xffffffffu);
    body.ulong(static_cast<uint32_t>(static_cast<int32_t>(kind) - static_cast<int32_t>(body.at())));
    body.ulong(0);
    cdr.ulong(static_cast<uint32_t>(body.bytes.size())).raw(body.bytes);
    cdr.ulong(0x7fffff00u);
    return cdr.bytes;
}

// A value type of no members (concrete base tk_null) as an any's TypeCode,
// then a value header of `tag` and what `header` adds.
std::string memberlessValue(Cdr cdr, uint32_t tag, const std::function<void(Cdr &)> &header)
{
    cdr.ulong(tk_value);
    Cdr body(cdr.at() + 4);
    body.octet(1).string("IDL:Hostile/V:1.0").string("V").ushort(0).ulong(0).ulong(0);
    cdr.ulong(static_cast<uint32_t>(body.bytes.size())).raw(body.bytes);
    cdr.ulong(tag);
    header(cdr);
    return cdr.bytes;
}

// A list of repository ids with none in it.
std::string emptyIdList(Cdr cdr)
{
    return memberlessValue(cdr, 0x7fffff06u, [](Cdr &c) { c.ulong(0); });
}

// A repository id of 0 bytes, or whose last byte is not its NUL.
std::string emptyId(Cdr cdr)
{
    return memberlessValue(cdr, 0x7fffff02u, [](Cdr &c) { c.ulong(0); });
}
std::string idWithoutNul(Cdr cdr)
{
    return memberlessValue(cdr, 0x7fffff02u, [](Cdr &c) { c.ulong(5).raw("IDL:V"); });
}

// A struct TypeCode whose encapsulation claims 0xfffffff0 bytes.
std::string encapsulationClaim(Cdr cdr)
{
    return cdr.ulong(15).ulong(0xfffffff0u).raw(std::string(16, '\1')).bytes;
}

// A sequence<octet> claiming 0x7ffffff0 octets, then 16 of them.
std::string octetsClaim(Cdr cdr)
{
    cdr.ulong(19);
    Cdr body(cdr.at() + 4);
    body.octet(1).ulong(10).ulong(0);
    cdr.ulong(static_cast<uint32_t>(body.bytes.size())).raw(body.bytes);
    return cdr.ulong(0x7ffffff0u).raw(std::string(16, 'x')).bytes;
}

const char *const kMarshal =
    R"(CORBA::SystemException: MARSHAL \(minor MARSHAL_\w+, completed (YES|NO)\))";

struct Row {
    const char *what;
    std::function<std::string(Cdr)> any; // what it gives adds the any
    const char *warning;                 // nullptr: a result, no warning
};

const Row kReplies[] = {
    {"a string claiming 0xffffffff bytes", hugeString, kMarshal},
    {"an any nested 24 deep (2^24 copies before)", [](Cdr c) { return nestedAny(c, 24); }, nullptr},
    {"an any nested 50 000 deep", [](Cdr c) { return nestedAny(c, 50000); }, kMarshal},
    {"a value type whose base is itself", selfBasedValue, kMarshal},
    {"a value whose repository id list is empty", emptyIdList, kMarshal},
    {"a value whose repository id is empty", emptyId, kMarshal},
    {"a value whose repository id lacks its NUL", idWithoutNul, kMarshal},
    {"a TypeCode claiming a 4 GB encapsulation", encapsulationClaim, kMarshal},
    {"an octet sequence claiming 2 GB", octetsClaim, kMarshal},
};

using InOmniOrb = HostileTest;

TEST_F(InOmniOrb, HostileAnysInRepliesEndInOneWarning)
{
    Value peer = proxy(world().peer.ior());
    EXPECT_EQ(call(peer, "anyValue").dump(), "int(7)");
    for (const Row &row : kReplies) {
        SCOPED_TRACE(row.what);
        ScriptedPort scripted([&](const std::string &id) {
            Cdr body;
            body.raw(id).ulong(0).ulong(0); // NO_EXCEPTION, no service context
            body.bytes = row.any(body);
            return ScriptedPort::message(1, body.bytes);
        });
        Peer published("", "giop:tcp:127.0.0.1:" + std::to_string(scripted.port()));
        Value object = proxy(published.ior());
        const auto start = Clock::now();
        if (row.warning) {
            const std::string got = failing(object, "anyValue");
            EXPECT_TRUE(std::regex_match(got, std::regex(row.warning))) << got;
        } else {
            call(object, "anyValue");
        }
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs));
        EXPECT_EQ(call(peer, "add", {Value::of(1), Value::of(1)}).dump(), "int(2)");
    }
}

// The object key of the first IIOP profile of a little-endian `ior`.
std::string objectKey(const std::string &ior)
{
    const std::string reference = ScriptedPort::reference(ior);
    std::size_t at = 0; // from the encapsulation's offset 4
    auto ulong = [&] {
        at = (at + 3) & ~std::size_t{3};
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(reference.at(at + i))) << (8 * i);
        at += 4;
        return v;
    };
    at += ulong(); // type id
    if (ulong() < 1 || ulong() != 0)
        throw std::runtime_error("no IIOP profile first: " + ior);
    ulong(); // profile length
    // The profile is an encapsulation of its own, at a multiple of 4.
    std::size_t base = at;
    at += 3; // byte order, version
    auto profileUlong = [&] {
        at = base + ((at - base + 3) & ~std::size_t{3});
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(reference.at(at + i))) << (8 * i);
        at += 4;
        return v;
    };
    at += profileUlong();                                // host
    at = base + ((at - base + 1) & ~std::size_t{1}) + 2; // port
    const uint32_t keyLength = profileUlong();
    return reference.substr(at, keyLength);
}

// A new connection to the served objects' port that has sent `bytes`.
int connectAndSend(const std::string &bytes)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(ServingWorld::port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    return fd;
}

// Sends one GIOP 1.2 Request for `operation` with `arguments` to the served
// object of `key` on a new connection; the repository id of the system
// exception replied, "" for a normal reply, "closed" when the connection
// closed first (after a MessageError or none).
std::string served(const std::string &key, const std::string &operation,
                   const std::function<std::string(Cdr)> &arguments)
{
    Cdr body;
    body.ulong(1).octet(3).octet(0).octet(0).octet(0); // id, response expected
    body.ushort(0).ulong(static_cast<uint32_t>(key.size())).raw(key);
    body.ulong(static_cast<uint32_t>(operation.size() + 1)).raw(operation).octet(0);
    body.ulong(0).align(8); // no service context
    body.bytes = arguments(body);
    const std::string request = ScriptedPort::message(0, body.bytes);

    const int fd = connectAndSend(request);
    std::string reply;
    char buffer[4096];
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs * 2);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(n));
        if (reply.size() >= 12 &&
            reply.size() >= 12 + static_cast<std::size_t>(static_cast<uint8_t>(reply[8])) +
                                (static_cast<std::size_t>(static_cast<uint8_t>(reply[9])) << 8))
            break;
    }
    close(fd);
    if (reply.size() < 20 || reply[7] != 1)
        return "closed";
    if (reply[16] == 0)
        return "";
    std::smatch found;
    return std::regex_search(reply, found, std::regex("IDL:omg.org/CORBA/(\\w+):1.0"))
               ? found[1].str()
               : "?";
}

TEST_F(InOmniOrb, HostileRequestsToAServedObjectAreSystemExceptions)
{
    host().defineClass(
        "Sink",
        {{"takeAny", [](Value &, std::vector<Value> &, Value &result) { result = Value::of(1); }},
         {"take", [](Value &, std::vector<Value> &, Value &result) { result = Value::of(1); }}});
    Value sink = request().create("TessarinObject",
                                  {Value::object("Sink"), Value::of("IDL:Hostile/Sink:1.0")});
    Value ior = request().call("tessarin_object_to_string", {sink});
    ASSERT_EQ(warnings(), std::vector<std::string>{});
    const std::string key = objectKey(ior.asString());
    auto emptyNode = [](Cdr c) { return c.ulong(0).bytes; };
    const struct {
        const char *what;
        std::string operation;
        std::function<std::string(Cdr)> arguments;
        const char *exception;
    } rows[] = {
        {"a well-formed request", "take", emptyNode, ""},
        {"an operation name with a NUL inside", std::string("take\0x", 6), emptyNode,
         "BAD_OPERATION"},
        {"a built-in name with a NUL inside", std::string("_non_existent\0x", 15), emptyNode,
         "BAD_OPERATION"},
        {"a string claiming 0xffffffff bytes in an any", "takeAny", hugeString, "MARSHAL"},
        {"an any nested 24 deep", "takeAny", [](Cdr c) { return nestedAny(c, 24); }, ""},
        {"an any nested 50 000 deep", "takeAny", [](Cdr c) { return nestedAny(c, 50000); },
         "MARSHAL"},
        {"a value type whose base is itself", "takeAny", selfBasedValue, "MARSHAL"},
        {"a value whose repository id list is empty", "takeAny", emptyIdList, "MARSHAL"},
        {"a value whose repository id is empty", "takeAny", emptyId, "MARSHAL"},
        {"a value whose repository id lacks its NUL", "takeAny", idWithoutNul, "MARSHAL"},
        {"a TypeCode claiming a 4 GB encapsulation", "takeAny", encapsulationClaim, "MARSHAL"},
        {"an octet sequence claiming 2 GB", "takeAny", octetsClaim, "MARSHAL"},
    };
    // Requests are served while the script waits in a call.
    Value peer = proxy(world().peer.ior());
    auto whileWaiting = [&](const std::function<std::string()> &send) {
        std::future<std::string> got = std::async(std::launch::async, send);
        for (int i = 0; i < 8 && got.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
             ++i)
            call(peer, "pause", {Value::of(kTimeoutMs / 4)});
        return got.get();
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(whileWaiting([&] { return served(key, row.operation, row.arguments); }),
                  row.exception);
    }
}

// Clients that send the 12 bytes of a request's header and nothing more:
// more of them than the served objects have threads (a thread for each of
// the first 32 connections, a pool of 32 for the rest).
TEST_F(InOmniOrb, HalfSentRequestsHoldNoServerThread)
{
    host().defineClass("Patient", {{"take", [](Value &, std::vector<Value> &, Value &result) {
                                        result = Value::of(1);
                                    }}});
    Value patient = request().create("TessarinObject",
                                     {Value::object("Patient"), Value::of("IDL:Hostile/Sink:1.0")});
    const std::string key =
        objectKey(request().call("tessarin_object_to_string", {patient}).asString());
    Value peer = proxy(world().peer.ior());
    const std::string header = ScriptedPort::message(0, std::string(64, '\0')).substr(0, 12);
    std::vector<int> stalled;
    for (int i = 0; i < 64; ++i)
        stalled.push_back(connectAndSend(header));
    const auto start = Clock::now();
    std::future<std::string> got = std::async(std::launch::async, [&] {
        return served(key, "take", [](Cdr c) { return c.ulong(0).bytes; });
    });
    for (int i = 0; i < 12 && got.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
         ++i)
        call(peer, "pause", {Value::of(kTimeoutMs / 4)});
    EXPECT_EQ(got.get(), "");
    EXPECT_LT(Clock::now() - start,
              std::chrono::milliseconds(ServingWorld::kReceiveTimeoutMs + kTimeoutMs));
    // The server has closed every stalled connection (what it says first,
    // if anything, is read and left).
    const auto closedBy = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (int fd : stalled) {
        bool closed = false;
        char buffer[64];
        while (!closed && Clock::now() < closedBy) {
            pollfd p{fd, POLLIN, 0};
            closed = poll(&p, 1, 100) == 1 && recv(fd, buffer, sizeof buffer, 0) <= 0;
        }
        EXPECT_TRUE(closed);
        close(fd);
    }
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

} // namespace
} // namespace hostiletest
