/*
 * Builds the servers and the module host that the hostile tests run against, and the checked calls
 * the tests make through them. A World starts the repository, a silent port and a peer process
 * before the host, whose settings need their port numbers. ScriptedPort puts a thread on a silent
 * port's listening socket and answers raw GIOP messages there. That thread shares the list of open
 * connections and the stop flag with the destructor, which must wake it before joining it.
 */
#include "fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace hostiletest {

std::string idlPath()
{
    return std::string(TESSARIN_HOSTILE_IDL_DIR) + "/hostile.idl";
}

SilentPort::SilentPort()
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Another process can take the port between freePort() and bind(), so a failed bind tries a
    // new port, five times at most. port_ stays 0 until a bind succeeds.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = tessarin::test::freePort();
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            port_ = port;
    }
    if (port_ == 0 || listen(fd_, 64) != 0)
        throw std::runtime_error("no silent port");
}

SilentPort::~SilentPort()
{
    close(fd_);
}

// The thread uses the other members as soon as it starts, so thread_ has to remain the last member
// declared in the class.
ScriptedPort::ScriptedPort(Reply reply, Reply locateReply)
    : reply_(std::move(reply)), locateReply_(std::move(locateReply)), thread_([this] { serve(); })
{
}

ScriptedPort::~ScriptedPort()
{
    // The flag is set before the shutdown that wakes accept(), so the loop in serve() ends
    // whichever of the two it meets first.
    stopping_ = true;
    shutdown(silent_.fd(), SHUT_RDWR);
    {
        // A read waiting on a connection the client keeps open ends too.
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : open_)
            shutdown(fd, SHUT_RDWR);
    }
    thread_.join();
    // Descriptors are closed only after the join: closed earlier, a number could be reused while
    // the thread still reads from it. With the thread gone, open_ needs no lock.
    for (int fd : open_)
        close(fd);
}

// The lowest byte comes first: 300 gives 2c 01 00 00.
std::string ScriptedPort::littleEndian(uint32_t n)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    return bytes;
}

std::string ScriptedPort::reference(const std::string &ior)
{
    // After the encapsulation's byte order and padding, a reference holds
    // nothing aligned beyond 4 bytes.
    std::string encapsulation;
    // Skips the four characters of "IOR:" and turns each pair of hex digits into one byte. For
    // "IOR:0100000021000000..." the result, once the first four bytes are dropped, starts with 21
    // 00 00 00, the length 33 of the type id.
    for (std::size_t i = 4; i + 1 < ior.size(); i += 2)
        encapsulation += static_cast<char>(std::stoi(ior.substr(i, 2), nullptr, 16));
    if (encapsulation.size() < 8 || encapsulation[0] != 1)
        throw std::runtime_error("not a little-endian IOR: " + ior);
    return encapsulation.substr(4);
}

std::string ScriptedPort::message(char type, const std::string &body, long claimed)
{
    // A claim larger than the body leaves the client waiting for the rest: 12 bytes sent with a
    // claim of 100 leave 88 missing.
    const uint32_t size = static_cast<uint32_t>(claimed < 0 ? body.size() : claimed);
    return std::string("GIOP\x01\x02\x01", 7) + type + littleEndian(size) + body;
}

namespace {

// One read() may return only part of a message, so this loops until n bytes are there. It gives
// false on an error or when the connection ends first.
bool readAll(int fd, char *buffer, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = read(fd, buffer, n);
        if (got <= 0)
            return false;
        buffer += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

// Serves one connection at a time: the next accept comes only after the current one ends or breaks
// off. Leaving the inner loop does not close the descriptor, which stays in open_ for the
// destructor.
void ScriptedPort::serve()
{
    while (!stopping_) {
        const int fd = accept(silent_.fd(), nullptr, nullptr);
        if (fd < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_.push_back(fd);
        }
        char header[12];
        while (readAll(fd, header, sizeof header)) {
            // Bit 0 of the flags byte gives the sender's byte order, which decides how the size in
            // header bytes 8 to 11 is read.
            const bool little = header[6] & 1;
            const auto *b = reinterpret_cast<unsigned char *>(header + 8);
            const uint32_t size = little ? b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24
                                         : b[3] | b[2] << 8 | b[1] << 16 | uint32_t(b[0]) << 24;
            std::string body(size, '\0');
            if (!readAll(fd, body.data(), size) || size < 4)
                break;
            // GIOP 1.2 requests and locate requests begin with the id.
            const std::string id = body.substr(0, 4);
            // Stays empty for other message types, and then nothing is sent. The built-in locate
            // answer copies the request's flags byte and id unchanged, so its size and status must
            // be written in that same byte order.
            std::string out;
            if (header[7] == 3 && locateReply_) {
                ++locateRequests_;
                out = locateReply_(id);
            } else if (header[7] == 3) // LocateRequest: OBJECT_HERE
                out = std::string("GIOP\x01\x02", 6) + header[6] + '\x04' +
                      (little ? littleEndian(8) : std::string("\0\0\0\x08", 4)) + id +
                      (little ? littleEndian(1) : std::string("\0\0\0\x01", 4));
            else if (header[7] == 0) {
                // Counted before the reply is written, so a client that has its answer finds it in
                // the count.
                ++requests_;
                out = reply_(id);
            }
            if (!out.empty() && write(fd, out.data(), out.size()) < 0)
                break;
        }
    }
}

Peer::Peer(const std::string &endpoint, const std::string &publish)
{
    // Without an endpoint the port is left out, and omniORB picks a free one.
    std::vector<std::string> argv{TESSARIN_HOSTILE_PEER, dir_.path(), "-ORBendPoint",
                                  endpoint.empty() ? "giop:tcp:127.0.0.1:" : endpoint};
    // Changes only the address written into the references, not where the process listens. Tests
    // use it to send calls to a silent or scripted port.
    if (!publish.empty())
        argv.insert(argv.end(), {"-ORBendPointPublish", publish});
    process_ = tessarin::test::startServer(argv, dir_.file("peer.ior"));
    ior_ = tessarin::test::readIor(dir_.file("peer.ior"));
    nulIor_ = tessarin::test::readIor(dir_.file("nul.ior"));
}

Peer::~Peer() = default;

Settings limitedSettings(int repositoryPort)
{
    Settings settings = tessarin::test::repositorySettings(repositoryPort);
    settings.values["tessarin.CallTimeout"] = std::to_string(kTimeoutMs);
    settings.values["tessarin.ConnectTimeout"] = std::to_string(kTimeoutMs);
    return settings;
}

World::World(std::map<std::string, std::string> changes) : ird({idlPath()})
{
    Settings settings = limitedSettings(ird.port());
    for (auto &[key, value] : changes) {
        // Only the first "@SILENT@" in a value is replaced; 8 is its length. A change with the
        // same key as a limited setting overrides it.
        const auto at = value.find("@SILENT@");
        if (at != std::string::npos)
            value.replace(at, 8, std::to_string(silent.port()));
        settings.values[key] = value;
    }
    host = tessarin::test::hostWithModule(TESSARIN_MODULE_PATH, settings);
}

Value HostileTest::proxy(const std::string &ior)
{
    Value object = request_->create("TessarinObject", {Value::of(ior)});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    return object;
}

// The checks do not stop the test, so a call without a warning still returns, with an empty
// string.
std::string HostileTest::failing(Value &object, const std::string &method, std::vector<Value> args)
{
    Value result = request_->callMethod(object, method, args);
    std::vector<std::string> got = warnings();
    EXPECT_EQ(got.size(), 1u) << "calling " << method;
    // No part of a reply that failed.
    EXPECT_TRUE(result.isNull()) << "calling " << method << ": " << result.dump();
    return got.empty() ? std::string() : got.front();
}

// args is a copy, so a test cannot read out values back from the vector it passed.
Value HostileTest::call(Value &object, const std::string &method, std::vector<Value> args)
{
    Value result = request_->callMethod(object, method, args);
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << method;
    return result;
}

} // namespace hostiletest
