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
        TESSARIN_CORBA_GUARD([&] { TessarinGlobals::current()->orb()->run(); });
    });
}
