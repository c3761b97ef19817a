// Which context the engine calls of a thread work in: the thread's running
// request, or the background context shared by code outside requests
// (module start-up, threads of other libraries).
#include "state.h"

namespace tessarin::host::detail {
namespace {

// Initial-exec: read at every allocation, so without a call to find it.
thread_local Context *tlRequest __attribute__((tls_model("initial-exec"))) = nullptr;

std::mutex backgroundLock;

} // namespace

Context &background()
{
    static Context *c = [] {
        auto *ctx = new Context; // lives as long as the process
        ctx->arena.lock = &backgroundLock;
        return ctx;
    }();
    return *c;
}

Context &current()
{
    return tlRequest ? *tlRequest : background();
}

Context *currentRequest()
{
    return tlRequest;
}

void setCurrentRequest(Context *c)
{
    tlRequest = c;
}

Engine &engine()
{
    static Engine *e = new Engine; // used by thread-exit hooks after static destruction
    return *e;
}

} // namespace tessarin::host::detail

namespace tessarin_engine {

using namespace tessarin::host::detail;

void tessarin_thread_state_get(tessarin_thread_state *state)
{
    const WatchState watches = watchState();
    *state = {threadResources(), currentRequest(), tlInfoSink,
              watches.innermost, watches.watching, watches.watchingTables};
}

void tessarin_thread_state_set(const tessarin_thread_state *state)
{
    static const tessarin_thread_state own{};
    if (!state)
        state = &own;
    adoptThreadResources(state->resources);
    setCurrentRequest(static_cast<Context *>(state->request));
    tlInfoSink = static_cast<tessarin::host::Sink *>(state->sink);
    setWatchState({state->innermost, state->watching, state->watchingTables});
}

} // namespace tessarin_engine
