/*
 * Encodes GIOP 1.2 messages in CDR and exchanges them over loopback, either as the client of a
 * served object or as the server that a client calls. A request is built in order: request(), the
 * service contexts, the arguments, then finish(), which fills in the size. serve() starts the
 * serving thread and takes the object key from its IOR, and Connection sends to that port.
 * FakeServer works the other way round: its ior() leads a client to it, and it answers requests
 * with the body last given to setReply().
 */
#include "giop_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tessarin::fuzz {

using tessarin::host::Request;
using tessarin::host::Value;

// Pads with zeros to a multiple of `n`, counted from base: with base 0 and `n` 4, 13 bytes grow to
// 16. `n` must not be zero.
void Cdr::align(std::size_t n)
{
    while ((bytes.size() - base) % n)
        bytes.push_back(0);
}

void Cdr::ushort(std::uint16_t v)
{
    align(2);
    for (int i = 0; i < 2; ++i)
        bytes.push_back(static_cast<std::uint8_t>(v >> (little ? 8 * i : 8 * (1 - i))));
}

// Lowest byte first when little: 0x01020304 goes out as 04 03 02 01, otherwise as 01 02 03 04.
void Cdr::ulong(std::uint32_t v)
{
    align(4);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(v >> (little ? 8 * i : 8 * (3 - i))));
}

// The length counts the closing NUL, and a NUL inside is kept: "add" goes out with length 4, the
// five bytes of "add\0x" with length 6.
void Cdr::string(const std::string &s)
{
    ulong(static_cast<std::uint32_t>(s.size() + 1));
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
}

void Cdr::octets(const std::vector<std::uint8_t> &v)
{
    ulong(static_cast<std::uint32_t>(v.size()));
    bytes.insert(bytes.end(), v.begin(), v.end());
}

Cdr message(std::uint8_t type, bool little)
{
    Cdr m;
    m.little = little;
    // Bytes 8 to 11, the size, stay zero until finish().
    m.bytes = {'G',  'I', 'O', 'P', 1, 2, static_cast<std::uint8_t>(little ? 1 : 0),
               type, 0,   0,   0,   0};
    return m; // alignment counts from the header's start
}

// Must come last: the size is taken from the bytes present, less the 12 of the header. A
// little-endian message of 312 bytes gets 300, stored as 2c 01 00 00.
void finish(Cdr &m)
{
    std::uint32_t size = static_cast<std::uint32_t>(m.bytes.size() - 12);
    for (int i = 0; i < 4; ++i)
        m.bytes[8 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(size >> (m.little ? 8 * i : 8 * (3 - i)));
}

Cdr request(std::uint32_t id, const std::vector<std::uint8_t> &key, const std::string &operation,
            bool little)
{
    Cdr m = message(0, little);
    m.ulong(id);
    m.octet(3); // a response is expected
    m.octet(0);
    m.octet(0);
    m.octet(0);
    m.ushort(0); // KeyAddr
    m.octets(key);
    m.string(operation);
    // The service context list begins with a 4-byte count, so its place is aligned here for
    // callers that append raw bytes.
    m.align(4);
    return m;
}

void noContexts(Cdr &m)
{
    m.ulong(0);
    // GIOP 1.2 starts the arguments on an 8-byte boundary, and callers append them raw, so the
    // padding has to be there first.
    m.align(8);
}

namespace {

// Reads a CDR encapsulation (byte order first).
struct Reader {
    const std::vector<std::uint8_t> &b;
    // Alignment counts from the encapsulation's first byte; octets() copies a nested one out, so
    // its own Reader starts again at 0.
    std::size_t pos = 0, base = 0;
    bool little = true;
    void align(std::size_t n)
    {
        // May step past the end; ulong() checks the bounds before it reads.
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
            v |= static_cast<std::uint32_t>(b[pos + static_cast<std::size_t>(i)])
                 << (little ? 8 * i : 8 * (3 - i));
        pos += 4;
        return v;
    }
    std::vector<std::uint8_t> octets()
    {
        std::uint32_t n = ulong();
        if (pos + n > b.size())
            throw std::runtime_error("short IOR");
        std::vector<std::uint8_t> v(b.begin() + static_cast<std::ptrdiff_t>(pos),
                                    b.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return v;
    }
};

// The object key of the first IIOP profile of a stringified IOR.
std::vector<std::uint8_t> objectKey(const std::string &ior)
{
    std::vector<std::uint8_t> raw;
    // Skips "IOR:", then takes two hex digits per byte; a lone last digit is ignored.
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
        // A CDR string is also a length followed by its bytes, so octets() steps over it.
        p.octets(); // host
        p.align(2);
        p.pos += 2; // port
        return p.octets();
    }
    throw std::runtime_error("no IIOP profile");
}

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Reads exactly `size` bytes; false at close or after `ms` of silence.
bool readFully(int fd, std::uint8_t *to, std::size_t size, int ms)
{
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        // The timeout starts anew for each chunk, so steady data may take longer than `ms` in all.
        // A poll error also ends the read.
        if (poll(&p, 1, ms) <= 0)
            return false;
        ssize_t n = read(fd, to + got, size - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFully(int fd, const std::vector<std::uint8_t> &m)
{
    // A partial send counts as failure. MSG_NOSIGNAL makes writing to a closed peer an error
    // instead of a SIGPIPE, which would end the process.
    return send(fd, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
}

std::uint32_t headerSize(const std::uint8_t *header)
{
    std::uint32_t size;
    std::memcpy(&size, header + 8, 4);
    // On a little-endian host the copied bytes already suit a little-endian message; ntohl swaps
    // those of a big-endian one.
    return (header[6] & 1) ? size : ntohl(size);
}

} // namespace

Served serve(tessarin::host::Host &h, int port, const std::string &className,
             const std::string &repositoryId, tessarin::host::Request **serving)
{
    std::mutex m;
    std::condition_variable ready;
    std::string ior;
    std::thread([&h, &m, &ready, &ior, className, repositoryId, serving] {
        Request request(h);
        // Set before the IOR is handed over, so the pointer is there when serve() returns.
        if (serving)
            *serving = &request;
        Value object = request.create(className);
        Value servant = request.create("TessarinObject", {object, Value::of(repositoryId)});
        Value text = request.call("tessarin_object_to_string", {servant});
        {
            std::lock_guard<std::mutex> g(m);
            // The "?" ends the wait below even without an IOR, and the prefix check then aborts.
            ior = text.type() == tessarin::host::Type::String ? text.asString() : "?";
        }
        ready.notify_all();
        request.call("tessarin_run"); // serves until the process ends
        // tessarin_run returns while the host shuts the module down at exit:
        // ending the request then would race the host's destruction.
        for (;;)
            pause();
    }).detach();
    std::unique_lock<std::mutex> g(m);
    ready.wait(g, [&] { return !ior.empty(); });
    if (ior.rfind("IOR:", 0) != 0) {
        std::fprintf(stderr, "fuzz: the object was not served (%s)\n", ior.c_str());
        std::abort();
    }
    return Served{port, objectKey(ior)};
}

Connection::~Connection()
{
    close();
}

bool Connection::open()
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port_);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return true;
    close();
    return false;
}

void Connection::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Keeps one connection across calls. A failure closes it and the next call opens another; the
// failed message is not sent again.
void Connection::exchange(const std::vector<std::uint8_t> &m)
{
    if (fd_ < 0 && !open())
        return;
    if (!writeFully(fd_, m)) {
        close();
        return;
    }
    std::uint8_t header[12];
    if (!readFully(fd_, header, sizeof header, 2000)) {
        close();
        return;
    }
    // The reply is read whole to bring the stream to the next header; after a short read that
    // position is lost, hence the close.
    std::vector<std::uint8_t> body(headerSize(header));
    if (!readFully(fd_, body.data(), body.size(), 2000))
        close();
}

FakeServer::FakeServer()
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system pick a free one, which getsockname reports.
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        std::perror("fuzz: fake server");
        std::abort();
    }
    port_ = ntohs(a.sin_port);
    // The threads use `this`, so the server must outlive them.
    std::thread([this] {
        for (;;) {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd >= 0)
                std::thread([this, fd] { serveConnection(fd); }).detach();
        }
    }).detach();
}

std::string FakeServer::ior(const std::string &typeId) const
{
    Cdr profile;
    // Must match the byte order in which a new Cdr writes.
    profile.octet(1); // little endian
    profile.octet(1);
    profile.octet(2);
    profile.string("127.0.0.1");
    profile.ushort(static_cast<std::uint16_t>(port_));
    profile.octets({'f', 'u', 'z', 'z'});
    profile.ulong(1); // components
    profile.ulong(1); // TAG_CODE_SETS
    Cdr sets;
    sets.octet(1);
    sets.ulong(0x05010001); // UTF-8
    sets.ulong(0);
    sets.ulong(0x00010109); // UTF-16
    sets.ulong(0);
    profile.octets(sets.bytes);

    Cdr ior;
    ior.octet(1);
    ior.string(typeId);
    ior.ulong(1);
    ior.ulong(0); // TAG_INTERNET_IOP
    ior.octets(profile.bytes);
    static const char digits[] = "0123456789abcdef";
    std::string text = "IOR:";
    for (std::uint8_t b : ior.bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

void FakeServer::setReply(std::vector<std::uint8_t> body, bool little)
{
    // Body and byte order change under one lock, so a reply never mixes an old one with a new one.
    std::lock_guard<std::mutex> g(mutex_);
    body_ = std::move(body);
    little_ = little;
}

void FakeServer::serveConnection(int fd)
{
    for (;;) {
        std::uint8_t header[12];
        if (!readFully(fd, header, sizeof header, 60000))
            break;
        std::vector<std::uint8_t> body(headerSize(header));
        // The request id is the first four bytes of the body in both message types answered below.
        if (!readFully(fd, body.data(), body.size(), 2000) || body.size() < 4)
            break;
        std::uint32_t id;
        std::memcpy(&id, body.data(), 4);
        if (!(header[6] & 1))
            id = ntohl(id);
        Cdr reply;
        if (header[7] == 0) {
            std::lock_guard<std::mutex> g(mutex_);
            reply = message(1, little_);
            reply.ulong(id);
            reply.ulong(0); // NO_EXCEPTION
            reply.ulong(0); // no service contexts
            // Header, id, status and context count make 12 + 4 + 4 + 4 = 24 bytes, so the result
            // already starts on an 8-byte boundary.
            reply.align(8);
            reply.raw(body_.data(), body_.size());
        } else if (header[7] == 3) {
            reply = message(4, true);
            reply.ulong(id);
            reply.ulong(1); // OBJECT_HERE
        } else {
            // Other messages have been read whole and get no answer.
            continue;
        }
        finish(reply);
        if (!writeFully(fd, reply.bytes))
            break;
    }
    ::close(fd);
}

} // namespace tessarin::fuzz
