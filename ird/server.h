// tessarin-ird's process: load the IDL, serve it, reload on SIGHUP, stop on
// SIGTERM or SIGINT.
#pragma once

#include "ird/idl_compiler.h"

#include <string>

namespace tessarin::ird {

struct ServerOptions {
    std::string host = "localhost";
    int port = 2222;
    std::string iorFile;
    IdlOptions idl;
};

// Returns the process's exit code.
int runServer(const ServerOptions &options);

} // namespace tessarin::ird
