#include "orb/retry.h"

#include <omniORB4/omniORB.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace tessarin::orb {

namespace {

using Clock = std::chrono::steady_clock;

struct Policy {
    long times = 0;
    std::chrono::milliseconds callTimeout{0};
};
Policy policy;

// omniORB calls the handler on the thread that made the request: the start
// of the dynamic request in progress there, or of the first failure of a
// request made elsewhere (a repository read), which is no earlier.
// Initial-exec: LeakSanitizer's tracer dies reading a dlopened library's
// dynamic TLS at exit.
thread_local std::optional<Clock::time_point> requestStart
    __attribute__((tls_model("initial-exec")));
thread_local Clock::time_point firstFailure __attribute__((tls_model("initial-exec")));

CORBA::Boolean onTransient(void *, CORBA::ULong retries, const CORBA::TRANSIENT &e)
{
    if (e.completed() != CORBA::COMPLETED_NO || retries >= static_cast<CORBA::ULong>(policy.times))
        return false;
    const Clock::time_point now = Clock::now();
    if (retries == 0)
        firstFailure = now;
    const auto pause = std::chrono::milliseconds(50 << std::min<CORBA::ULong>(retries, 4));
    if (policy.callTimeout.count() > 0 &&
        now + pause >= requestStart.value_or(firstFailure) + policy.callTimeout)
        return false;
    std::this_thread::sleep_for(pause);
    return true;
}

} // namespace

void retryTransient(long times, long callTimeout)
{
    if (times <= 0)
        return;
    policy.times = times;
    policy.callTimeout = std::chrono::milliseconds(callTimeout);
    omniORB::installTransientExceptionHandler(nullptr, onTransient);
}

void invokeWithRetries(const std::function<void()> &invoke)
{
    struct Started {
        Started() { requestStart = Clock::now(); }
        ~Started() { requestStart.reset(); }
    } started;
    invoke();
}

} // namespace tessarin::orb
