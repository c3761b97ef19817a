// A pointer that its holder neither counts nor releases: the owner keeps
// the pointee alive for the holder's scope. In a signature it says that the
// callee takes no reference over, where a plain pointer leaves it unsaid.
// It converts from and to the plain pointer, so the engine's macros and
// calls read it unchanged.
#pragma once

#include <type_traits>

namespace tessarin::host {

template <class T> class Borrowed {
public:
    Borrowed(T *pointer) noexcept : pointer_(pointer) {}
    // A view of a value also views it read-only.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    Borrowed(Borrowed<U> other) noexcept : pointer_(other.get())
    {
    }

    T *get() const noexcept { return pointer_; }
    operator T *() const noexcept { return pointer_; }
    T *operator->() const noexcept { return pointer_; }
    T &operator*() const noexcept { return *pointer_; }

private:
    T *pointer_;
};

} // namespace tessarin::host
