// Opt-in retries of requests that failed TRANSIENT before anything was
// sent (completed NO: a peer that refused the connection, a restarting
// server), with back-off, within the request's deadline. A request that may
// have run (COMM_FAILURE or TRANSIENT completed MAYBE) is never repeated.
#pragma once

#include "orb/corba.h"

#include <functional>

namespace tessarin::orb {

// The process's TRANSIENT handler: up to `times` retries of a request, the
// k-th after 50 ms << k (at most 800 ms), none that would start past
// `callTimeout` milliseconds (0: no deadline) from the request's start.
// Called once, after ORB_init; with 0 times omniORB's own rule stays.
void retryTransient(long times, long callTimeout);

// Runs `invoke`, which sends a request and waits for its reply; its start is
// what the retries' deadline counts from.
void invokeWithRetries(const std::function<void()> &invoke);

} // namespace tessarin::orb
