#include "orb/fork.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace tessarin::orb {

namespace {

std::atomic<bool> forked{false};

// Runs in the child right after fork(), where only async-signal-safe work
// is allowed: a lock-free store.
void markChild()
{
    forked.store(true, std::memory_order_relaxed);
}

} // namespace

void watchForks()
{
    // A handler of a library that is unloaded goes with it (glibc's
    // __cxa_finalize unregisters it), so the pointer never dangles.
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, markChild); });
}

bool forkedAfterOrbStart()
{
    return forked.load(std::memory_order_relaxed);
}

} // namespace tessarin::orb
