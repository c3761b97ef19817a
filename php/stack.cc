// The engine's stack bounds while PHP runs on a thread other than the one
// that started the request (a served method on the ORB thread that received
// it): PHP 8.3 and later check the stack against bounds kept for one thread.
#include "frontend.h"

#ifdef ZEND_CHECK_STACK_LIMIT
#include <pthread.h>
#endif

namespace tessarin::php {

#ifdef ZEND_CHECK_STACK_LIMIT
namespace {

struct Bounds {
    char *low = nullptr;  // the lowest usable address, above the guard
    char *high = nullptr; // where the stack starts: PHP's stack base
};

// The calling thread's stack, as PHP reads it at request start (PHP's own
// reader is declared without C linkage in its headers, so it cannot be
// linked from C++).
Bounds threadStack()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return {};
    void *addr = nullptr;
    std::size_t size = 0, guard = 0;
    Bounds b;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 &&
        pthread_attr_getguardsize(&attr, &guard) == 0 && size > guard) {
        b.low = static_cast<char *>(addr) + guard;
        b.high = static_cast<char *>(addr) + size;
    }
    pthread_attr_destroy(&attr);
    return b;
}

// Found once per thread. Initial-exec: LeakSanitizer's tracer dies reading
// a dlopened library's dynamic TLS at exit.
thread_local bool tlKnown __attribute__((tls_model("initial-exec"))) = false;
thread_local Bounds tlStack __attribute__((tls_model("initial-exec")));

} // namespace

ThreadStack::ThreadStack()
{
    // zend.max_allowed_stack_size=-1: nothing is checked.
    if (!EG(stack_limit))
        return;
    // On the request's own thread (its bounds as PHP found them, a page
    // off glibc's), or already set.
    auto *here = static_cast<char *>(zend_call_stack_position());
    if (here <= static_cast<char *>(EG(stack_base)) && here > static_cast<char *>(EG(stack_limit)))
        return;
    if (!tlKnown) {
        tlStack = threadStack();
        tlKnown = true;
    }
    if (!tlStack.high)
        return;
    // A configured size, never beyond this thread's stack, which may be
    // smaller than the one PHP started on.
    auto size = static_cast<std::size_t>(tlStack.high - tlStack.low);
    const zend_long allowed = EG(max_allowed_stack_size);
    if (allowed > 0 && static_cast<std::size_t>(allowed) < size)
        size = static_cast<std::size_t>(allowed);
    savedBase_ = EG(stack_base);
    savedLimit_ = EG(stack_limit);
    EG(stack_base) = tlStack.high;
    EG(stack_limit) = zend_call_stack_limit(tlStack.high, size, EG(reserved_stack_size));
    swapped_ = true;
}

ThreadStack::~ThreadStack()
{
    if (!swapped_)
        return;
    EG(stack_base) = savedBase_;
    EG(stack_limit) = savedLimit_;
}

#else

ThreadStack::ThreadStack() = default;
ThreadStack::~ThreadStack() = default;

#endif

} // namespace tessarin::php
