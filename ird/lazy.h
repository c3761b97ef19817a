// One value per definition, made on first use and kept as long as the
// contents; readers take no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace tessarin::ird {

template <class T> class LazySlots {
public:
    explicit LazySlots(std::size_t size = 0) { resize(size); }
    ~LazySlots() { clear(); }
    LazySlots(const LazySlots &) = delete;
    LazySlots &operator=(const LazySlots &) = delete;

    void resize(std::size_t size)
    {
        clear();
        slots_ = std::make_unique<std::atomic<T *>[]>(size);
        size_ = size;
        for (std::size_t i = 0; i < size_; ++i)
            slots_[i].store(nullptr, std::memory_order_relaxed);
    }

    // `make` returns a std::unique_ptr<T>. Two threads may both make the
    // value; the first one stored is kept.
    template <class Make> const T &get(std::size_t index, Make make) const
    {
        std::atomic<T *> &slot = slots_[checked(index)];
        if (T *value = slot.load(std::memory_order_acquire))
            return *value;
        std::unique_ptr<T> made = make();
        T *expected = nullptr;
        if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                         std::memory_order_acquire))
            return *made.release();
        return *expected;
    }

private:
    std::size_t checked(std::size_t index) const
    {
        if (index >= size_)
            throw std::out_of_range("no such definition");
        return index;
    }
    void clear()
    {
        for (std::size_t i = 0; i < size_; ++i)
            std::unique_ptr<T>(slots_[i].exchange(nullptr));
        size_ = 0;
    }

    std::unique_ptr<std::atomic<T *>[]> slots_;
    std::size_t size_ = 0;
};

} // namespace tessarin::ird
