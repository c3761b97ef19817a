#include "orb/waiting.h"

#include "orb/corba.h"

#include <omniORB4/IOP_C.h>
#include <omniORB4/omniInterceptors.h>
// In the order omniORB's own sources include them.
// clang-format off
#include <omniORB4/tcpConnection.h>
#include <omniORB4/unixConnection.h>
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
#include <omniORB4/internal/GIOP_C.h>
// clang-format on

#include <sys/socket.h>

#include <atomic>
#include <mutex>

namespace tessarin::orb {
namespace {

static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> armed{false};
// The strand the script's call waits on, null when none: omniORB connects it
// only after the request interceptors ran. One slot: a script makes one
// synchronous call at a time (a serving script's runs on one helper thread).
std::atomic<omni::giopStrand *> waitingStrand{nullptr};
// Whether this thread is inside a WaitingCall: deferred requests are not
// given up. Static TLS, as in forwards.cc.
thread_local bool inCall __attribute__((tls_model("initial-exec"))) = false;

// The transports the settings allow (see limitOptions).
int socketOf(omni::giopConnection *connection)
{
    if (auto *tcp = dynamic_cast<omni::tcpConnection *>(connection))
        return tcp->handle();
    if (auto *local = dynamic_cast<omni::unixConnection *>(connection))
        return local->handle();
    return -1;
}

CORBA::Boolean noteSocket(omni::omniInterceptors::clientSendRequest_T::info_T &info)
{
    if (inCall)
        waitingStrand.store(&info.giop_c.strand());
    return true;
}

// A reply has come: the call no longer waits, and omniORB may let its strand
// go before the call's guard ends.
CORBA::Boolean forgetSocket(omni::omniInterceptors::clientReceiveReply_T::info_T &)
{
    if (inCall)
        waitingStrand.store(nullptr);
    return true;
}

std::mutex adding;
bool orbStarted = false;

void addInterceptor()
{
    // omniORB skips a function already in the list.
    omniORB::getInterceptors()->clientSendRequest.add(noteSocket);
    omniORB::getInterceptors()->clientReceiveReply.add(forgetSocket);
}

} // namespace

void armWaitingCalls()
{
    std::lock_guard<std::mutex> lock(adding);
    if (orbStarted && !armed)
        addInterceptor();
    armed = true;
}

void watchWaitingCalls()
{
    std::lock_guard<std::mutex> lock(adding);
    orbStarted = true;
    if (armed)
        addInterceptor();
}

void abandonWaitingCall() noexcept
{
    // The call holds the strand, and so its connection, until it ends.
    omni::giopStrand *strand = waitingStrand.exchange(nullptr);
    int socket = strand ? socketOf(strand->connection) : -1;
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
}

WaitingCall::WaitingCall() : noting_(armed.load(std::memory_order_relaxed))
{
    inCall = noting_;
}

WaitingCall::~WaitingCall()
{
    if (!noting_)
        return;
    inCall = false;
    waitingStrand.store(nullptr);
}

} // namespace tessarin::orb
