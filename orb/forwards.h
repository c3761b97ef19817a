// A bound on location forwards: omniORB follows every LOCATION_FORWARD reply
// without a limit, so a peer that forwards a call to itself keeps the caller
// sending requests for ever. (The ORB sends no LocateRequests, whose
// forwards no interceptor sees: see limitOptions.)
#pragma once

namespace tessarin::orb {

// Forward replies in a row on one thread that a call may follow.
constexpr int kMaxLocationForwards = 32;

// Installs in the initialised ORB the interceptors that end a call with
// TRANSIENT (minor TRANSIENT_NoUsableProfile, completed NO) before it sends
// its request for the next forward beyond the bound. Installing them again
// changes nothing.
void boundLocationForwards();

} // namespace tessarin::orb
