// PHP objects handed to the layer (to be served): each is shown there as an
// object of the proxy class "PhpObject" that names it by a number; the
// layer's call_user_function on it calls the PHP method, with arguments by
// reference so that out values come back.
#include "frontend.h"

#include "Zend/zend_closures.h"
#include "Zend/zend_exceptions.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace tessarin::php {
namespace {

const host::Key kTarget = host::Key::of(std::string("\0php", 4));
// The served object's class, for the layer's log lines.
const host::Key kClass = host::Key::of(std::string("\0class", 6));

// Each PHP object handed over is held by one reference while the layer
// holds a copy of a proxy naming it, and let go of once none is left (at the
// end of the entry point from PHP, where its destructor may run).
struct Served {
    zend_object *object; // one reference
    long copies;         // of the layer's proxies naming it
};
std::map<long, Served> served;
std::map<zend_object *, long> servedIds;
std::vector<long> unnamed; // ids whose last proxy went, to let go of
long nextId = 1;

void countCopies(long id, int change)
{
    auto it = served.find(id);
    if (it == served.end())
        return;
    // Proxies the engine made without copying (unserialize) are not
    // counted: their object may be let go of early, never late.
    it->second.copies = std::max(0L, it->second.copies + change);
    if (it->second.copies == 0)
        unnamed.push_back(id);
}

zend_object *targetOf(HostValue &self)
{
    Handle id(driver()->get(self, kTarget));
    if (!id.get() || driver()->type(*id) != host::Type::Long)
        return nullptr;
    auto it = served.find(driver()->asLong(*id));
    return it == served.end() ? nullptr : it->second.object;
}

bool bailedOut = false;

bool exiting()
{
    return EG(exception) &&
           (zend_is_unwind_exit(EG(exception)) || zend_is_graceful_exit(EG(exception)));
}

// A TessarinUserException is the request's answer: handed to the layer
// once PHP has let go of it.
bool userExceptionRaised(zend_object *ex)
{
    GC_ADDREF(ex);
    zend_clear_exception();
    bool raised = false;
    guarded([&] { raised = raiseUserException(ex); });
    if (!raised) {
        // Not ours: put it back for the warning below.
        if (!EG(exception))
            zend_throw_exception_internal(ex);
        else
            OBJ_RELEASE(ex);
        return false;
    }
    OBJ_RELEASE(ex);
    return true;
}

// The old engine had no exceptions: one thrown by a served method becomes a
// warning and is cleared, or every later call into PHP would be refused
// while the ORB loop keeps the script from unwinding.
// Answers whether the exception was a TessarinUserException that the
// request now carries; else `what` says what was thrown.
bool reportException(zend_object *object, const std::string &method, std::string &what)
{
    zend_object *ex = EG(exception);
    if (userExceptionRaised(ex)) {
        // What went wrong while handing it over is said below.
        if (!EG(exception))
            return true;
        ex = EG(exception);
    }
    zval rv;
    zval *message = zend_read_property(ex->ce, ex, "message", sizeof("message") - 1, 1, &rv);
    std::string text = message && Z_TYPE_P(message) == IS_STRING
                           ? std::string(Z_STRVAL_P(message), Z_STRLEN_P(message))
                           : std::string();
    std::string thrown(ZSTR_VAL(ex->ce->name), ZSTR_LEN(ex->ce->name));
    what = thrown + ": " + text;
    zend_clear_exception();
    // An error handler may exit or fail fatally too.
    callPhp([&] {
        zend_error(E_WARNING, "%s::%s() threw %s: %s", ZSTR_VAL(object->ce->name), method.c_str(),
                   thrown.c_str(), text.c_str());
    });
    return false;
}

// What a call into PHP left behind, as the layer must hear it: an exception
// becomes the serving script's warning and a failed call; exit() and a
// fatal error end the script, which is called no more.
void settle(zend_object *object, const std::string &method)
{
    bool threw = EG(exception) && !bailedOut && !exiting();
    // A user exception is the request's answer; anything else is a failure.
    // The warning's error handler may end the script.
    std::string what;
    if (threw && reportException(object, method, what))
        threw = false;
    if (bailedOut || exiting())
        throw host::ScriptFailure{host::ScriptFailure::Ended};
    if (threw)
        throw host::ScriptFailure{host::ScriptFailure::Threw, what};
}

bool objectHasMethod(zend_object *object, const std::string &method)
{
    if (method == "__get" || method == "__set")
        return true; // the layer's way to its properties (no IDL name starts with "__")
    if (method == "__invoke" && object->ce == zend_ce_closure)
        return true; // the call hooks (hooks.cc): a Closure's is not in its table
    // PHP 8 throws for a missing method where the old engine failed: ask first.
    zend_string *lower = zend_string_init(method.data(), method.size(), 0);
    zend_str_tolower(ZSTR_VAL(lower), ZSTR_LEN(lower));
    bool found = zend_hash_exists(&object->ce->function_table, lower) || object->ce->__call;
    zend_string_release(lower);
    return found;
}

bool hasMethod(HostValue &self, const std::string &method)
{
    zend_object *object = targetOf(self);
    return object && objectHasMethod(object, method);
}

// Whether `name` can be read (or written) on `object` from outside the class:
// a public property, or one that __get (__set) answers.
bool hasProperty(zend_object *object, zend_string *name, bool write)
{
    if (write ? object->ce->__set : object->ce->__get)
        return true;
    bool found = false;
    callPhp([&] {
        found = object->handlers->has_property(object, name, ZEND_PROPERTY_EXISTS, nullptr);
    });
    return found;
}

// "__get" NAME and "__set" NAME VALUE: the attribute requests of the layer.
void accessProperty(zend_object *object, const std::string &method, std::vector<HostValue> &args,
                    HostValue &result)
{
    if (args.empty() || driver()->type(args[0]) != host::Type::String)
        throw host::ScriptFailure{host::ScriptFailure::Missing};
    const bool write = method == "__set";
    std::string property = driver()->asString(args[0]);
    zend_string *name = zend_string_init(property.data(), property.size(), 0);
    zval value, rv;
    ZVAL_UNDEF(&value);
    ZVAL_UNDEF(&rv);
    bool found = hasProperty(object, name, write);
    if (found && write && args.size() > 1 && !guarded([&] { toPhp(args[1], &value); })) {
        zend_string_release(name);
        throw host::ScriptFailure{host::ScriptFailure::Threw};
    }
    if (found && !bailedOut && !exiting()) {
        callPhp([&] {
            if (write) {
                object->handlers->write_property(object, name, &value, nullptr);
            } else {
                zval *read = object->handlers->read_property(object, name, BP_VAR_R, nullptr, &rv);
                if (read != &rv)
                    ZVAL_COPY(&rv, read);
            }
        });
    }
    zend_string_release(name);
    callPhp([&] { zval_ptr_dtor(&value); });
    try {
        if (!found)
            throw host::ScriptFailure{host::ScriptFailure::Missing};
        settle(object, method);
        if (!write && Z_TYPE(rv) != IS_UNDEF) {
            Handle r = toHost(&rv);
            driver()->assign(result, *r);
        }
    } catch (...) {
        callPhp([&] { zval_ptr_dtor(&rv); });
        throw;
    }
    callPhp([&] { zval_ptr_dtor(&rv); });
}

// Whether a scalar argument came back as it was sent: nothing to write back.
// Strings, arrays and objects may have changed in place and always go back.
bool sameScalar(const zval *sent, const zval *back)
{
    if (Z_TYPE_P(sent) != Z_TYPE_P(back))
        return false;
    switch (Z_TYPE_P(sent)) {
    case IS_NULL:
    case IS_FALSE:
    case IS_TRUE:
        return true;
    case IS_LONG:
        return Z_LVAL_P(sent) == Z_LVAL_P(back);
    case IS_DOUBLE:
        return std::memcmp(&Z_DVAL_P(sent), &Z_DVAL_P(back), sizeof(double)) == 0;
    default:
        return false;
    }
}

void callMethod(HostValue &self, const std::string &method, std::vector<HostValue> &args,
                HostValue &result)
{
    zend_object *object = targetOf(self);
    if (!object || !objectHasMethod(object, method))
        return;
    if (bailedOut || exiting())
        throw host::ScriptFailure{host::ScriptFailure::Ended};
    if (method == "__get" || method == "__set") {
        accessProperty(object, method, args, result);
        return;
    }
    std::vector<zval> params(args.size()); // undefined until converted
    // What each argument was sent as: scalars that come back the same are
    // not written back.
    std::vector<zval> sent(args.size());
    zval retval;
    ZVAL_UNDEF(&retval);
    // Releasing may run destructors: PHP code.
    auto release = [&] {
        callPhp([&] {
            for (zval &p : params)
                zval_ptr_dtor(&p);
            zval_ptr_dtor(&retval);
        });
    };
    // An argument PHP cannot take fails the call, said as a warning.
    if (!guarded([&] {
            for (std::size_t i = 0; i < args.size(); ++i) {
                toPhp(args[i], &sent[i]);
                zval value;
                ZVAL_COPY_VALUE(&value, &sent[i]);
                ZVAL_NEW_REF(&params[i], &value);
            }
        })) {
        release();
        throw host::ScriptFailure{host::ScriptFailure::Threw};
    }
    zval target, name;
    ZVAL_OBJ(&target, object);
    ZVAL_STRINGL(&name, method.data(), method.size());
    int rc = FAILURE;
    zval *data = params.empty() ? nullptr : params.data();
    auto count = static_cast<uint32_t>(params.size());
    callPhp([&] { rc = call_user_function(nullptr, &target, &name, &retval, count, data); });
    zval_ptr_dtor(&name);
    try {
        settle(object, method);
    } catch (...) {
        release();
        throw;
    }
    guarded([&] {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (sameScalar(&sent[i], Z_REFVAL(params[i])))
                continue;
            Handle back = toHost(Z_REFVAL(params[i]));
            driver()->assign(args[i], *back);
        }
        if (rc == SUCCESS && Z_TYPE(retval) != IS_UNDEF) {
            Handle r = toHost(&retval);
            driver()->assign(result, *r);
        }
    });
    release();
}

} // namespace

void callPhp(const std::function<void()> &work)
{
    if (bailedOut)
        return;
    zend_execute_data *frame = EG(current_execute_data);
    zend_try
    {
        work();
    }
    zend_catch
    {
        // The engine jumped here from a fatal error: the frames it skipped
        // are PHP's own; ours unwind normally before resumeBailout().
        EG(current_execute_data) = frame;
        bailedOut = true;
    }
    zend_end_try();
}

bool scriptEnding()
{
    return bailedOut || exiting();
}

void releaseUnnamed()
{
    while (!unnamed.empty()) {
        long id = unnamed.back();
        unnamed.pop_back();
        auto it = served.find(id);
        if (it == served.end() || it->second.copies > 0)
            continue;
        zend_object *object = it->second.object;
        servedIds.erase(object);
        served.erase(it);
        // May run the object's destructor, which may hand objects over.
        OBJ_RELEASE(object);
    }
}

void resumeBailout()
{
    if (!bailedOut) {
        releaseUnnamed();
        return;
    }
    bailedOut = false;
    zend_bailout();
}

void defineServedClass()
{
    driver()->defineProxyClass("PhpObject", hasMethod, callMethod,
                               host::ProxyLifetime{kTarget.name, countCopies});
}

Handle servedObject(zend_object *object)
{
    auto known = servedIds.find(object);
    long id = known != servedIds.end() ? known->second : nextId++;
    Handle proxy(driver()->newObject("PhpObject"));
    Handle idValue(driver()->ofLong(id));
    driver()->set(*proxy, kTarget, *idValue);
    Handle className(
        driver()->ofString(std::string(ZSTR_VAL(object->ce->name), ZSTR_LEN(object->ce->name))));
    driver()->set(*proxy, kClass, *className);
    if (known == servedIds.end()) {
        GC_ADDREF(object);
        served.emplace(id, Served{object, 0});
        servedIds[object] = id;
    }
    // This proxy was made, not copied.
    ++served.at(id).copies;
    return proxy;
}

zend_object *servedTarget(HostValue &value)
{
    if (driver()->className(value) != "PhpObject")
        return nullptr;
    return targetOf(value);
}

void releaseServed()
{
    auto all = std::move(served);
    served.clear();
    servedIds.clear();
    unnamed.clear();
    for (auto &entry : all)
        OBJ_RELEASE(entry.second.object);
}

} // namespace tessarin::php
