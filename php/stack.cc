// The engine's stack bounds while PHP runs on a thread other than the one
// that started the request (a served method on the ORB thread that received
// it): PHP 8.3 and later check the stack against bounds kept for one thread.
#include "frontend.h"

#ifdef ZEND_CHECK_STACK_LIMIT
#include "Zend/zend_call_stack.h"
#endif

namespace tessarin::php {

#ifdef ZEND_CHECK_STACK_LIMIT
namespace {

struct Bounds {
    void *base = nullptr;
    void *limit = nullptr;
};

// Worked out as PHP does at request start, for the calling thread; a
// configured size never beyond that thread's stack, which may be smaller
// than the one PHP started on.
Bounds ownBounds()
{
    zend_call_stack stack{};
    void *base = nullptr;
    std::size_t size = 0;
    if (zend_call_stack_get(&stack)) {
        base = stack.base;
        size = stack.max_size;
    } else {
        base = zend_call_stack_position();
        size = zend_call_stack_default_size() - 32 * 1024;
    }
    const zend_long allowed = EG(max_allowed_stack_size);
    if (allowed > 0 && static_cast<std::size_t>(allowed) < size)
        size = static_cast<std::size_t>(allowed);
    return {base, zend_call_stack_limit(base, size, EG(reserved_stack_size))};
}

// Found once per thread: glibc reads /proc for the main thread's bounds.
thread_local bool tlKnown = false;
thread_local Bounds tlBounds;

} // namespace

ThreadStack::ThreadStack()
{
    // zend.max_allowed_stack_size=-1: nothing is checked.
    if (!EG(stack_limit))
        return;
    if (!tlKnown) {
        tlBounds = ownBounds();
        tlKnown = true;
    }
    if (tlBounds.base == EG(stack_base))
        return; // the request's own thread, or already set
    savedBase_ = EG(stack_base);
    savedLimit_ = EG(stack_limit);
    EG(stack_base) = tlBounds.base;
    EG(stack_limit) = tlBounds.limit;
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
