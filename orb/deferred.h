// Deferred DII requests, and the call deadlines of a thread and of one
// reference.
#pragma once

#include "orb/corba.h"

#include <chrono>
#include <functional>
#include <optional>

namespace tessarin::orb {

// A deferred request (send_deferred) as its owner sees it. omniORB answers
// a poll once only, and raises a system exception from the poll that finds
// it: `ready` remembers the first yes and leaves the exception to collect().
class DeferredReply {
public:
    // `request` is borrowed and already sent.
    explicit DeferredReply(CORBA::Request_ptr request) : request_(request) {}
    // Whether the reply (or the failure) is there; never blocks.
    bool ready();
    // Blocks until the reply is there; raises the system exception the call
    // ended with.
    void collect();

private:
    CORBA::Request_ptr request_;
    bool arrived_ = false;
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;
// Now plus `milliseconds` (a negative time: now); none for an absent time.
Deadline deadlineAfter(std::optional<long> milliseconds);
bool passed(const Deadline &deadline);

// Polls `done` until it answers true or the deadline passes, sleeping a
// little longer between polls as the wait goes on (at most a millisecond).
// Returns done()'s last answer.
bool pollUntil(const std::function<bool()> &done, const Deadline &deadline);

// The calling thread's calls end with TIMEOUT once `milliseconds` from now
// have passed (0: nothing changes), until the object goes; an earlier
// deadline of an enclosing one holds, and is the thread's again afterwards.
// A thread that omniORB did not make gets omniORB's thread record for that
// time.
class ThreadDeadline {
public:
    explicit ThreadDeadline(unsigned long milliseconds);
    ~ThreadDeadline();
    ThreadDeadline(const ThreadDeadline &) = delete;
    ThreadDeadline &operator=(const ThreadDeadline &) = delete;

private:
    ThreadDeadline *enclosing_ = nullptr;
    unsigned long secs_ = 0;
    unsigned long ns_ = 0;
    bool set_ = false;
    bool dummy_ = false;
};

// A new reference to the object `obj` names, not shared with any other
// holder: omniORB keeps a call timeout per reference. The caller owns it.
CORBA::Object_ptr unsharedReference(CORBA::ORB_ptr orb, CORBA::Object_ptr obj);
// Calls through `obj` end with TIMEOUT after `milliseconds`; 0 gives it the
// process's timeout again.
void setCallTimeout(CORBA::Object_ptr obj, unsigned long milliseconds);

} // namespace tessarin::orb
