// Per-thread resources. Each thread that calls the engine has a context
// whose first field is its slot table, so `*tsrm_ls` is that table and slot
// `id` lives at index id - 1. The table has a fixed capacity, so other
// threads never see it move while a new id is being allocated.
#include "state.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tessarin::host::detail {
namespace {

constexpr int kMaxSlots = 256;

struct SlotType {
    std::size_t size;
    e::ts_allocate_ctor ctor;
    e::ts_allocate_dtor dtor;
};

struct ThreadContext {
    void **storage; // first: the engine reaches slots through *tsrm_ls
    // Slots made; grows under tsLock while the owner thread may read it.
    std::atomic<int> count;
    pthread_t thread;
};

// Bumped whenever a context is destroyed: a thread's cached context is
// good only while the generation it was cached in lasts.
std::atomic<unsigned> contextsGeneration{0};
struct CachedContext {
    ThreadContext *context = nullptr;
    unsigned generation = 0;
};
// Initial-exec, as the request context: no call to find it, and nothing
// for the leak checker to trace at exit.
thread_local CachedContext tlContext __attribute__((tls_model("initial-exec")));
// The context of another thread this one works for, null: its own.
thread_local ThreadContext *tlAdopted __attribute__((tls_model("initial-exec"))) = nullptr;
// Whether this thread has a context of its own: one that only worked in
// another's has nothing to free as it ends (and takes no lock for it).
thread_local bool tlHasOwn __attribute__((tls_model("initial-exec"))) = false;

std::recursive_mutex &tsLock()
{
    static auto *m = new std::recursive_mutex;
    return *m;
}
std::vector<SlotType> &slotTypes()
{
    static auto *v = new std::vector<SlotType>;
    return *v;
}
std::map<pthread_t, ThreadContext *> &contexts()
{
    static auto *m = new std::map<pthread_t, ThreadContext *>;
    return *m;
}

void ***asTsrm(ThreadContext *c)
{
    return reinterpret_cast<void ***>(c);
}

void constructSlot(ThreadContext *c, int index)
{
    const SlotType &t = slotTypes()[index];
    c->storage[index] = std::calloc(1, t.size ? t.size : 1);
    if (t.ctor)
        t.ctor(c->storage[index], asTsrm(c));
    c->count.store(index + 1, std::memory_order_release);
}

// Runs the slot destructors, newest slot first; the caller holds tsLock.
void destroyContext(ThreadContext *c)
{
    contextsGeneration.fetch_add(1, std::memory_order_release);
    for (int i = c->count - 1; i >= 0; --i) {
        if (i < static_cast<int>(slotTypes().size()) && slotTypes()[i].dtor)
            slotTypes()[i].dtor(c->storage[i], asTsrm(c));
        std::free(c->storage[i]);
    }
    delete[] c->storage;
    delete c;
}

// Frees the thread's context when the thread ends.
struct ThreadExit {
    ~ThreadExit() { freeThreadResources(); }
};
// Makes sure this thread's exit hook exists. Inside a function, so that its
// guard is initial-exec too (a namespace-scope one shares the compiler's
// __tls_guard, which is dynamic TLS in a shared library).
void armThreadExit()
{
    thread_local ThreadExit hook __attribute__((tls_model("initial-exec")));
    (void)hook;
}

ThreadContext *contextOf(pthread_t thread, bool create)
{
    auto &all = contexts();
    auto it = all.find(thread);
    if (it != all.end())
        return it->second;
    if (!create)
        return nullptr;
    auto *c = new ThreadContext{new void *[kMaxSlots](), { 0 }, thread};
    if (thread == pthread_self())
        tlHasOwn = true;
    all[thread] = c;
    for (int i = 0; i < static_cast<int>(slotTypes().size()); ++i)
        constructSlot(c, i);
    return c;
}

// The calling thread's context, made on first use. Found without the lock
// once cached: each engine call asks for it, often several times.
ThreadContext *ownContext()
{
    if (ThreadContext *adopted = tlAdopted)
        return adopted;
    CachedContext &cached = tlContext;
    const unsigned generation = contextsGeneration.load(std::memory_order_acquire);
    if (cached.context && cached.generation == generation)
        return cached.context;
    std::lock_guard<std::recursive_mutex> g(tsLock());
    ThreadContext *c = contextOf(pthread_self(), true);
    cached = {c, contextsGeneration.load(std::memory_order_relaxed)};
    return c;
}

} // namespace

void ***threadResources()
{
    armThreadExit();
    return asTsrm(ownContext());
}

void *adoptedThreadResources()
{
    return tlAdopted;
}

void adoptThreadResources(void *resources)
{
    tlAdopted = static_cast<ThreadContext *>(resources);
}

void freeThreadResources()
{
    if (!tlHasOwn)
        return;
    tlHasOwn = false;
    std::lock_guard<std::recursive_mutex> g(tsLock());
    auto it = contexts().find(pthread_self());
    if (it == contexts().end())
        return;
    ThreadContext *c = it->second;
    contexts().erase(it);
    destroyContext(c);
}

void freeAllThreadResources()
{
    std::lock_guard<std::recursive_mutex> g(tsLock());
    for (auto &entry : contexts())
        destroyContext(entry.second);
    contexts().clear();
}

void resetThreadResourceTypes()
{
    std::lock_guard<std::recursive_mutex> g(tsLock());
    slotTypes().clear();
}

} // namespace tessarin::host::detail

namespace tessarin_engine {

using namespace tessarin::host::detail;

ts_rsrc_id ts_allocate_id(ts_rsrc_id *rsrc_id, size_t size, ts_allocate_ctor ctor,
                          ts_allocate_dtor dtor)
{
    armThreadExit();
    std::lock_guard<std::recursive_mutex> g(tsLock());
    if (slotTypes().size() >= static_cast<std::size_t>(kMaxSlots)) {
        std::fprintf(stderr, "tessarin host: no per-thread slot left\n");
        std::abort();
    }
    slotTypes().push_back({size, ctor, dtor});
    int index = static_cast<int>(slotTypes().size()) - 1;
    ts_rsrc_id id = index + 1;
    if (rsrc_id)
        *rsrc_id = id;
    contextOf(pthread_self(), true);
    // Threads that already exist get the new slot now.
    for (auto &entry : contexts())
        if (entry.second->count == index)
            constructSlot(entry.second, index);
    return id;
}

void *ts_resource_ex(ts_rsrc_id id, THREAD_T *th_id)
{
    armThreadExit();
    ThreadContext *c = nullptr;
    std::unique_lock<std::recursive_mutex> g;
    pthread_t thread = th_id ? static_cast<pthread_t>(*th_id) : pthread_self();
    if (thread == pthread_self()) {
        c = ownContext();
    } else {
        g = std::unique_lock<std::recursive_mutex>(tsLock());
        c = contextOf(thread, false);
    }
    if (!c)
        return nullptr;
    if (id == 0)
        return c;
    if (id < 0 || id > c->count.load(std::memory_order_acquire))
        return nullptr;
    return c->storage[id - 1];
}

} // namespace tessarin_engine
