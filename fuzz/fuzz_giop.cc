// GIOP requests to a served object: a script object served by tessarin_run
// on a thread of this process, as Demo::Calculator, gets GIOP 1.2 Requests
// over loopback whose operation the first byte picks and whose arguments
// are the rest of the input. Whatever the data, the serving side must
// neither crash nor report to a sanitizer; replies are read and dropped.
//
// Built as fuzz_contexts (TESSARIN_FUZZ_CONTEXTS), the rest of the input is
// the request's service context list instead, followed by arguments of
// zeros, and the served methods read contexts with tessarin_request_context.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_world.h"
#include "process.h"

namespace {

using tessarin::host::Request;
using tessarin::host::Value;

// A little-endian CDR encoder with alignment relative to the message body.
struct Cdr {
    std::vector<std::uint8_t> bytes;
    std::size_t base = 0; // where alignment counts from
    void align(std::size_t n)
    {
        while ((bytes.size() - base) % n)
            bytes.push_back(0);
    }
    void octet(std::uint8_t v) { bytes.push_back(v); }
    void ulong(std::uint32_t v)
    {
        align(4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void ushort(std::uint16_t v)
    {
        align(2);
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void string(const std::string &s)
    {
        ulong(static_cast<std::uint32_t>(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
};

// Reads a CDR encapsulation (byte order first).
struct Reader {
    const std::vector<std::uint8_t> &b;
    std::size_t pos = 0, base = 0;
    bool little = true;
    void align(std::size_t n)
    {
        while ((pos - base) % n)
            ++pos;
    }
    std::uint32_t ulong()
    {
        align(4);
        if (pos + 4 > b.size())
            throw std::runtime_error("short IOR");
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(b[pos + i]) << (little ? 8 * i : 8 * (3 - i));
        pos += 4;
        return v;
    }
    std::vector<std::uint8_t> octets()
    {
        std::uint32_t n = ulong();
        if (pos + n > b.size())
            throw std::runtime_error("short IOR");
        std::vector<std::uint8_t> v(b.begin() + pos, b.begin() + pos + n);
        pos += n;
        return v;
    }
};

// The object key of the first IIOP profile of a stringified IOR.
std::vector<std::uint8_t> objectKey(const std::string &ior)
{
    std::vector<std::uint8_t> raw;
    for (std::size_t i = 4; i + 1 < ior.size(); i += 2)
        raw.push_back(static_cast<std::uint8_t>(std::stoi(ior.substr(i, 2), nullptr, 16)));
    Reader r{raw};
    r.little = raw.at(0) & 1;
    r.pos = 1;
    r.octets(); // type id
    std::uint32_t profiles = r.ulong();
    for (std::uint32_t i = 0; i < profiles; ++i) {
        std::uint32_t tag = r.ulong();
        std::vector<std::uint8_t> body = r.octets();
        if (tag != 0)
            continue;
        Reader p{body};
        p.little = body.at(0) & 1;
        p.pos = 3;  // byte order, version major and minor
        p.octets(); // host
        p.align(2);
        p.pos += 2; // port
        return p.octets();
    }
    throw std::runtime_error("no IIOP profile");
}

struct Served {
    int port = 0;
    std::vector<std::uint8_t> key;
};

// The serving thread's request, for the methods to call the module.
Request *serving = nullptr;

// What a served method reads of its request's contexts.
void readContexts()
{
#ifdef TESSARIN_FUZZ_CONTEXTS
    for (long id : {0L, 1L, 0x54530001L, 0xffffffffL})
        serving->call("tessarin_request_context", {Value::of(id)});
#endif
}

Served &served()
{
    static Served s = [] {
        Served made;
        made.port = tessarin::test::freePort();
        auto &h = tessarin::fuzz::host(
            TESSARIN_FUZZ_GIOP_IDL,
            {{"tessarin.ORBIIOPAddr", "inet:127.0.0.1:" + std::to_string(made.port)}});
        h.defineClass("Calc", {{"add",
                                [](Value &, std::vector<Value> &, Value &r) {
                                    readContexts();
                                    r = Value::of(5);
                                }},
                               {"sum",
                                [](Value &, std::vector<Value> &, Value &r) {
                                    readContexts();
                                    r = Value::of(1);
                                }},
                               {"divide", [](Value &, std::vector<Value> &, Value &r) {
                                    r = Value::of(0.5);
                                }}});
        std::mutex m;
        std::condition_variable ready;
        std::string ior;
        std::thread([&h, &m, &ready, &ior] {
            Request request(h);
            serving = &request;
            Value object = request.create("Calc");
            Value servant =
                request.create("TessarinObject", {object, Value::of("IDL:Demo/Calculator:1.0")});
            Value text = request.call("tessarin_object_to_string", {servant});
            {
                std::lock_guard<std::mutex> g(m);
                ior = text.type() == tessarin::host::Type::String ? text.asString() : "?";
            }
            ready.notify_all();
            request.call("tessarin_run"); // serves until the process ends
        }).detach();
        std::unique_lock<std::mutex> g(m);
        ready.wait(g, [&] { return !ior.empty(); });
        if (ior.rfind("IOR:", 0) != 0) {
            std::fprintf(stderr, "fuzz_giop: the object was not served\n");
            std::abort();
        }
        made.key = objectKey(ior);
        return made;
    }();
    return s;
}

int connection = -1;

bool connectToServed()
{
    connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(served().port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(connection, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return true;
    close(connection);
    connection = -1;
    return false;
}

// Reads one reply (or gives up after a while, or when the peer closes).
void dropReply()
{
    std::uint8_t buffer[4096];
    std::size_t wanted = 12, got = 0;
    bool header = true;
    while (got < wanted) {
        pollfd p{connection, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        ssize_t n = read(connection, buffer, std::min(sizeof buffer, wanted - got));
        if (n <= 0) {
            close(connection);
            connection = -1;
            return;
        }
        if (header && got == 0 && n >= 12) {
            std::uint32_t size;
            std::memcpy(&size, buffer + 8, 4);
            if (!(buffer[6] & 1))
                size = ntohl(size);
            wanted = 12 + size;
            header = false;
        }
        got += static_cast<std::size_t>(n);
    }
}

// With their lengths: "add\0x" goes out whole, its NUL inside.
const std::string kOperations[] = {"add",        "sum",
                                   "divide",     "_get_calls",
                                   "_is_a",      "_non_existent",
                                   "absent",     "_set_calls",
                                   "_interface", std::string("add\0x", 5),
                                   "ADD",        "Demo::Calculator::add"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return -1;
    Served &s = served();
    Cdr m;
    m.bytes = {'G', 'I', 'O', 'P', 1, 2, 1 /* little endian */, 0 /* Request */, 0, 0, 0, 0};
    m.base = 12;
    static std::uint32_t requestId = 0;
    m.ulong(++requestId);
    m.octet(3); // a response is expected
    m.octet(0);
    m.octet(0);
    m.octet(0);
    m.ushort(0); // KeyAddr
    m.ulong(static_cast<std::uint32_t>(s.key.size()));
    m.bytes.insert(m.bytes.end(), s.key.begin(), s.key.end());
    m.string(kOperations[data[0] % (sizeof kOperations / sizeof *kOperations)]);
#ifdef TESSARIN_FUZZ_CONTEXTS
    m.align(4);
    m.bytes.insert(m.bytes.end(), data + 1, data + size);
    m.bytes.insert(m.bytes.end(), 16, 0);
#else
    m.ulong(0); // no service contexts
    m.align(8);
    m.bytes.insert(m.bytes.end(), data + 1, data + size);
#endif
    std::uint32_t length = static_cast<std::uint32_t>(m.bytes.size() - 12);
    std::memcpy(&m.bytes[8], &length, 4);

    if (connection < 0 && !connectToServed())
        return 0;
    if (send(connection, m.bytes.data(), m.bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(m.bytes.size())) {
        close(connection);
        connection = -1;
        return 0;
    }
    dropReply();
    return 0;
}
