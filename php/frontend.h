// The PHP 8 front end: shared declarations of its parts. The engine layer
// is reached only through the driver that libtessarin_host hands out, so no
// engine name of the layer ever meets PHP's own.
#pragma once

extern "C++" {
#include "driver.h"
}

#include "php.h"

#include <string>
#include <vector>

namespace tessarin::php {

using host::FrontEnd;
using HostValue = host::Value;

// The driver, set at module start-up; null when the layer failed to load.
FrontEnd *driver();
void setDriver(FrontEnd *d);

// Owns one driver handle.
class Handle {
public:
    Handle() = default;
    explicit Handle(HostValue *v) : v_(v) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    Handle(Handle &&o) noexcept : v_(o.v_) { o.v_ = nullptr; }
    Handle &operator=(Handle &&o) noexcept
    {
        if (this != &o) {
            reset();
            v_ = o.v_;
            o.v_ = nullptr;
        }
        return *this;
    }
    void reset()
    {
        if (v_)
            driver()->release(v_);
        v_ = nullptr;
    }
    HostValue *get() const { return v_; }
    HostValue &operator*() const { return *v_; }
    HostValue *release()
    {
        HostValue *v = v_;
        v_ = nullptr;
        return v;
    }

private:
    HostValue *v_ = nullptr;
};

// ----------------------------------------------------------- values.cc
// PHP value to a layer value and back. Objects of the forwarded classes
// share their layer object; other PHP objects become served objects.
Handle toHost(zval *value);
void toPhp(HostValue &value, zval *out);

// ---------------------------------------------------------- objects.cc
struct Object {
    HostValue *handle; // the layer's script object; null when none was made
    zend_object std;
};
inline Object *objectOf(zend_object *o)
{
    return reinterpret_cast<Object *>(reinterpret_cast<char *>(o) - XtOffsetOf(Object, std));
}
void registerClasses(const std::vector<std::string> &names);
bool isForwarded(zend_class_entry *ce);
zend_class_entry *phpClassFor(const std::string &hostClass); // null when not forwarded
// A new PHP object of `ce` that takes over `handle`.
void wrapObject(zend_class_entry *ce, HostValue *handle, zval *out);

// ------------------------------------------------------------ calls.cc
void registerFunctions(const std::vector<std::string> &names);
// The internal-function shape of a method call handed to the layer.
zend_function *methodTrampoline(zend_class_entry *scope, zend_string *name);
extern const zend_internal_arg_info variadicByReference[];
// Converts the call's arguments; throws std::runtime_error.
struct CallArgs {
    std::vector<Handle> handles;
    std::vector<HostValue *> raw;
    std::vector<std::string> before; // what each reference argument held
};
void collectArgs(zend_execute_data *execute_data, CallArgs &args);
void writeBack(zend_execute_data *execute_data, CallArgs &args);
void reportFailure(const std::exception &e);

// ----------------------------------------------------------- served.cc
// PHP objects handed to the layer: shown there as objects of one proxy
// class whose methods are called back in PHP.
void defineServedClass();
Handle servedObject(zend_object *object);
zend_object *servedTarget(HostValue &value); // null when not a served object
void releaseServed();

// -------------------------------------------------------- exceptions.cc
// With tessarin.Exceptions on: TessarinException, TessarinSystemException
// and TessarinUserException.
bool exceptionsEnabled();
void registerExceptionClasses();
// Throws the PHP exception that a description of the layer asks for.
void throwDescribed(const HostValue &description, const std::string &message);
// A TessarinUserException thrown by a served method becomes the request's
// user exception; false for any other throwable.
bool raiseUserException(zend_object *thrown);

} // namespace tessarin::php
