// The PHP 8 front end: shared declarations of its parts. The engine layer
// is reached only through the driver that libtessarin_host hands out, so no
// engine name of the layer ever meets PHP's own.
#pragma once

extern "C++" {
#include "host/borrowed.h"
#include "host/driver.h"
}

#include "php.h"

// Non-thread-safe PHP (NTS) only: the front end keeps its state in plain
// globals, one interpreter a process. Against a thread-safe PHP it does not
// compile; loaded into one, PHP refuses it at load (the module entry's zts
// flag and build id, "API...,NTS", differ from the interpreter's).
#ifdef ZTS
#error "the Tessarin front end supports non-thread-safe PHP builds only"
#endif

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::php {

using host::FrontEnd;
using HostValue = host::Value;
// A PHP value that a parameter borrows (PHP's handler signatures aside):
// the callee neither releases it nor keeps it past the call.
using BorrowedZval = host::Borrowed<zval>;
using BorrowedConstZval = host::Borrowed<const zval>;

// The driver, set at module start-up; null when the layer failed to load.
FrontEnd *driver();
void setDriver(FrontEnd *d);

// While one lives, the layer's warnings are dropped (extension.cc).
class QuietWarnings {
public:
    QuietWarnings();
    ~QuietWarnings();
    QuietWarnings(const QuietWarnings &) = delete;
    QuietWarnings &operator=(const QuietWarnings &) = delete;
};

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
        // The new handle is installed before the old one is released:
        // releasing can run code that reaches this handle.
        if (this != &o) {
            Handle old(std::move(*this));
            v_ = std::exchange(o.v_, nullptr);
        }
        return *this;
    }
    void reset()
    {
        if (HostValue *v = std::exchange(v_, nullptr))
            driver()->release(v);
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
// PHP value to a layer value and back. An object of a forwarded class goes
// as a copy of its layer value (which shares the native object behind it),
// any other PHP object as a copy of its served object: the layer's objects
// are values, so a conversion or out value written into an argument must
// change that argument only, not every PHP variable holding the object.
// Throws NestingError for a value nested more than 256 deep or containing
// itself.
Handle toHost(BorrowedZval value);
void toPhp(HostValue &value, BorrowedZval out);
struct NestingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// An argument that cannot be handed over: the call is not made.
struct ArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ------------------------------------------------------------ large.cc
// Asks the kernel to back the whole huge pages inside a fresh block with
// huge pages before it is filled.
void adviseHugePages(void *block, std::size_t bytes);
// Makes the layer receive large strings into PHP strings lent on this
// thread, the thread of PHP's requests.
void lendStrings(FrontEnd &d);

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
void wrapObject(zend_class_entry *ce, HostValue *handle, BorrowedZval out);
// While isset() or empty() asks: the layer's warnings are not shown.
bool warningsMuted();

// ------------------------------------------------------------ calls.cc
void registerFunctions(const std::vector<std::string> &names);
// The internal-function shape of a method call handed to the layer.
zend_function *methodTrampoline(zend_class_entry *scope, zend_string *name);
extern const zend_internal_arg_info variadicByReference[];
// The member of an object that an argument was read from, when a call may
// write it (see referToMember).
struct MemberTarget {
    Handle object; // null for any other argument
    std::string name;
};
// A call's arguments: collectArgs converts them (throws std::runtime_error),
// callWatched runs the call and learns which arguments the module wrote,
// writeBack converts exactly those back into the caller's variables (and
// members).
struct CallArgs {
    std::vector<Handle> handles;
    std::vector<HostValue *> raw;
    std::vector<MemberTarget> members;
    std::vector<bool> written;
    bool anyReference = false; // any argument a PHP reference
};
void collectArgs(zend_execute_data *execute_data, CallArgs &args);
void callWatched(CallArgs &args, const std::function<void()> &call);
void writeBack(zend_execute_data *execute_data, CallArgs &args);
// The same for argument `i` alone, into the reference it was passed as.
void writeBackInto(zend_reference *ref, CallArgs &args, std::size_t i);
// The layer's function of the running entry's name, called with its PHP
// arguments; `after` (may be empty) sees them once written back and the
// result converted. The caller resumes a contained bailout afterwards.
void callLayerFunction(zend_execute_data *execute_data, BorrowedZval return_value,
                       const std::function<void(CallArgs &)> &after);
// A warning for an ArgumentError, as the module reports a failed call;
// else a thrown Error; nothing when an exception is already pending.
void reportFailure(const std::exception &e);

// The catch funnel of the front end: every function, method, object handler
// and hook that PHP calls runs its body, argument conversion included, through
// it, so that no C++ exception reaches the engine. A failure goes to
// `onFailure` (reportFailure unless another is given); the result says
// whether the body completed.
template <typename Body, typename OnFailure> bool guarded(Body &&body, OnFailure &&onFailure)
{
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        onFailure(e);
    } catch (...) {
        onFailure(std::runtime_error("unexpected failure"));
    }
    return false;
}
template <typename Body> bool guarded(Body &&body)
{
    return guarded(std::forward<Body>(body), [](const std::exception &e) { reportFailure(e); });
}
// For bodies whose failure is the result itself (a refused setting, an empty
// debug view).
inline void ignoreFailure(const std::exception &) {}
// The property read handler's part for a read in write mode: when it feeds a
// by-reference argument of a layer call, `rv` becomes a reference that the
// call's write-back also stores into the member.
void referToMember(HostValue &object, zend_string *name, BorrowedZval rv);
void releaseMemberReferences(); // at request end

// ---------------------------------------------------------- arginfo.cc
// Declared signatures of the module's functions and constructors; info is
// null for any other name.
struct ArgInfo {
    const zend_internal_arg_info *info = nullptr;
    uint32_t count = 0;
};
ArgInfo functionArgInfo(const std::string &name);
ArgInfo constructorArgInfo(const std::string &className);

// ----------------------------------------------------------- served.cc
// PHP objects handed to the layer: shown there as objects of one proxy
// class whose methods are called back in PHP.
void defineServedClass();

// pcntl_signal, when PHP has it, also makes its signal give up a waiting
// call (signals.cc). Once per process.
void wrapPcntlSignal();
Handle servedObject(zend_object *object);
zend_object *servedTarget(HostValue &value); // null when not a served object
void releaseServed();
// Runs `work`, which calls into PHP, inside the engine's bailout: a fatal
// error in it returns here instead of jumping over the C++ frames between.
// `work` must hold nothing that needs destroying across its PHP calls.
void callPhp(const std::function<void()> &work);
// After a contained fatal error, or during exit(): PHP is called no more.
bool scriptEnding();

// ------------------------------------------------------------- stack.cc
// While one lives, PHP's stack check measures the calling thread's own
// stack: a served method may run on the ORB thread that received it.
class ThreadStack {
public:
    ThreadStack();
    ~ThreadStack();
    ThreadStack(const ThreadStack &) = delete;
    ThreadStack &operator=(const ThreadStack &) = delete;

private:
    void *savedBase_ = nullptr;
    void *savedLimit_ = nullptr;
    bool swapped_ = false;
};
// At the end of an entry point from PHP, once the C++ frames are gone:
// resumes the bailout that callPhp contained.
void resumeBailout();

// ---------------------------------------------------------- requests.cc
// Deferred requests: tessarin_send keeps the references its arguments were
// passed as, and TessarinRequest::wait writes the reply's out and inout
// values into them. Waits let no fiber switch while they run.
// The handler of a function of these, else null.
zif_handler requestFunctionHandler(const std::string &name);
// The handlers of the functions that register call hooks (hooks.cc), or null.
zif_handler hookFunctionHandler(const std::string &name);
bool isRequestClass(zend_class_entry *ce);
// The methods of the PHP class TessarinRequest.
const zend_function_entry *requestMethods();
// The PHP object `object` goes: what it kept for its wait goes too.
void forgetRequest(zend_object *object);
void releaseRequests(); // at request end

// -------------------------------------------------------- exceptions.cc
// TessarinException, TessarinSystemException and TessarinUserException,
// declared whatever tessarin.Exceptions says.
void registerExceptionClasses();
// Throws the PHP exception that a description of the layer asks for.
void throwDescribed(const HostValue &description, const std::string &message);
// A TessarinUserException thrown by a served method becomes the request's
// user exception; false for any other throwable.
bool raiseUserException(zend_object *thrown);

} // namespace tessarin::php
