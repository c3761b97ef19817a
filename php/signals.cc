// A call that waits while a signal arrives for which the script has a pcntl
// handler: PHP's own blocking functions return early then (sleep(),
// stream_select() failing with EINTR), and so does the call. The handler
// that pcntl_signal installs is chained to one that also gives up the
// layer's waiting call, which ends with a system exception (one warning);
// PHP then runs the script's handler as after any function.
#include "frontend.h"

#include "Zend/zend_signal.h"

#include <csignal>

namespace tessarin::php {
namespace {

zif_handler pcntlSignal = nullptr;
host::GiveUpWaitingCall giveUp = nullptr;
// Written before ours is installed for a signal, read by ours.
struct sigaction chained[NSIG];

void onScriptSignal(int signal, siginfo_t *info, void *context)
{
    const struct sigaction &next = chained[signal];
    if (next.sa_flags & SA_SIGINFO)
        next.sa_sigaction(signal, info, context);
    else
        next.sa_handler(signal);
#ifdef ZEND_SIGNALS
    // PHP's deferring handler stands for every choice, SIG_IGN among them.
    void *choice = SIGG(handlers)[signal - 1].handler;
    if (choice == reinterpret_cast<void *>(SIG_DFL) || choice == reinterpret_cast<void *>(SIG_IGN))
        return;
#endif
    giveUp();
}

bool isFunction(const struct sigaction &action)
{
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr && action.sa_sigaction != onScriptSignal;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

PHP_FUNCTION(pcntl_signal_giving_up_calls)
{
    pcntlSignal(INTERNAL_FUNCTION_PARAM_PASSTHRU);
    if (Z_TYPE_P(return_value) != IS_TRUE || ZEND_NUM_ARGS() < 1)
        return;
    zval *number = ZEND_CALL_ARG(execute_data, 1);
    if (Z_TYPE_P(number) != IS_LONG || Z_LVAL_P(number) < 1 || Z_LVAL_P(number) >= NSIG)
        return;
    int signal = static_cast<int>(Z_LVAL_P(number));
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || !isFunction(current))
        return;
    if (!giveUp && !(giveUp = driver()->waitingCalls()))
        return;
    chained[signal] = current;
    struct sigaction ours = current;
    ours.sa_flags |= SA_SIGINFO;
    ours.sa_sigaction = onScriptSignal;
    sigaction(signal, &ours, nullptr);
}

} // namespace

void wrapPcntlSignal()
{
    if (pcntlSignal)
        return;
    auto *f = static_cast<zend_function *>(
        zend_hash_str_find_ptr(CG(function_table), "pcntl_signal", sizeof "pcntl_signal" - 1));
    if (!f || f->type != ZEND_INTERNAL_FUNCTION)
        return;
    pcntlSignal = f->internal_function.handler;
    f->internal_function.handler = zif_pcntl_signal_giving_up_calls;
}

} // namespace tessarin::php
