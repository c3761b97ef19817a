#include "orb/forwards.h"
#include "orb/exceptions.h"

#include "orb/corba.h"

#include <omniORB4/IOP_C.h>
#include <omniORB4/omniInterceptors.h>
// In the order omniORB's own sources include them.
// clang-format off
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
#include <omniORB4/internal/GIOP_C.h>
// clang-format on

#include <mutex>

namespace tessarin::orb {
namespace {

// A synchronous call sends and receives on its own thread, and follows a
// forward by sending again at once: forward replies in a row on a thread
// belong to one call. Any other reply ends the row.
// Static TLS: dynamic TLS in a library the host dlopens makes
// LeakSanitizer's tracer crash at exit (GCC 12, glibc 2.36).
thread_local int forwardsInARow __attribute__((tls_model("initial-exec"))) = 0;

CORBA::Boolean countReply(omni::omniInterceptors::clientReceiveReply_T::info_T &info)
{
    const GIOP::ReplyStatusType status = info.giop_c.replyStatus();
    if (status == GIOP::LOCATION_FORWARD || status == GIOP::LOCATION_FORWARD_PERM)
        ++forwardsInARow;
    else
        forwardsInARow = 0;
    return true;
}

// Thrown before the request is written, so the connection stays usable.
CORBA::Boolean refuseEndlessForwards(omni::omniInterceptors::clientSendRequest_T::info_T &)
{
    if (forwardsInARow <= kMaxLocationForwards)
        return true;
    forwardsInARow = 0;
    raise(Fault::NoUsableProfile, CORBA::COMPLETED_NO);
}

} // namespace

void boundLocationForwards()
{
    // omniORB skips a function already in the list; a new ORB after
    // destroy() may start with empty lists.
    static std::mutex adding;
    std::lock_guard<std::mutex> lock(adding);
    omni::omniInterceptors *interceptors = omniORB::getInterceptors();
    interceptors->clientReceiveReply.add(countReply);
    interceptors->clientSendRequest.add(refuseEndlessForwards);
}

} // namespace tessarin::orb
