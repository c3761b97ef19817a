#include "orb/contexts.h"

#include <omniORB4/IOP_C.h>
#include <omniORB4/IOP_S.h>
#include <omniORB4/omniInterceptors.h>
// In the order omniORB's own sources include them.
// clang-format off
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
#include <omniORB4/internal/GIOP_S.h>
#include <omniORB4/internal/GIOP_C.h>
#include <omniORB4/internal/request.h>
// clang-format on

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace tessarin::orb {
namespace {

// Static TLS: dynamic TLS in a library the host dlopens makes
// LeakSanitizer's tracer crash at exit.
thread_local const ServiceContexts *outgoing __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local const ServiceContexts *served __attribute__((tls_model("initial-exec"))) = nullptr;
// Filled by the interceptor, taken by the upcall on the same worker thread.
// Inside a function, so that its guard is initial-exec too: a namespace-scope
// one of a type with a destructor shares the compiler's __tls_guard, which is
// dynamic TLS in a shared library.
ServiceContexts &received()
{
    thread_local ServiceContexts contexts __attribute__((tls_model("initial-exec")));
    return contexts;
}

std::mutex deferredLock;
std::map<CORBA::NVList_ptr, ServiceContexts> deferred;
// Read without the lock: synchronous calls look no further while it is 0.
std::atomic<std::size_t> deferredCount{0};

void append(IOP::ServiceContextList &list, const ServiceContexts &contexts)
{
    for (const auto &[id, bytes] : contexts) {
        CORBA::ULong at = list.length();
        list.length(at + 1);
        list[at].context_id = id;
        list[at].context_data.length(static_cast<CORBA::ULong>(bytes.size()));
        if (!bytes.empty())
            std::memcpy(list[at].context_data.get_buffer(), bytes.data(), bytes.size());
    }
}

CORBA::Boolean addOutgoing(omni::omniInterceptors::clientSendRequest_T::info_T &info)
{
    if (outgoing) {
        append(info.service_contexts, *outgoing);
        return true;
    }
    if (deferredCount.load(std::memory_order_acquire) == 0)
        return true;
    auto *dii = dynamic_cast<omni::DIICallDescriptor *>(info.giop_c.calldescriptor());
    if (!dii)
        return true;
    std::lock_guard<std::mutex> lock(deferredLock);
    auto found = deferred.find(dii->arguments());
    if (found != deferred.end())
        append(info.service_contexts, found->second);
    return true;
}

CORBA::Boolean keepReceived(omni::omniInterceptors::serverReceiveRequest_T::info_T &info)
{
    const IOP::ServiceContextList &list = info.giop_s.service_contexts();
    received().clear();
    for (CORBA::ULong i = 0; i < list.length(); ++i) {
        const auto *data = reinterpret_cast<const char *>(list[i].context_data.get_buffer());
        received().emplace_back(list[i].context_id,
                                std::string(data, list[i].context_data.length()));
    }
    return true;
}

} // namespace

void carryServiceContexts()
{
    // omniORB skips a function already in the list; a new ORB after
    // destroy() may start with empty lists.
    static std::mutex adding;
    std::lock_guard<std::mutex> lock(adding);
    omni::omniInterceptors *interceptors = omniORB::getInterceptors();
    interceptors->clientSendRequest.add(addOutgoing);
    interceptors->serverReceiveRequest.add(keepReceived);
}

OutgoingContexts::OutgoingContexts(const ServiceContexts &contexts) : enclosing_(outgoing)
{
    outgoing = &contexts;
}

OutgoingContexts::~OutgoingContexts()
{
    outgoing = enclosing_;
}

void carryDeferred(CORBA::NVList_ptr arguments, ServiceContexts contexts)
{
    std::lock_guard<std::mutex> lock(deferredLock);
    deferred[arguments] = std::move(contexts);
    deferredCount.store(deferred.size(), std::memory_order_release);
}

void forgetDeferred(CORBA::NVList_ptr arguments) noexcept
{
    std::lock_guard<std::mutex> lock(deferredLock);
    if (deferred.erase(arguments))
        deferredCount.store(deferred.size(), std::memory_order_release);
}

ServiceContexts takeReceivedContexts()
{
    ServiceContexts taken = std::move(received());
    received().clear();
    return taken;
}

ServedContexts::ServedContexts(const ServiceContexts &contexts) : enclosing_(served)
{
    served = &contexts;
}

ServedContexts::~ServedContexts()
{
    served = enclosing_;
}

const std::string *servedContext(CORBA::ULong id)
{
    if (!served)
        return nullptr;
    for (const auto &[have, bytes] : *served)
        if (have == id)
            return &bytes;
    return nullptr;
}

} // namespace tessarin::orb
