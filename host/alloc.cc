// The request allocator: every block is listed in the arena of the request
// (or of the shared background context) that made it, so that request end
// can count and free what was never given back.
#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessarin::host::detail {
namespace {

constexpr std::size_t kMagic = 0x7e55a41b10c5ull;
constexpr std::size_t kFreed = 0xdeadf4eeull;

// Appends at the tail of a circular list whose sentinel is the arena's head, so no null checks are
// needed. The size must already be set, and the caller holds the arena's lock if it has one.
void linkBlock(Arena &a, BlockHeader *b)
{
    b->arena = &a;
    b->prev = a.head.prev;
    b->next = &a.head;
    a.head.prev->next = b;
    a.head.prev = b;
    ++a.blocks;
    a.bytes += b->size;
}

void unlinkBlock(Arena &a, BlockHeader *b)
{
    b->prev->next = b->next;
    b->next->prev = b->prev;
    --a.blocks;
    a.bytes -= b->size;
}

[[noreturn]] void badFree(const void *ptr)
{
    std::fprintf(stderr,
                 "tessarin host: _efree(%p) of a block the request allocator does not hold\n", ptr);
    std::abort();
}

} // namespace

// Copies the totals first, since unlinking counts them down: blocks of 10 and 6 bytes return 2
// blocks and 16 bytes, leaving both counters at 0.
Request::Leaks Arena::releaseAll()
{
    Request::Leaks leaks{blocks, bytes};
    while (head.next != &head) {
        BlockHeader *b = head.next;
        unlinkBlock(*this, b);
        b->magic = kFreed;
        std::free(b);
    }
    return leaks;
}

} // namespace tessarin::host::detail

namespace tessarin_engine {

using tessarin::host::detail::Arena;
using tessarin::host::detail::BlockHeader;

// Has no block header, which is why _efree must recognise it by address.
static char emptyStringStorage[1] = {0};
char *empty_string = emptyStringStorage;

// The header sits directly before the returned pointer. Only the requested size is counted, so a
// zero-byte request adds a block but no bytes.
void *_emalloc(size_t size)
{
    Arena &a = tessarin::host::detail::current().arena;
    auto *b = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (!b) {
        std::fprintf(stderr, "tessarin host: out of memory (%zu bytes)\n", size);
        std::abort();
    }
    b->size = size;
    b->magic = tessarin::host::detail::kMagic;
    if (a.lock) {
        std::lock_guard<std::mutex> g(*a.lock);
        tessarin::host::detail::linkBlock(a, b);
    } else {
        tessarin::host::detail::linkBlock(a, b);
    }
    return b + 1;
}

void _efree(void *ptr)
{
    // The shared empty string is never freed, whoever passes it.
    if (!ptr || ptr == empty_string)
        return;
    BlockHeader *b = static_cast<BlockHeader *>(ptr) - 1;
    if (b->magic != tessarin::host::detail::kMagic)
        tessarin::host::detail::badFree(ptr);
    // Taken from the header, not from current(), so the block leaves the arena that counted it.
    Arena &a = *b->arena;
    if (a.lock) {
        std::lock_guard<std::mutex> g(*a.lock);
        tessarin::host::detail::unlinkBlock(a, b);
    } else {
        tessarin::host::detail::unlinkBlock(a, b);
    }
    b->magic = tessarin::host::detail::kFreed;
    std::free(b);
}

char *_estrndup(const char *s, uint length)
{
    auto *copy = static_cast<char *>(_emalloc(length + 1));
    // With length 0, the source is never read.
    if (length)
        std::memcpy(copy, s, length);
    copy[length] = '\0';
    return copy;
}

char *_estrdup(const char *s)
{
    return _estrndup(s, static_cast<uint>(std::strlen(s)));
}

// Comes from malloc, outside every arena: release it with free, not _efree.
char *_strdup(const char *s)
{
    return ::strdup(s);
}

} // namespace tessarin_engine
