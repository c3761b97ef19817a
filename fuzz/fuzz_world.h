// What the fuzz targets share: a host with the module linked in (one per
// process, made on first use), an optional repository server on a free
// loopback port, and the checks every input ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/driver.h"

namespace tessarin::fuzz {

// The host with the module; with `idl`, a tessarin-ird loaded with that file
// runs for the life of the process and the module uses it. The arguments
// count only at the first call.
tessarin::host::Host &host(const char *idl = nullptr,
                           const std::map<std::string, std::string> &settings = {});

// One request per input: ends it and aborts (a crash for libFuzzer) when it
// left anything in the request allocator or warned more than once.
class Input {
public:
    Input();
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    tessarin::host::Request &request() { return *request_; }

private:
    std::unique_ptr<tessarin::host::Request> request_;
};

// Whether resolving `text` as an object reference could make a connection
// (a corbaname: URL looks its name up while it is parsed): such inputs are
// left out, so that fuzzing never reaches the network.
bool mayConnect(const std::string &text);

} // namespace tessarin::fuzz
