// ORB start-up: the MICO-style option vector that the module builds is
// translated into omniORB's options before ORB_init.
#pragma once

#include "orb/corba.h"
#include "orb/tls.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tessarin::orb {

// An option value omniORB cannot be given; the message names option and value.
struct BadOption : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// args[0] is the program name and is kept. MICO options become their omniORB
// equivalents, options without one are dropped, anything else passes through;
// "-ORBdiiThrowsSysExceptions 1" is always appended. Throws BadOption for a
// malformed inet address, a missing or empty value, or a non-numeric level.
std::vector<std::string> translateOptions(const std::vector<std::string> &args);

// The repository address used when no setting names one, in MICO's form.
std::string defaultRepositoryAddress();

// Bounds on the ORB's work for the process. Times in milliseconds, 0 for
// omniORB's default of waiting for ever.
struct Limits {
    long callTimeout = 0;
    long connectTimeout = 0;
    // omniORB transport names ("tcp", "unix", "ssl") that outgoing
    // connections may use, separated by commas or spaces.
    std::string transports = "tcp";
    // Seconds after which connections to servers that carried nothing are
    // closed, 0 for omniORB's 120. A server that closes idle connections
    // sooner races the next request: it fails in COMM_FAILURE, completed
    // MAYBE, which no one may retry. Below the servers' idle time it never
    // happens.
    long idleTimeout = 0;
    // Retries of requests that failed TRANSIENT, completed NO (orb/retry.h);
    // 0: none beyond omniORB's own.
    long retryTransient = 0;
};

// omniORB's options for `limits`: the timeouts that are not 0, the client
// transport rule, and a bound on the server's threads (a thread per
// connection only for the first connections, then a pool of fixed size).
// Throws BadOption for a negative time or a malformed transport list.
std::vector<std::string> limitOptions(const Limits &limits);

// `args` (omniORB options so far) with the endpoints of `tls`: "-ORBendPoint
// giop:ssl:host:port", and a plain one where `args` names none (omniORB's
// default applies only when no endpoint is given) unless `tls.only`, which
// drops the plain endpoints of `args`. A published TCP address gets its TLS
// twin at the listen port (or gives way to it, TLS only). Throws BadOption
// for an incomplete or malformed configuration.
std::vector<std::string> withTlsEndpoints(const Tls &tls, std::vector<std::string> args);

// translateOptions + limitOptions + withTlsEndpoints + CORBA::ORB_init under
// omniORB's ORB id, with the bound on location forwards in place and the SSL
// transport configured (configureTls). The caller owns the
// reference. omniORB hands every later ORB_init the first ORB, whatever its
// arguments. Throws BadOption or the CORBA exception of ORB_init.
CORBA::ORB_ptr initOrb(const std::vector<std::string> &micoArgs, const Limits &limits = {},
                       const Tls &tls = {});

} // namespace tessarin::orb
