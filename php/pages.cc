// Large blocks that a conversion is about to fill.
#include "frontend.h"

#include <sys/mman.h>

#include <cstdint>

namespace tessarin::php {

namespace {
constexpr std::uintptr_t kHugePage = 2u << 20;
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25; // Linux 6.1; older kernels refuse it with EINVAL
#endif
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

} // namespace tessarin::php
