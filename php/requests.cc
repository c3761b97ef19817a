// Deferred requests as PHP sees them: tessarin_send, the class
// TessarinRequest, and the waits. The layer writes a reply's out and inout
// values into the arguments it kept at send; the PHP variables they were
// passed as get them at the request's wait(), as a call's get them when it
// returns.
#include "frontend.h"
#include "tessarin_arginfo.h"

#include "Zend/zend_exceptions.h"
#include "Zend/zend_fibers.h"

#include <cstring>
#include <memory>

namespace tessarin::php {
namespace {

// What a request kept of its send for its wait: the arguments as the layer
// holds them and the PHP references they were passed as (one held each).
struct Kept {
    zend_object *request; // not held: forgetRequest comes first
    CallArgs args;
    std::vector<zend_reference *> refs; // null for an argument passed by value
    Kept() = default;
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;
    ~Kept()
    {
        for (zend_reference *ref : refs) {
            if (!ref)
                continue;
            zval held;
            ZVAL_REF(&held, ref);
            zval_ptr_dtor(&held);
        }
    }
};
// Shared: a wait holds its entry while served methods run, which may wait
// for the same request themselves.
std::vector<std::shared_ptr<Kept>> kept;

std::shared_ptr<Kept> keptFor(zend_object *request)
{
    for (auto &k : kept)
        if (k->request == request)
            return k;
    return nullptr;
}

void drop(zend_object *request)
{
    std::vector<std::shared_ptr<Kept>> gone;
    for (auto it = kept.begin(); it != kept.end();) {
        if ((*it)->request == request) {
            gone.push_back(std::move(*it));
            it = kept.erase(it);
        } else {
            ++it;
        }
    }
    // Released once `kept` is whole again: releasing a reference can run
    // destructors that come back here.
}

// A wait runs served methods of the script while it blocks in the layer:
// none of them may suspend the fiber the wait runs in, across the C++ frames
// below it.
struct NoFiberSwitch {
    NoFiberSwitch() { zend_fiber_switch_block(); }
    ~NoFiberSwitch() { zend_fiber_switch_unblock(); }
    NoFiberSwitch(const NoFiberSwitch &) = delete;
    NoFiberSwitch &operator=(const NoFiberSwitch &) = delete;
};

void sendRequest(INTERNAL_FUNCTION_PARAMETERS)
{
    callLayerFunction(execute_data, return_value, [&](CallArgs &args) {
        if (Z_TYPE_P(return_value) != IS_OBJECT || !args.anyReference)
            return;
        auto k = std::make_shared<Kept>();
        k->request = Z_OBJ_P(return_value);
        zval *arg = ZEND_CALL_ARG(execute_data, 1);
        for (std::size_t i = 0; i < args.raw.size(); ++i, ++arg) {
            zend_reference *ref = Z_ISREF_P(arg) ? Z_REF_P(arg) : nullptr;
            if (ref)
                GC_ADDREF(ref);
            k->refs.push_back(ref);
        }
        k->args = std::move(args);
        kept.push_back(std::move(k));
    });
    resumeBailout();
}

void waitFunction(INTERNAL_FUNCTION_PARAMETERS)
{
    {
        NoFiberSwitch blocked;
        callLayerFunction(execute_data, return_value, nullptr);
    }
    resumeBailout();
}

HostValue &layerObject(zend_execute_data *execute_data)
{
    Object *self = objectOf(Z_OBJ_P(ZEND_THIS));
    if (!self->handle)
        throw std::runtime_error("the object has no engine value");
    return *self->handle;
}

bool layerIsReady(HostValue &request)
{
    std::vector<HostValue *> none;
    Handle ready(driver()->callMethod(request, "isReady", none));
    return driver()->type(*ready) == host::Type::Bool && driver()->asBool(*ready);
}

PHP_METHOD(TessarinRequest, wait)
{
    zval *milliseconds = nullptr;
    ZEND_PARSE_PARAMETERS_START(0, 1)
    Z_PARAM_OPTIONAL
    Z_PARAM_ZVAL(milliseconds)
    ZEND_PARSE_PARAMETERS_END();
    {
        NoFiberSwitch blocked;
        guarded([&] {
            HostValue &request = layerObject(execute_data);
            std::vector<Handle> handles;
            std::vector<HostValue *> raw;
            if (milliseconds && Z_TYPE_P(milliseconds) != IS_NULL) {
                handles.push_back(toHost(milliseconds));
                raw.push_back(handles.back().get());
            }
            Handle result;
            auto wait = [&] { result = Handle(driver()->callMethod(request, "wait", raw)); };
            zend_object *self = Z_OBJ_P(ZEND_THIS);
            std::shared_ptr<Kept> k = keptFor(self);
            if (!k) {
                wait();
            } else {
                k->args.written = driver()->watchWrites(k->args.raw, wait);
                for (std::size_t i = 0; i < k->refs.size(); ++i)
                    if (k->refs[i])
                        writeBackInto(k->refs[i], k->args, i);
                // Once the reply is taken, later waits write nothing more.
                if (layerIsReady(request))
                    drop(self);
            }
            toPhp(*result, return_value);
        });
    }
    resumeBailout();
}

PHP_METHOD(TessarinRequest, isReady)
{
    ZEND_PARSE_PARAMETERS_NONE();
    guarded([&] { RETVAL_BOOL(layerIsReady(layerObject(execute_data))); });
    resumeBailout();
}

PHP_METHOD(TessarinRequest, __construct) {}

const zend_function_entry methods[] = {
    PHP_ME(TessarinRequest, __construct, arginfo_class_TessarinRequest___construct,
           ZEND_ACC_PRIVATE)
        PHP_ME(TessarinRequest, wait, arginfo_class_TessarinRequest_wait, ZEND_ACC_PUBLIC)
            PHP_ME(TessarinRequest, isReady, arginfo_class_TessarinRequest_isReady, ZEND_ACC_PUBLIC)
                PHP_FE_END};

} // namespace

zif_handler requestFunctionHandler(const std::string &name)
{
    if (name == "tessarin_send")
        return sendRequest;
    if (name == "tessarin_wait_all" || name == "tessarin_wait_any")
        return waitFunction;
    return nullptr;
}

bool isRequestClass(zend_class_entry *ce)
{
    return ZSTR_LEN(ce->name) == std::strlen("TessarinRequest") &&
           std::strcmp(ZSTR_VAL(ce->name), "TessarinRequest") == 0;
}

const zend_function_entry *requestMethods()
{
    return methods;
}

void forgetRequest(zend_object *object)
{
    if (!kept.empty())
        drop(object);
}

void releaseRequests()
{
    auto all = std::move(kept);
    kept.clear();
}

} // namespace tessarin::php
