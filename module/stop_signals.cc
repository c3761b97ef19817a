/*
 * Catches the stop signals while at least one StopSignals exists. The constructor saves each
 * signal's earlier action and puts onSignal in its place; the destructor uses what was saved to
 * undo that. In between, the handler notes a signal in two atomics, which raised() and passedOn()
 * read from any thread. The mutex guards only installing and restoring, and the handler takes no
 * lock.
 */
#include "module/stop_signals.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGQUIT};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// tessarin_run may run on several threads at once: the first installs, the
// last restores, under this lock.
std::mutex installing;
struct sigaction previous[kCount];
bool installed[kCount];
int depth = 0;
// Written by the handler, read by every serving thread: lock-free atomics,
// which a signal handler may use.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> raisedSignal{0};
std::atomic<int> passedOnSignal{0};

bool isFunction(const struct sigaction &action)
{
    // SA_SIGINFO tells which of the two handler fields is valid; SIG_DFL and SIG_IGN are markers
    // that must not be called.
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void onSignal(int signal, siginfo_t *info, void *context)
{
    raisedSignal = signal;
    for (int i = 0; i < kCount; ++i) {
        if (kSignals[i] != signal || !isFunction(previous[i]))
            continue;
        passedOnSignal = 1;
        if (previous[i].sa_flags & SA_SIGINFO)
            previous[i].sa_sigaction(signal, info, context);
        else
            previous[i].sa_handler(signal);
    }
}

} // namespace

StopSignals::StopSignals()
{
    std::lock_guard<std::mutex> lock(installing);
    // Only the step from 0 to 1 goes on. A second instance returns here without clearing the
    // flags, so it also sees a signal noted before it was made.
    if (depth++ > 0)
        return;
    raisedSignal = 0;
    passedOnSignal = 0;
    for (int i = 0; i < kCount; ++i) {
        installed[i] = false;
        // The earlier action is read before ours is installed, because onSignal may need it at
        // once. A signal skipped here keeps installed[i] false, so the destructor leaves it alone.
        if (sigaction(kSignals[i], nullptr, &previous[i]) != 0 ||
            (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN))
            continue;
        struct sigaction ours {};
        ours.sa_sigaction = onSignal;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        installed[i] = sigaction(kSignals[i], &ours, nullptr) == 0;
    }
}

StopSignals::~StopSignals()
{
    std::lock_guard<std::mutex> lock(installing);
    if (--depth > 0)
        return;
    for (int i = 0; i < kCount; ++i)
        if (installed[i])
            sigaction(kSignals[i], &previous[i], nullptr);
}

bool StopSignals::raised() const
{
    return raisedSignal != 0;
}

bool StopSignals::passedOn() const
{
    return passedOnSignal != 0;
}
