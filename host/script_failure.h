// How script code that the engine calls back (a front end's proxy method)
// reports a call it could not complete: thrown out of the ProxyMethod, it
// passes through call_user_function to the module that made the call.
#pragma once

#include <string>

namespace tessarin::host {

struct __attribute__((visibility("default"))) ScriptFailure {
    enum Kind {
        Threw,   // the script code ran and failed (an exception it did not catch)
        Ended,   // the script is ending (exit, fatal error): call it no more
        Missing, // what the call asked for does not exist (a property)
    };
    Kind kind;
    // What the script threw ("RuntimeException: text"), for the log.
    std::string what = {};
};

} // namespace tessarin::host
