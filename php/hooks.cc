// tessarin_on_request and tessarin_on_reply: whatever callable PHP passes
// reaches the layer as a Closure, which the layer calls through __invoke.
#include "frontend.h"

#include "Zend/zend_closures.h"

namespace tessarin::php {
namespace {

// Serves both hook functions: the name of the running entry, read below, selects the layer
// function to call.
void registerHook(INTERNAL_FUNCTION_PARAMETERS)
{
    zend_fcall_info fci = empty_fcall_info;
    zend_fcall_info_cache fcc = empty_fcall_info_cache;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_FUNC_OR_NULL(fci, fcc)
    ZEND_PARSE_PARAMETERS_END();
    zval closure;
    ZVAL_NULL(&closure);
    // A null argument leaves the closure null, and that null is still passed to the layer.
    if (ZEND_FCI_INITIALIZED(fci)) {
        if (Z_TYPE(fci.function_name) == IS_OBJECT &&
            Z_OBJCE(fci.function_name) == zend_ce_closure) {
            // Takes a reference of its own, so that the release at the end is right for both
            // branches.
            ZVAL_COPY(&closure, &fci.function_name);
        } else {
            // Borrows the object without a reference, so it is never released here; the new
            // closure takes its own.
            zval self;
            ZVAL_UNDEF(&self);
            if (fcc.object)
                ZVAL_OBJ(&self, fcc.object);
            zend_create_fake_closure(&closure, fcc.function_handler, fcc.calling_scope,
                                     fcc.called_scope, fcc.object ? &self : nullptr);
        }
    }
    zend_string *name = EX(func)->common.function_name;
    guarded([&] {
        Handle hook = toHost(&closure);
        std::vector<HostValue *> args{hook.get()};
        Handle result(driver()->call(std::string(ZSTR_VAL(name), ZSTR_LEN(name)), args));
    });
    // Released before resumeBailout, which may jump away and not return here.
    zval_ptr_dtor(&closure);
    resumeBailout();
}

} // namespace

zif_handler hookFunctionHandler(const std::string &name)
{
    if (name == "tessarin_on_request" || name == "tessarin_on_reply")
        return registerHook;
    return nullptr;
}

} // namespace tessarin::php
