// What the fuzz targets that speak GIOP over loopback share: a CDR encoder,
// a script object served by tessarin_run, a connection that sends requests
// to it, and a fake server whose replies carry bytes the target chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/driver.h"

namespace tessarin::fuzz {

// A CDR encoder in either byte order, aligned relative to `base`.
struct Cdr {
    std::vector<std::uint8_t> bytes;
    std::size_t base = 0;
    bool little = true;
    void align(std::size_t n);
    void octet(std::uint8_t v) { bytes.push_back(v); }
    void ushort(std::uint16_t v);
    void ulong(std::uint32_t v);
    void string(const std::string &s);
    void octets(const std::vector<std::uint8_t> &v); // length first
    void raw(const std::uint8_t *data, std::size_t size)
    {
        bytes.insert(bytes.end(), data, data + size);
    }
};

// A GIOP 1.2 message of `type`, its header only;
// finish() writes the body's size into the header.
Cdr message(std::uint8_t type, bool little);
void finish(Cdr &m);

// A GIOP 1.2 Request for `operation` on `key` with a response expected,
// up to its service contexts; noContexts() writes an empty list and aligns
// for the arguments.
Cdr request(std::uint32_t id, const std::vector<std::uint8_t> &key, const std::string &operation,
            bool little);
void noContexts(Cdr &m);

// An object served by tessarin_run on a thread of this process (until the
// process ends): a `className` the host defines, as `repositoryId`. The
// serving thread's request goes to `serving` when given, for the class's
// methods to call the module with.
struct Served {
    int port = 0;
    std::vector<std::uint8_t> key;
};
Served serve(tessarin::host::Host &h, int port, const std::string &className,
             const std::string &repositoryId, tessarin::host::Request **serving = nullptr);

// One client connection to a served object; reconnects after the peer closed.
class Connection {
public:
    explicit Connection(int port) : port_(port) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    // Sends `m` and reads its reply (or gives up after 2 s, or at close).
    void exchange(const std::vector<std::uint8_t> &m);

private:
    bool open();
    void close();
    int port_;
    int fd_ = -1;
};

// A server on a free loopback port answering every Request with a
// NO_EXCEPTION Reply whose body, after the reply header, is the bytes last
// set; LocateRequests are answered OBJECT_HERE.
class FakeServer {
public:
    FakeServer();
    int port() const { return port_; }
    // A stringified IOR of `typeId` at this server (a code set component:
    // UTF-8 and UTF-16, so that wide data is read too).
    std::string ior(const std::string &typeId) const;
    void setReply(std::vector<std::uint8_t> body, bool little);

private:
    void serveConnection(int fd);
    int port_ = 0;
    int listener_ = -1;
    std::mutex mutex_;
    std::vector<std::uint8_t> body_;
    bool little_ = true;
};

} // namespace tessarin::fuzz
