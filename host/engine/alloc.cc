// The request allocator. Small blocks come from chunks of the arena that
// made them and go back to its free list of their size class when freed, so
// a request that makes and drops many values calls malloc rarely. Large
// blocks are allocated one by one and listed in their arena. At request end
// the counts say exactly what was never given back; the chunks then go to a
// cache of the thread, and freed large blocks are kept there too, so that
// the next request (or the next large value) finds its memory ready.
//
// Under valgrind every block is allocated on its own, as a large one, so
// that memcheck sees each block; under the address sanitizer freed and
// unused memory in chunks is poisoned.
#include "state.h"

#include <atomic>
#include <new>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TESSARIN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TESSARIN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TESSARIN_POISON(p, n) ((void)(p), (void)(n))
#define TESSARIN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TESSARIN_ON_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define TESSARIN_ON_VALGRIND() false
#endif

namespace tessarin::host::detail {

// At the start of every chunk; chunks are aligned to their size, so a
// block finds its chunk from its own address. The first block header
// follows at an offset of 8 modulo 16.
struct ChunkHeader {
    ChunkHeader *next;
    Arena *arena;
    std::uint64_t unused;
};

struct LargeHeader {
    LargeHeader *prev;
    LargeHeader *next;
    std::size_t size;     // bytes asked for
    std::size_t capacity; // bytes usable after the block header
    Arena *arena;
};

namespace {

constexpr std::uint32_t kSmall = 0x7e55a41bu;
constexpr std::uint32_t kLarge = 0x7e55b10cu;
constexpr std::uint32_t kFreed = 0xdeadf4eeu;

constexpr std::size_t kChunkSize = 256 * 1024;
static_assert(sizeof(BlockHeader) == 8 && sizeof(ChunkHeader) % 16 == 8 &&
                  sizeof(LargeHeader) % 16 == 8,
              "blocks start 16-byte aligned");
// What a thread keeps for reuse: chunks between requests, freed large blocks
// at any time. Bounded, since every thread of a server keeps its own.
constexpr std::size_t kCachedChunks = 64; // 16 MB
constexpr std::size_t kCachedLargeBlocks = 8;
constexpr std::size_t kCachedLargeBytes = 64u * 1024 * 1024;

[[noreturn]] void outOfMemory(std::size_t size)
{
    std::fprintf(stderr, "tessarin host: out of memory (%zu bytes)\n", size);
    std::abort();
}

[[noreturn]] void badFree(const void *ptr)
{
    std::fprintf(stderr,
                 "tessarin host: _efree(%p) of a block the request allocator does not hold\n", ptr);
    std::abort();
}

void *systemAlloc(std::size_t size)
{
    void *p = std::malloc(size);
    if (!p)
        outOfMemory(size);
    return p;
}

bool onValgrind()
{
    return TESSARIN_ON_VALGRIND();
}

// Decided once, when the library is loaded.
const bool kPooled = !onValgrind();

bool pooled()
{
    return kPooled;
}

// Class k holds 16 k + 8 bytes, so that with its header a block takes a
// multiple of 16 bytes; every block has room for the free-list link.
std::size_t sizeClass(std::size_t size)
{
    return size <= 8 ? 0 : (size - 8 + 15) / 16;
}

std::size_t classBytes(std::size_t cls)
{
    return cls * 16 + 8;
}

ChunkHeader *chunkOf(BlockHeader *b)
{
    return reinterpret_cast<ChunkHeader *>(reinterpret_cast<std::uintptr_t>(b) & ~(kChunkSize - 1));
}

BlockHeader *largeBlockHeader(LargeHeader *l)
{
    return reinterpret_cast<BlockHeader *>(l + 1);
}

LargeHeader *largeOf(BlockHeader *b)
{
    return reinterpret_cast<LargeHeader *>(b) - 1;
}

// The free-list link lives where the caller's data was.
BlockHeader *&nextFree(BlockHeader *b)
{
    return *reinterpret_cast<BlockHeader **>(b + 1);
}

// Memory a thread keeps between requests. Reached through a plain pointer
// that the owner below clears at thread exit, so that an arena released
// after that (by a static destructor) gives its memory to the system.
class ThreadCache {
public:
    ThreadCache() = default;
    ThreadCache(const ThreadCache &) = delete;
    ThreadCache &operator=(const ThreadCache &) = delete;
    ~ThreadCache()
    {
        while (chunks_)
            std::free(takeChunk());
        while (largeCount_)
            std::free(large_[--largeCount_]);
    }

    ChunkHeader *takeChunk()
    {
        ChunkHeader *c = chunks_;
        if (c) {
            chunks_ = c->next;
            --chunkCount_;
        }
        return c;
    }

    // False when the cache is full: the caller frees the chunk.
    bool keepChunk(ChunkHeader *c)
    {
        if (chunkCount_ >= kCachedChunks)
            return false;
        c->next = chunks_;
        chunks_ = c;
        ++chunkCount_;
        return true;
    }

    // The smallest kept block that holds `size` bytes without wasting more
    // than as much again.
    LargeHeader *takeLarge(std::size_t size)
    {
        std::size_t best = largeCount_;
        for (std::size_t i = 0; i < largeCount_; ++i) {
            std::size_t cap = large_[i]->capacity;
            if (cap >= size && cap / 2 <= size &&
                (best == largeCount_ || cap < large_[best]->capacity))
                best = i;
        }
        if (best == largeCount_)
            return nullptr;
        LargeHeader *l = large_[best];
        largeBytes_ -= l->capacity;
        large_[best] = large_[--largeCount_];
        return l;
    }

    // False when keeping it would exceed the cache: the caller frees it.
    bool keepLarge(LargeHeader *l)
    {
        if (largeCount_ >= kCachedLargeBlocks || largeBytes_ + l->capacity > kCachedLargeBytes)
            return false;
        large_[largeCount_++] = l;
        largeBytes_ += l->capacity;
        return true;
    }

private:
    ChunkHeader *chunks_ = nullptr;
    std::size_t chunkCount_ = 0;
    LargeHeader *large_[kCachedLargeBlocks] = {};
    std::size_t largeCount_ = 0;
    std::size_t largeBytes_ = 0;
};

thread_local ThreadCache *tlCache __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool tlCacheGone __attribute__((tls_model("initial-exec"))) = false;

struct ThreadCacheOwner {
    ThreadCache cache;
    ThreadCacheOwner() { tlCache = &cache; }
    ~ThreadCacheOwner()
    {
        tlCache = nullptr;
        tlCacheGone = true;
    }
};

ThreadCache *threadCache()
{
    if (tlCache || tlCacheGone)
        return tlCache;
    thread_local ThreadCacheOwner owner __attribute__((tls_model("initial-exec")));
    return tlCache;
}

void releaseChunk(ChunkHeader *c)
{
    ThreadCache *cache = threadCache();
    TESSARIN_POISON(c + 1, kChunkSize - sizeof(ChunkHeader));
    if (!cache || !cache->keepChunk(c)) {
        TESSARIN_UNPOISON(c + 1, kChunkSize - sizeof(ChunkHeader));
        std::free(c);
    }
}

void releaseLarge(LargeHeader *l)
{
    largeBlockHeader(l)->magic = kFreed;
    ThreadCache *cache = pooled() ? threadCache() : nullptr;
    if (cache && cache->keepLarge(l))
        TESSARIN_POISON(largeBlockHeader(l) + 1, l->capacity);
    else
        std::free(l);
}

// ---- large blocks

void linkLarge(Arena &a, LargeHeader *l)
{
    l->prev = nullptr;
    l->next = a.large;
    if (a.large)
        a.large->prev = l;
    a.large = l;
    ++a.blocks;
    a.bytes += l->size;
}

void unlinkLarge(Arena &a, LargeHeader *l)
{
    if (l->prev)
        l->prev->next = l->next;
    else
        a.large = l->next;
    if (l->next)
        l->next->prev = l->prev;
    --a.blocks;
    a.bytes -= l->size;
}

LargeHeader *newLarge(std::size_t size)
{
    ThreadCache *cache = pooled() ? threadCache() : nullptr;
    LargeHeader *l = cache ? cache->takeLarge(size) : nullptr;
    if (l) {
        TESSARIN_UNPOISON(largeBlockHeader(l) + 1, l->capacity);
        return l;
    }
    if (size > SIZE_MAX - sizeof(LargeHeader) - sizeof(BlockHeader))
        outOfMemory(size);
    l = static_cast<LargeHeader *>(systemAlloc(sizeof(LargeHeader) + sizeof(BlockHeader) + size));
    l->capacity = size;
    return l;
}

void *allocLarge(Arena &a, std::size_t size)
{
    LargeHeader *l = newLarge(size);
    l->size = size;
    l->arena = &a;
    BlockHeader *b = largeBlockHeader(l);
    b->magic = kLarge;
    b->size = 0;
    linkLarge(a, l);
    return b + 1;
}

// ---- small blocks

void refill(Arena &a)
{
    ThreadCache *cache = threadCache();
    ChunkHeader *c = cache ? cache->takeChunk() : nullptr;
    if (!c) {
        c = static_cast<ChunkHeader *>(std::aligned_alloc(kChunkSize, kChunkSize));
        if (!c)
            outOfMemory(kChunkSize);
        TESSARIN_POISON(c + 1, kChunkSize - sizeof(ChunkHeader));
    }
    c->arena = &a;
    c->next = a.chunks;
    a.chunks = c;
    a.cursor = reinterpret_cast<char *>(c + 1);
    a.limit = reinterpret_cast<char *>(c) + kChunkSize;
}

void *allocSmall(Arena &a, std::size_t size)
{
    std::size_t cls = sizeClass(size);
    BlockHeader *b = a.freeLists[cls];
    if (b) {
        TESSARIN_UNPOISON(b, sizeof(BlockHeader) + classBytes(cls));
        a.freeLists[cls] = nextFree(b);
        // The next block of the list is read by the next allocation of this
        // size: start fetching it now, lists run through much memory.
        __builtin_prefetch(a.freeLists[cls], 1);
    } else {
        std::size_t total = sizeof(BlockHeader) + classBytes(cls);
        if (static_cast<std::size_t>(a.limit - a.cursor) < total)
            refill(a);
        b = reinterpret_cast<BlockHeader *>(a.cursor);
        a.cursor += total;
        TESSARIN_UNPOISON(b, total);
    }
    b->magic = kSmall;
    b->size = static_cast<std::uint32_t>(size);
    ++a.blocks;
    a.bytes += size;
    return b + 1;
}

void freeSmall(Arena &a, BlockHeader *b)
{
    std::size_t cls = sizeClass(b->size);
    --a.blocks;
    a.bytes -= b->size;
    b->magic = kFreed;
    nextFree(b) = a.freeLists[cls];
    a.freeLists[cls] = b;
    TESSARIN_POISON(b + 1, classBytes(cls));
}

void *allocIn(Arena &a, std::size_t size)
{
    if (size <= Arena::kSmallMax && pooled())
        return allocSmall(a, size);
    return allocLarge(a, size);
}

void freeIn(Arena &a, BlockHeader *b)
{
    if (b->magic == kSmall) {
        freeSmall(a, b);
    } else {
        LargeHeader *l = largeOf(b);
        unlinkLarge(a, l);
        releaseLarge(l);
    }
}

} // namespace

namespace {

Arena &arenaOf(const void *block)
{
    auto *b = const_cast<BlockHeader *>(static_cast<const BlockHeader *>(block) - 1);
    return b->magic == kSmall ? *chunkOf(b)->arena : *largeOf(b)->arena;
}

} // namespace

bool inRequestMemory(const void *block)
{
    // Only the context shared by threads outside requests has a lock.
    return !arenaOf(block).lock;
}

void *allocBeside(const void *block, std::size_t size)
{
    Arena &a = arenaOf(block);
    if (a.lock) {
        std::lock_guard<std::mutex> g(*a.lock);
        return allocIn(a, size);
    }
    return allocIn(a, size);
}

namespace {
// Set by the front end before requests begin; read by request threads.
std::atomic<StringLender *> stringLender{nullptr};
// Lent buffers held by all threads: while there are none, a free does not
// look for one. A thread sees its own count exactly, which is all it needs.
std::atomic<std::size_t> lentHeld{0};
// Strings below this size are copied: lending costs a map entry.
constexpr std::size_t kLentMin = 1u << 20;
} // namespace

void setStringLender(StringLender *lender)
{
    stringLender.store(lender, std::memory_order_release);
}

void *lentToken(const char *bytes, std::size_t length)
{
    const Arena &a = current().arena;
    if (a.lent.empty())
        return nullptr;
    auto it = a.lent.find(bytes);
    return it != a.lent.end() && it->second.bytes == length + 1 ? it->second.token : nullptr;
}

bool listLent(const void *bytes, std::size_t size, void *token)
{
    Arena &a = current().arena;
    if (a.lock || !stringLender.load(std::memory_order_acquire))
        return false;
    try {
        if (!a.lent.emplace(bytes, Arena::Lent{token, size}).second)
            return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++a.blocks;
    a.bytes += size;
    lentHeld.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void giveBackToken(void *token)
{
    if (StringLender *lender = stringLender.load(std::memory_order_acquire))
        lender->giveBack(token);
}

namespace {

// The lent buffer `ptr` of the thread's request given back; false when it
// is none.
bool giveBackLent(const void *ptr)
{
    Arena &a = current().arena;
    if (a.lent.empty())
        return false;
    auto it = a.lent.find(ptr);
    if (it == a.lent.end())
        return false;
    Arena::Lent l = it->second;
    a.lent.erase(it);
    lentHeld.fetch_sub(1, std::memory_order_relaxed);
    --a.blocks;
    a.bytes -= l.bytes;
    giveBackToken(l.token);
    return true;
}

// A failure injected into this allocation, if one is due (see _emalloc).
void countAllocation(Arena &a)
{
    if (a.failAt && !current().frames.empty() && ++a.allocations == a.failAt) {
        a.failAt = 0;
        throw std::bad_alloc();
    }
}

} // namespace

Request::Leaks Arena::releaseAll()
{
    Request::Leaks leaks{blocks, bytes};
    for (auto &held : lent)
        giveBackToken(held.second.token);
    lentHeld.fetch_sub(lent.size(), std::memory_order_relaxed);
    lent.clear();
    while (large) {
        LargeHeader *l = large;
        unlinkLarge(*this, l);
        releaseLarge(l);
    }
    while (chunks) {
        ChunkHeader *c = chunks;
        chunks = c->next;
        releaseChunk(c);
    }
    cursor = limit = nullptr;
    for (BlockHeader *&head : freeLists)
        head = nullptr;
    blocks = 0;
    bytes = 0;
    return leaks;
}

Arena::~Arena()
{
    releaseAll();
}

} // namespace tessarin::host::detail

namespace tessarin_engine {

using tessarin::host::detail::Arena;
using tessarin::host::detail::BlockHeader;

static char emptyStringStorage[1] = {0};
char *empty_string = emptyStringStorage;

void *_emalloc(size_t size)
{
    Arena &a = tessarin::host::detail::current().arena;
    if (a.lock) {
        std::lock_guard<std::mutex> g(*a.lock);
        return tessarin::host::detail::allocIn(a, size);
    }
    // Injected failures: only a request's own arena counts, and only while
    // a module's function or handler runs (a frame is pushed).
    tessarin::host::detail::countAllocation(a);
    return tessarin::host::detail::allocIn(a, size);
}

char *tessarin_string_buffer(size_t length)
{
    namespace d = tessarin::host::detail;
    Arena &a = d::current().arena;
    tessarin::host::StringLender *lender = d::stringLender.load(std::memory_order_acquire);
    // Only a request's own arena borrows: the shared one outlives requests.
    if (length < d::kLentMin || !lender || a.lock || length == SIZE_MAX)
        return static_cast<char *>(_emalloc(length + 1));
    d::countAllocation(a);
    char *bytes = nullptr;
    void *token = lender->lend(length, &bytes);
    if (token && d::listLent(bytes, length + 1, token))
        return bytes;
    if (token)
        lender->giveBack(token);
    return static_cast<char *>(d::allocIn(a, length + 1));
}

void _efree(void *ptr)
{
    // The shared empty string is never freed, whoever passes it.
    if (!ptr || ptr == empty_string)
        return;
    if (tessarin::host::detail::lentHeld.load(std::memory_order_relaxed) &&
        tessarin::host::detail::giveBackLent(ptr))
        return;
    BlockHeader *b = static_cast<BlockHeader *>(ptr) - 1;
    if (b->magic != tessarin::host::detail::kSmall && b->magic != tessarin::host::detail::kLarge)
        tessarin::host::detail::badFree(ptr);
    Arena &a = b->magic == tessarin::host::detail::kSmall
                   ? *tessarin::host::detail::chunkOf(b)->arena
                   : *tessarin::host::detail::largeOf(b)->arena;
    if (a.lock) {
        std::lock_guard<std::mutex> g(*a.lock);
        tessarin::host::detail::freeIn(a, b);
    } else {
        tessarin::host::detail::freeIn(a, b);
    }
}

char *_estrndup(const char *s, uint length)
{
    auto *copy = static_cast<char *>(_emalloc(length + 1));
    if (length)
        std::memcpy(copy, s, length);
    copy[length] = '\0';
    return copy;
}

char *_estrdup(const char *s)
{
    return _estrndup(s, static_cast<uint>(std::strlen(s)));
}

char *_strdup(const char *s)
{
    return ::strdup(s);
}

} // namespace tessarin_engine
