// The module's script functions.
#include "framework/zppexception.h"
#include "module/entry.h"
#include "module/stop_signals.h"
#include "orb/handoff.h"
#include "state/corba_guard.h"

ZppValue fetchSingleArgument(int argumentCount)
{
    zval **argument = nullptr;
    if (argumentCount != 1 || zend_get_parameters_ex(1, &argument) != SUCCESS || !argument)
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    return ZppValue(*argument);
}

void tessarin_run(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)return_value;
    (void)this_ptr;
    (void)return_value_used;
    (void)tsrm_ls;
    ZPP_GUARD([&] {
        if (ZEND_NUM_ARGS() != 0)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        // omniORB answers upcalls on its worker threads, which hand the
        // requests for this thread's served objects to its queue: serving
        // the queue takes the place of ORB::run until the ORB shuts down,
        // or SIGTERM, SIGINT or SIGQUIT arrives.
        TESSARIN_CORBA_GUARD([&] {
            TessarinGlobals *globals = TessarinGlobals::current();
            CORBA::ORB_ptr orb = globals->orb();
            std::shared_ptr<tessarin::orb::HandOff> handOff = globals->handOff();
            StopSignals signals;
            handOff->serve([&] { return signals.raised() || tessarin::orb::orbShutDown(orb); });
            // A script's own handler decides; otherwise the ORB shuts down in
            // order, the requests in progress answered meanwhile, and the
            // script goes on to its end and its shutdown functions.
            if (signals.raised() && !signals.passedOn() && !tessarin::orb::orbShutDown(orb))
                handOff->serveWhile([orb] { orb->shutdown(true); });
        });
    });
}
