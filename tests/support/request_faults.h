// Fault injection for remote requests: a client interceptor in this
// process's ORB makes the Nth request it sends fail with COMM_FAILURE
// before it leaves, as SQLite's tests fail their Nth operation.
#pragma once

#include <omniORB4/CORBA.h>
#include <omniORB4/omniInterceptors.h>

#include <atomic>

namespace tessarin::test {

namespace detail {
inline std::atomic<int> requestsSent{0};
inline std::atomic<int> failRequestAt{0};

inline CORBA::Boolean failNthRequest(omni::omniInterceptors::clientSendRequest_T::info_T &)
{
    if (++requestsSent == failRequestAt)
        throw CORBA::COMM_FAILURE(0, CORBA::COMPLETED_NO);
    return true;
}
} // namespace detail

// Arms the injection: the `n`th request from now fails (0: none). Returns
// how many requests were sent since the previous call. Call once the ORB
// has been initialised.
inline int failNthRemoteRequest(int n)
{
    static bool installed = [] {
        omniORB::getInterceptors()->clientSendRequest.add(detail::failNthRequest);
        return true;
    }();
    (void)installed;
    detail::failRequestAt = 0;
    int sent = detail::requestsSent.exchange(0);
    detail::failRequestAt = n;
    return sent;
}

} // namespace tessarin::test
