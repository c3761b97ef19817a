/*
 * Waits for replies and limits how long calls may take. A DeferredReply turns one request's polls
 * into a yes that stays, which pollUntil() can repeat against a Deadline. ThreadDeadline objects
 * form a per-thread chain through `innermost`, so they must go in the reverse order of their
 * making, on the thread that made them.
 */
#include "orb/deferred.h"

#include <omnithread.h>

#include <algorithm>
#include <thread>

namespace tessarin::orb {

bool DeferredReply::ready()
{
    if (arrived_)
        return true;
    try {
        arrived_ = request_->poll_response();
    } catch (const CORBA::SystemException &) {
        // The call failed (diiThrowsSysExceptions): get_response raises it again.
        arrived_ = true;
    }
    return arrived_;
}

void DeferredReply::collect()
{
    // Set before the call that may throw, so that ready() afterwards answers true without another
    // poll.
    arrived_ = true;
    request_->get_response();
}

Deadline deadlineAfter(std::optional<long> milliseconds)
{
    if (!milliseconds)
        return std::nullopt;
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(std::max(0L, *milliseconds));
}

bool passed(const Deadline &deadline)
{
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

bool pollUntil(const std::function<bool()> &done, const Deadline &deadline)
{
    using std::chrono::microseconds;
    // Doubles while below 1000 µs: 20, 40, 80, 160, 320, 640, then 1280, where it stays.
    microseconds pause(20);
    // `done` is asked before the clock, so a deadline already past still gets one poll.
    while (!done()) {
        if (passed(deadline))
            return false;
        std::this_thread::sleep_for(pause);
        if (pause < microseconds(1000))
            pause *= 2;
    }
    return true;
}

namespace {

// The innermost deadline of the thread. Static TLS: dynamic TLS in a library
// the host dlopens makes LeakSanitizer's tracer crash at exit.
thread_local ThreadDeadline *innermost __attribute__((tls_model("initial-exec"))) = nullptr;

bool earlier(unsigned long secs, unsigned long ns, unsigned long thanSecs, unsigned long thanNs)
{
    return secs < thanSecs || (secs == thanSecs && ns < thanNs);
}

} // namespace

ThreadDeadline::ThreadDeadline(unsigned long milliseconds)
{
    if (milliseconds == 0)
        return;
    omni_thread::get_time(&secs_, &ns_, milliseconds / 1000, (milliseconds % 1000) * 1000000);
    enclosing_ = innermost;
    // Both times are absolute, so the earlier one is copied as it stands.
    if (enclosing_ && enclosing_->set_ && earlier(enclosing_->secs_, enclosing_->ns_, secs_, ns_)) {
        secs_ = enclosing_->secs_;
        ns_ = enclosing_->ns_;
    }
    if (!omni_thread::self()) {
        omni_thread::create_dummy();
        dummy_ = true;
    }
    try {
        omniORB::setClientThreadCallDeadline(secs_, ns_);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the record is given back
        // here; `innermost` is still untouched.
        if (dummy_)
            omni_thread::release_dummy();
        throw;
    }
    set_ = true;
    innermost = this;
}

ThreadDeadline::~ThreadDeadline()
{
    if (!set_)
        return;
    innermost = enclosing_;
    try {
        if (enclosing_)
            omniORB::setClientThreadCallDeadline(enclosing_->secs_, enclosing_->ns_);
        else
            omniORB::setClientThreadCallDeadline(0, 0);
    } catch (const CORBA::Exception &) {
        // The thread's record was there when this was made: never thrown.
    }
    // Last, since resetting the deadline above still needs the record.
    if (dummy_)
        omni_thread::release_dummy();
}

CORBA::Object_ptr unsharedReference(CORBA::ORB_ptr orb, CORBA::Object_ptr obj)
{
    CORBA::String_var ior = orb->object_to_string(obj);
    return orb->string_to_object(ior.in());
}

void setCallTimeout(CORBA::Object_ptr obj, unsigned long milliseconds)
{
    omniORB::setClientCallTimeout(obj, static_cast<CORBA::ULong>(milliseconds));
}

} // namespace tessarin::orb
