// Large values: PHP blocks filled on huge pages, and PHP strings lent to the
// layer as the buffers of strings it receives.
#include "frontend.h"

#include <sys/mman.h>

#include <cstdint>
#include <thread>

namespace tessarin::php {

namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25; // Linux 6.1; older kernels refuse it with EINVAL
#endif

// Lends fresh PHP strings, so that the string a call returns is the one
// the layer filled. Only on the thread that runs PHP's requests: PHP's
// allocator belongs to it.
class Lender final : public host::StringLender {
public:
    void *lend(std::size_t length, char **bytes) override
    {
        if (std::this_thread::get_id() != requestThread_ || !fitsMemoryLimit(length))
            return nullptr;
        zend_string *s = zend_string_alloc(length, 0);
        adviseHugePages(s, _ZSTR_STRUCT_SIZE(length));
        ZSTR_VAL(s)[length] = '\0';
        *bytes = ZSTR_VAL(s);
        return s;
    }
    void giveBack(void *token) override { zend_string_release(static_cast<zend_string *>(token)); }
    void setRequestThread(std::thread::id id) { requestThread_ = id; }

private:
    // Past the memory limit PHP would end the script from inside the layer;
    // the layer's own memory is used instead, and the limit is met where the
    // string is handed over, as for any other value.
    static bool fitsMemoryLimit(std::size_t length)
    {
        zend_long limit = PG(memory_limit);
        if (limit <= 0)
            return true;
        std::size_t used = zend_memory_usage(true); // what the limit applies to
        return used < static_cast<std::size_t>(limit) &&
               length + kHugePage < static_cast<std::size_t>(limit) - used;
    }

    std::thread::id requestThread_;
};

Lender lender;

} // namespace

void adviseHugePages(void *block, std::size_t bytes)
{
    // PHP maps every block this large afresh and unmaps it when freed, so
    // each one would otherwise fault in 4 KiB at a time: for a result of
    // many megabytes the faults cost more than the data's transfer. Only
    // whole huge pages inside the block are advised; the rest stays as is.
    auto begin = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last <= first)
        return;
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    // PHP has already written the block's header, so the first huge page
    // has its 4 KiB pages; collapsing it now costs one copy of that page.
    if (first == begin)
        madvise(reinterpret_cast<void *>(first), kHugePage, kCollapse);
}

void lendStrings(FrontEnd &d)
{
    lender.setRequestThread(std::this_thread::get_id());
    d.setStringLender(&lender);
}

} // namespace tessarin::php
