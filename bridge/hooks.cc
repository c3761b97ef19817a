/*
 * Lets a script take part in its outgoing calls: a request hook can add service contexts before a
 * call is sent, and a reply hook learns how it ended and how long it took. Both hooks sit in one
 * object per thread, made when the first is set and gone when the request ends. sendHooked wraps a
 * whole call, while deferredContexts and reportDeferred are the two halves for a deferred one.
 * callHooked must have answered true before sendHooked or deferredContexts is called, since they
 * use the current hooks unchecked.
 */
#include "bridge/hooks.h"

#include <chrono>
#include <cstring>

#include "framework/zppexception.h"
#include "framework/zppobject.h"
#include "framework/zval_array.h"
#include "host/script_failure.h"

namespace {

// The hooks of the request in progress: a native object of the request's
// resource list, so that its end (a php-fpm worker's next request) finds
// none registered.
class CallHooks : public ZppObject {
public:
    ~CallHooks() override;
    ZppClass *getClass() override { return nullptr; }

    // An empty value means that this hook is not set; the two are independent of each other.
    ZppValue request;
    ZppValue reply;
};

// Static TLS: dynamic TLS in a library the host dlopens makes
// LeakSanitizer's tracer crash at exit.
thread_local CallHooks *current __attribute__((tls_model("initial-exec"))) = nullptr;
// True while a hook runs. callHooked and reportDeferred look at it, so that a call made inside a
// hook does not set off the hooks again without end.
thread_local bool inHook __attribute__((tls_model("initial-exec"))) = false;

// Clears the thread's pointer with the object, so that the next request makes a new one instead of
// reaching freed memory.
CallHooks::~CallHooks()
{
    if (current == this)
        current = nullptr;
}

// Only the two setters come here. The call paths read `current` directly, so a request that sets
// no hook never creates the object.
CallHooks &hooks()
{
    // Never bound to a script value: it stays until the request ends.
    if (!current)
        current = new CallHooks();
    return *current;
}

// NULL removes the hook and an object replaces it. Anything else throws before the slot is
// touched, so the earlier hook stays. Whether the object can be invoked is not checked here.
void setHook(ZppValue &slot, ZppValue &hook)
{
    if (hook.type() != IS_NULL && hook.type() != IS_OBJECT)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    if (hook.type() == IS_NULL)
        slot.release();
    else
        slot = hook;
}

// Copies n bytes and adds a terminating zero, which is not part of the length; bytes with zeros
// inside survive. The old value of `v` is not released, so it must own nothing.
void setString(zval *v, const char *bytes, std::size_t n)
{
    char *copy = tessarin_string_buffer(n);
    std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    v->value.str.len = static_cast<int>(n);
    v->value.str.val = copy;
    v->type = IS_STRING;
}

// Hash keys count their terminating zero, so "minor" is passed with length 6. The table keeps the
// pointer and takes over the caller's reference to `value`.
void put(zval *array, const char *key, zval *value)
{
    zend_hash_add_or_update(array->value.ht, key, static_cast<uint>(std::strlen(key) + 1), &value,
                            sizeof(zval *), nullptr, HASH_UPDATE);
}

zval *stringValue(const std::string &s)
{
    zval *v = newValue();
    setString(v, s.data(), s.size());
    return v;
}

// Calls the hook; false when it threw or the script is ending.
bool runHook(ZppValue &hook, ZvalArray &args)
{
    // The destructor clears the flag on every way out, exceptions included; left set, it would
    // silence the hooks from then on.
    struct Inside {
        Inside() { inHook = true; }
        ~Inside() { inHook = false; }
    } inside;
    ZppValue method = ZppValue::adopt(newValue());
    method.setString("__invoke");
    ZppValue result = ZppValue::adopt(newValue());
    zval *object = hook.get();
    TSRMLS_FETCH();
    // A script failure becomes false, so that the callers can report it with the name of the
    // operation.
    try {
        return call_user_function(nullptr, &object, method.get(), result.get(), args.count,
                                  args.items TSRMLS_CC) != FAILURE;
    } catch (const tessarin::host::ScriptFailure &) {
        return false;
    }
}

// The contexts the request hook left in its array: integer ids, string
// bytes.
tessarin::orb::ServiceContexts contextsOf(zval *array, const char *operation)
{
    tessarin::orb::ServiceContexts contexts;
    if (array->type != IS_ARRAY)
        throw ZppError(std::string("The request hook made its contexts no array: \"") + operation +
                           "\" not sent",
                       __FILE__, __LINE__);
    HashTable *table = array->value.ht;
    HashPosition pos;
    zend_hash_internal_pointer_reset_ex(table, &pos);
    void *data = nullptr;
    for (; zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS;
         zend_hash_move_forward_ex(table, &pos)) {
        char *key = nullptr;
        uint keyLength = 0;
        ulong id = 0;
        zval *value = *static_cast<zval **>(data);
        // An id must fit the 32 bits of a service context id. A key of -1 turns into a huge
        // unsigned number and is refused too. One bad entry stops the call, rather than being
        // skipped.
        if (zend_hash_get_current_key_ex(table, &key, &keyLength, &id, 0, &pos) !=
                HASH_KEY_IS_LONG ||
            id > 0xffffffffUL || value->type != IS_STRING)
            throw ZppError(std::string("The request hook gave a context that is not id => "
                                       "bytes: \"") +
                               operation + "\" not sent",
                           __FILE__, __LINE__);
        contexts.emplace_back(
            static_cast<CORBA::ULong>(id),
            std::string(value->value.str.val, static_cast<std::size_t>(value->value.str.len)));
    }
    return contexts;
}

// The defaults describe a call that succeeded; the failure paths overwrite them.
struct Outcome {
    const char *kind = "success";
    std::string exception; // repository id or system exception name
    long minor = 0;
};

// Hands the hook one array in which all six keys are present whatever the outcome, so a script
// need not test for them. Both callers have checked that a reply hook is set.
void reportCall(const char *operation, const std::string &target, double seconds,
                const Outcome &outcome)
{
    ZvalArray args(1, true);
    zval *event = args.at(0);
    array_init(event);
    put(event, "operation", stringValue(operation));
    put(event, "target", stringValue(target));
    zval *duration = newValue();
    duration->type = IS_DOUBLE;
    duration->value.dval = seconds;
    put(event, "duration", duration);
    put(event, "outcome", stringValue(outcome.kind));
    zval *exception = newValue();
    if (!outcome.exception.empty())
        setString(exception, outcome.exception.data(), outcome.exception.size());
    put(event, "exception", exception);
    zval *minor = newValue();
    minor->type = IS_LONG;
    minor->value.lval = outcome.minor;
    put(event, "minor", minor);
    // The request's end may drop the hooks while the hook runs.
    ZppValue hook;
    hook = current->reply;
    if (!runHook(hook, args))
        throw ZppError(std::string("The reply hook failed after \"") + operation + "\"", __FILE__,
                       __LINE__);
}

// What the request hook adds for `operation`: none without a hook.
tessarin::orb::ServiceContexts requestContexts(const char *operation, const std::string &target)
{
    if (current->request.empty())
        return {};
    ZvalArray args(3, true);
    ZppValue(args.at(0)).setString(operation);
    setString(args.at(1), target.data(), target.size());
    array_init(args.at(2));
    // Marks the array as a reference, so that a hook taking it by reference fills this very value,
    // which is read back below, and not a separated copy.
    args.at(2)->is_ref = 1;
    ZppValue hook;
    hook = current->request;
    if (!runHook(hook, args))
        throw ZppError(std::string("The request hook failed: \"") + operation + "\" not sent",
                       __FILE__, __LINE__);
    return contextsOf(args.at(2), operation);
}

} // namespace

tessarin::orb::ServiceContexts deferredContexts(const char *operation, const std::string &target)
{
    return requestContexts(operation, target);
}

void reportDeferred(const char *operation, const std::string &target, double seconds,
                    CORBA::Request_ptr request, bool systemFailure)
{
    // The hooks may have gone since the call was sent, so `current` is tested again here.
    if (!current || inHook || current->reply.empty())
        return;
    // A user exception of a dynamic request arrives wrapped in UnknownUserException, and its
    // repository id comes from the type of the Any inside. When the environment holds neither kind
    // but the caller reports a system failure, the outcome has no name and minor 0.
    Outcome outcome;
    CORBA::Exception *exception = request->env()->exception();
    if (auto *user = CORBA::UnknownUserException::_downcast(exception)) {
        CORBA::TypeCode_var type = user->exception().type();
        outcome.kind = "user exception";
        outcome.exception = type->id();
    } else if (auto *system = CORBA::SystemException::_downcast(exception)) {
        outcome.kind = "system exception";
        outcome.exception = system->_name();
        outcome.minor = static_cast<long>(system->minor());
    } else if (systemFailure) {
        outcome.kind = "system exception";
    }
    reportCall(operation, target, seconds, outcome);
}

void setRequestHook(ZppValue &hook)
{
    setHook(hooks().request, hook);
}

void setReplyHook(ZppValue &hook)
{
    setHook(hooks().reply, hook);
}

bool callHooked()
{
    return current && !inHook && (!current->request.empty() || !current->reply.empty());
}

void sendHooked(tessarin::orb::Call &call, const char *operation, const std::string &target,
                const std::function<void()> &send)
{
    // Runs the request hook first: if it fails, the exception leaves here and nothing is sent.
    tessarin::orb::ServiceContexts contexts = requestContexts(operation, target);
    if (!contexts.empty())
        call.carry(&contexts);
    // Taken after the request hook, so the hook's own time is not in the duration.
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    Outcome outcome;
    try {
        send();
    } catch (const CORBA::SystemException &e) {
        // Withdrawn before the reply hook runs and before `contexts` goes out of scope with the
        // rethrow.
        call.carry(nullptr);
        if (current && !current->reply.empty()) {
            outcome.kind = "system exception";
            outcome.exception = e._name();
            outcome.minor = static_cast<long>(e.minor());
            try {
                reportCall(operation, target, seconds(), outcome);
            } catch (const ZppException &) {
                // The call's own failure is the one to report.
            }
        }
        throw;
    }
    call.carry(nullptr);
    if (!current || current->reply.empty())
        return;
    // A user exception does not leave send() as a C++ exception; it is read from the call
    // afterwards. On this path a failing reply hook does throw to the caller, since no failure of
    // the call would be hidden by it.
    if (const CORBA::Any *exception = call.userException()) {
        CORBA::TypeCode_var type = exception->type();
        outcome.kind = "user exception";
        outcome.exception = type->id();
    }
    reportCall(operation, target, seconds(), outcome);
}
