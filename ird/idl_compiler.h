// Runs omniidl's front end with our back end over IDL files and returns the
// description it writes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tessarin::ird {

struct IdlOptions {
    std::vector<std::string> includes; // -I directories
    std::vector<std::string> defines;  // -D NAME[=VALUE]
    std::vector<std::string> files;
    std::string backendDir; // where tessarin_ird.py lives
    std::string omniidl = "omniidl";
    // Bounds on omniidl and the preprocessor it runs (0: none): wall-clock
    // seconds and resident MB, past which they are killed. Each names the
    // setting that a refusal tells the user to raise.
    long timeLimitSeconds = 0;
    long memoryLimitMb = 0;
    std::string timeLimitName = "time limit";
    std::string memoryLimitName = "memory limit";
};

// omniidl's own messages (file:line: ...) when it rejects the IDL.
class IdlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string compileIdl(const IdlOptions &options);

} // namespace tessarin::ird
