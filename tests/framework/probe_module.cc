/*
 * Gives the engine a loadable module through which tests provoke start-up failures, exceptions
 * raised in script functions and operations on a native class. The engine calls probeStartup,
 * which registers the setting and hands makeProbeModule to ZppModule::start;
 * ProbeModule::startup() then enters the classes. Probe's operations append to a process-wide log
 * that tests read back. A start-up failure has to be chosen before the module loads, because the
 * choice is read while the module is constructed and started.
 */
#include "tests/framework/probe_module.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "framework/zppexception.h"
#include "framework/zppmodule.h"
#include "framework/zppproxy.h"
#include "framework/zppvalue.h"
#include "framework/zval_array.h"

// A value set here stays in force for later start-ups until it is assigned again.
ProbeStartFailure probeStartFailure = ProbeStartFailure::None;

namespace {

// Null until ProbeModule::startup() has registered the class; Probe::zppClass() hands it out.
ZppClass *probeClass = nullptr;

// Words for the log entries of setProperty(): IS_LONG gives the last word of "set p long". Types
// without a case, such as doubles and booleans, give "other".
const char *typeName(int type)
{
    switch (type) {
    case IS_NULL:
        return "null";
    case IS_LONG:
        return "long";
    case IS_STRING:
        return "string";
    case IS_ARRAY:
        return "array";
    case IS_OBJECT:
        return "object";
    default:
        return "other";
    }
}

class ProbeGlobals : public ZppGlobals {};

class ProbeModule : public ZppModule {
public:
    ProbeModule()
    {
        // Throwing here means no module object exists, so startup() is not reached; the
        // Registration failure below strikes an already constructed module.
        if (probeStartFailure == ProbeStartFailure::ModuleConstructor)
            throw ZppError("module constructor failed", __FILE__, __LINE__);
    }
    void startup() override;
    ZppGlobals *createGlobals() override { return new ProbeGlobals(); }
};

// Lets a registered name produce no object: creating "Broken" gives null although lookup finds its
// descriptor.
ZppObject *makeNothing()
{
    return nullptr;
}

zend_function_entry probeMethods[] = {ZPP_SERIALIZE_METHODS};
zend_function_entry brokenMethods[] = {ZPP_SERIALIZE_METHODS};
// Overloaded like the framework's classes but never entered in the registry.
zend_class_entry unlistedClass;

void ProbeModule::startup()
{
    ZppModule::startup();
    // Both names share one factory, so creating "ProbeAlias" also makes a Probe.
    probeClass = &ZppClass::registerWithAlias("Probe", "ProbeAlias", Probe::make,
                                              ZPP_CLASS_PROPERTIES, probeMethods);
    // Raised between two registrations: Probe is already entered, Broken and Unlisted are not.
    if (probeStartFailure == ProbeStartFailure::Registration)
        throw ZppError("registration failed", __FILE__, __LINE__);
    ZppClass::make("Broken", makeNothing, ZPP_CLASS_PROPERTIES, brokenMethods);
    // Zeroing comes first so that each handler not assigned below is null. The length 8 counts the
    // letters of "Unlisted" without the terminator.
    std::memset(&unlistedClass, 0, sizeof unlistedClass);
    unlistedClass.name = const_cast<char *>("Unlisted");
    unlistedClass.name_length = 8;
    unlistedClass.handle_function_call = proxyCall;
    // Declares the thread context that TSRMLS_CC passes on, as startup() has no parameter for it.
    TSRMLS_FETCH();
    zend_register_internal_class(&unlistedClass TSRMLS_CC);
}

// probe_throw(kind[, message]): raises the exception named by `kind`.
void probe_throw(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)return_value;
    (void)this_ptr;
    (void)return_value_used;
    // A kind that matches no test below falls through without an exception and leaves the return
    // value alone.
    ZPP_GUARD([&] {
        zval *args[2] = {nullptr, nullptr};
        if (ht < 1 || ht > 2 || _zend_get_parameters_array(ht, ht, args TSRMLS_CC) != SUCCESS)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        ZppValue kindValue(args[0]);
        std::string kind = kindValue.string();
        ZppValue messageValue(args[1]);
        // With one argument the second slot is still null, so messageValue may be read only when
        // ht is 2.
        std::string message = ht == 2 ? messageValue.string() : "";
        if (kind == "wrongcount")
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        if (kind == "error")
            throw ZppError(message, __FILE__, __LINE__);
        // Fixed file names and numbers make the reported position recognisable and independent of
        // edits to this source.
        if (kind == "typemismatch")
            throw ZppTypeMismatchException("typemismatch.cc", 11);
        if (kind == "nullpointer")
            throw ZppNullPointerException("nullpointer.cc", 22);
        if (kind == "outofbounds")
            throw ZppOutOfBounds("outofbounds.cc", 33);
        if (kind == "std")
            throw std::runtime_error(message);
        // An int has no exception base class, so a handler for std::exception does not catch it.
        if (kind == "other")
            throw 42;
    });
}

// probe_string(value): the value's string, through the strict read.
void probe_string(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)this_ptr;
    (void)return_value_used;
    ZPP_GUARD([&] {
        zval *arg = nullptr;
        if (ht != 1 || _zend_get_parameters_array(ht, 1, &arg TSRMLS_CC) != SUCCESS)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        // string() does not convert, so an integer argument raises a type mismatch before the
        // result is written.
        ZppValue value(arg);
        std::string text = value.string();
        ZppValue result(return_value);
        result.setString(text.c_str());
    });
}

zend_function_entry probeFunctions[] = {
    {"probe_throw", probe_throw, nullptr},
    {"probe_string", probe_string, nullptr},
    {nullptr, nullptr, nullptr},
};

// The name length 21 is the 20 characters plus the terminator, while the default's length 1 leaves
// the terminator out. The entry with a null name ends the table.
zend_ini_entry probeSettings[] = {
    {0, PHP_INI_SYSTEM, "zpp.AbortOnException", 21, zppOnAbortOnExceptionChange, nullptr, nullptr,
     nullptr, const_cast<char *>("0"), 1, nullptr, 0, 0, nullptr},
    {0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr},
};

std::unique_ptr<ZppModule> makeProbeModule()
{
    return std::make_unique<ProbeModule>();
}

int probeStartup(INIT_FUNC_ARGS)
{
    (void)type;
    // Registered before the module starts, so the setting already exists when the constructor and
    // startup() run; probeShutdown undoes the two steps in reverse order.
    zend_register_ini_entries(probeSettings, module_number TSRMLS_CC);
    return ZppModule::start(makeProbeModule);
}

int probeShutdown(SHUTDOWN_FUNC_ARGS)
{
    (void)type;
    ZppModule::stop();
    zend_unregister_ini_entries(module_number TSRMLS_CC);
    return SUCCESS;
}

// Fills both the request start and the request end slot of the module entry, as neither needs work
// of its own.
int probeRequest(INIT_FUNC_ARGS)
{
    (void)type;
    (void)module_number;
    (void)tsrm_ls;
    return SUCCESS;
}

} // namespace

zend_module_entry probe_module_entry = {
    sizeof(zend_module_entry),
    ZEND_MODULE_API_NO,
    0,
    1,
    "probe",
    probeFunctions,
    probeStartup,
    probeShutdown,
    probeRequest,
    probeRequest,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    0,
    0,
    nullptr,
    0,
};

std::vector<std::string> &probeLog()
{
    static std::vector<std::string> entries;
    return entries;
}

// Atomic because requests on different threads create and destroy Probe objects concurrently.
std::atomic<int> Probe::live{0};

ZppClass *Probe::zppClass()
{
    return probeClass;
}

ZppObject *Probe::make()
{
    // A failed allocation yields null, the same answer makeNothing gives, instead of
    // std::bad_alloc.
    return new (std::nothrow) Probe();
}

void Probe::log(const std::string &entry)
{
    probeLog().push_back(std::to_string(handle()) + ":" + entry);
}

void Probe::construct(ZvalArray &args)
{
    // Logged before the check, so a failing construction leaves its entry too. The type is tested
    // before string() is called, since string() throws on anything but a string.
    log("construct " + std::to_string(args.count));
    if (args.count > 0 && ZppValue(args.at(0)).type() == IS_STRING &&
        std::strcmp(ZppValue(args.at(0)).string(), "fail") == 0)
        throw ZppError("construct failed", __FILE__, __LINE__);
}

void Probe::call(const char *name, ZvalArray &args, ZppValue &result)
{
    log(std::string("call ") + name + " " + std::to_string(args.count));
    if (std::strcmp(name, "fail") == 0) {
        // The result is written before the throw, so a failing call leaves a value behind as well;
        // other calls return their argument count, 3 for three arguments.
        result.setLong(1);
        throw ZppError("call failed", __FILE__, __LINE__);
    }
    result.setLong(static_cast<long>(args.count));
}

void Probe::getProperty(const char *name, ZppValue &value)
{
    log(std::string("get ") + name);
    if (std::strcmp(name, "number") == 0)
        value.setLong(5);
    else if (std::strcmp(name, "array") == 0)
        value.setEmptyArray();
    else if (std::strcmp(name, "child") == 0)
        value.setObject(new Probe());
    else if (std::strcmp(name, "fail") == 0)
        throw ZppError("get failed", __FILE__, __LINE__);
    else
        value.setString(name);
}

void Probe::setProperty(const char *name, ZppValue &value)
{
    log(std::string("set ") + name + " " + typeName(value.type()));
}

void Probe::sleep(ZppValue &self, ZppValue &names)
{
    log("sleep");
    // The property is added and its name listed in the same step, so the list names something the
    // object really has.
    self.addProperty("a", "x");
    names.append("a");
}

void Probe::wakeup(ZppValue &self)
{
    (void)self;
    log("wakeup");
}
