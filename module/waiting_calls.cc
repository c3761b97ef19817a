// The entry point, beside get_module, through which the host asks for the
// function a signal handler calls to give up the call that waits.
#include "orb/waiting.h"

namespace {

void giveUp()
{
    tessarin::orb::abandonWaitingCall();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void (*tessarin_waiting_calls())()
{
    tessarin::orb::armWaitingCalls();
    return giveUp;
}
