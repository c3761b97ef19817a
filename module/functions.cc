// The module's script functions.
#include "framework/zppexception.h"
#include "module/corba_guard.h"
#include "module/tessarin.h"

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
        // the queue takes the place of ORB::run until the ORB shuts down.
        TESSARIN_CORBA_GUARD([&] {
            TessarinGlobals *globals = TessarinGlobals::current();
            globals->handOff()->serve(globals->orb());
        });
    });
}
