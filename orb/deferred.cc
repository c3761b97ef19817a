#include "orb/deferred.h"

#include <omnithread.h>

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
    arrived_ = true;
    request_->get_response();
}

Deadline deadlineAfter(std::optional<long> milliseconds)
{
    if (!milliseconds || *milliseconds < 0)
        return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(*milliseconds);
}

bool passed(const Deadline &deadline)
{
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

bool pollUntil(const std::function<bool()> &done, const Deadline &deadline)
{
    using std::chrono::microseconds;
    microseconds pause(20);
    while (!done()) {
        if (passed(deadline))
            return false;
        std::this_thread::sleep_for(pause);
        if (pause < microseconds(1000))
            pause *= 2;
    }
    return true;
}

ThreadDeadline::ThreadDeadline(unsigned long milliseconds)
{
    if (milliseconds == 0)
        return;
    if (!omni_thread::self()) {
        omni_thread::create_dummy();
        dummy_ = true;
    }
    unsigned long secs = 0;
    unsigned long ns = 0;
    omni_thread::get_time(&secs, &ns, milliseconds / 1000, (milliseconds % 1000) * 1000000);
    try {
        omniORB::setClientThreadCallDeadline(secs, ns);
    } catch (...) {
        if (dummy_)
            omni_thread::release_dummy();
        throw;
    }
    set_ = true;
}

ThreadDeadline::~ThreadDeadline()
{
    if (set_)
        omniORB::setClientThreadCallDeadline(0, 0);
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
