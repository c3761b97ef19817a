// The module description: function table, settings, hooks and info page,
// and the module object.
#include "module/entry.h"

#include "bridge/object.h"
#include "bridge/request.h"
#include "convert/anyvalue.h"
#include "convert/struct.h"
#include "framework/zppexception.h"

#include <cstring>

namespace {

// The engine reads the table up to the all-null entry, so new functions belong before it.
zend_function_entry functions[] = {
    {"tessarin_run", tessarin_run, nullptr},
    {"tessarin_object_to_string", tessarin_object_to_string, nullptr},
    {"tessarin_string_to_object", tessarin_string_to_object, nullptr},
    {"tessarin_is_valid", tessarin_is_valid, nullptr},
    {"tessarin_has_interface", tessarin_has_interface, nullptr},
    {"tessarin_set_exception", tessarin_set_exception, nullptr},
    {"tessarin_send", tessarin_send, nullptr},
    {"tessarin_wait_all", tessarin_wait_all, nullptr},
    {"tessarin_wait_any", tessarin_wait_any, nullptr},
    {"tessarin_set_timeout", tessarin_set_timeout, nullptr},
    {"tessarin_on_request", tessarin_on_request, nullptr},
    {"tessarin_on_reply", tessarin_on_reply, nullptr},
    {"tessarin_request_context", tessarin_request_context, nullptr},
    {"tessarin_peer_certificate", tessarin_peer_certificate, nullptr},
    {nullptr, nullptr, nullptr},
};

// tessarin.Exceptions, tessarin.ExtendedTypes and tessarin.StrictTypes apply from when they
// change, so that a php-fpm pool's or a virtual host's php_admin_value
// (which the front end forwards per request) decides for that request.
ZEND_INI_MH(onOptionChange)
{
    (void)new_value_length;
    (void)mh_arg1;
    (void)mh_arg2;
    (void)mh_arg3;
    (void)stage;
    (void)tsrm_ls;
    // The options are copied, changed in one field and stored whole, so the other switches keep
    // their values.
    TessarinOptions options = tessarinOptions();
    bool on = zppIniInteger(new_value) != 0;
    // The final else takes every name not compared here. It serves tessarin.ExtendedTypes, the one
    // remaining setting registered with this handler; another setting that uses the handler needs
    // its own comparison, or it would switch extendedTypes.
    if (std::strcmp(entry->name, "tessarin.Exceptions") == 0)
        options.exceptions = on;
    else if (std::strcmp(entry->name, "tessarin.StrictTypes") == 0)
        options.strictTypes = on;
    else if (std::strcmp(entry->name, "tessarin.NullReferences") == 0)
        options.nullReferences = on;
    else
        options.extendedTypes = on;
    setTessarinOptions(options);
    // It throws what must be thrown (TypeError) and, with exceptions on, the rest.
    zppSetFailureReporter(reportThrownFailure);
    // SUCCESS makes the engine accept the new value; a handler that returns FAILURE has it
    // rejected.
    return SUCCESS;
}

// A system-level setting with its default; the name's length counts the
// NUL, as every lookup passes it, the value's does not.
template <std::size_t N, std::size_t M>
constexpr zend_ini_entry setting(const char (&name)[N], const char (&value)[M],
                                 zend_ini_modify_handler onModify = nullptr)
{
    // Both lengths come from the array types, so they cannot drift from the text. For
    // "tessarin.SSLOnly" with "0", N is 17 (16 characters and the NUL) and M - 1 is 1. The fields
    // are positional and must follow the order of zend_ini_entry.
    return {0,       PHP_INI_SYSTEM, name,
            N,       onModify,       nullptr,
            nullptr, nullptr,        const_cast<char *>(value),
            M - 1,   nullptr,        0,
            0,       nullptr};
}

// A setting without default.
template <std::size_t N> constexpr zend_ini_entry setting(const char (&name)[N], std::nullptr_t)
{
    // A null value of length 0 marks the setting as having no value, which differs from an empty
    // string. This needs its own overload because nullptr cannot bind to the character array of
    // the other one.
    return {0,       PHP_INI_SYSTEM, name, N,       nullptr, nullptr, nullptr,
            nullptr, nullptr,        0,    nullptr, 0,       0,       nullptr};
}

// Registration stops at the first entry without a name, which is the empty one at the end. Entries
// without a handler are merely stored by the engine; those with onOptionChange also update the
// options whenever they are set.
zend_ini_entry settings[] = {
    setting("tessarin.ORBNoIIOPServer", "0"),
    setting("tessarin.ORBImplRepoAddr", nullptr),
    setting("tessarin.ORBImplRepoIOR", nullptr),
    setting("tessarin.ORBIfaceRepoAddr", nullptr),
    setting("tessarin.ORBIfaceRepoIOR", nullptr),
    setting("tessarin.ORBNamingAddr", nullptr),
    setting("tessarin.ORBNamingIOR", nullptr),
    setting("tessarin.ORBIIOPAddr", nullptr),
    setting("tessarin.ORBDebugLevel", "0"),
    setting("tessarin.ORBMemTrace", "0"),
    setting("tessarin.ServeAttributes", "0"),
    setting("tessarin.ORBNativeCharCodeSet", "UTF-8"),
    setting("tessarin.CallTimeout", "0"),
    setting("tessarin.ConnectTimeout", "0"),
    setting("tessarin.AllowTransports", "tcp"),
    setting("tessarin.SSLCAFile", nullptr),
    setting("tessarin.SSLKeyFile", nullptr),
    setting("tessarin.SSLKeyPasswordFile", nullptr),
    setting("tessarin.SSLVerifyPeer", "1"),
    setting("tessarin.SSLListen", nullptr),
    setting("tessarin.SSLOnly", "0"),
    setting("tessarin.IdleConnectionTimeout", "0"),
    setting("tessarin.PublishAddress", nullptr),
    setting("tessarin.RetryTransient", "0"),
    setting("tessarin.EmbeddedRepository", nullptr),
    setting("tessarin.EmbeddedRepositoryTimeLimit", "30"),
    setting("tessarin.EmbeddedRepositoryMemoryLimit", "1024"),
    setting("tessarin.InterfaceCacheTTL", "0"),
    setting("tessarin.ExtendedTypes", "0", onOptionChange),
    setting("tessarin.Exceptions", "0", onOptionChange),
    setting("tessarin.StrictTypes", "0", onOptionChange),
    setting("tessarin.NullReferences", "0", onOptionChange),
    setting("zpp.AbortOnException", "0", zppOnAbortOnExceptionChange),
    {},
};

// Handed to ZppModule::start as a factory, which lets the framework make the module object without
// knowing its class.
std::unique_ptr<ZppModule> makeTessarinModule()
{
    return std::make_unique<TessarinModule>();
}

int moduleStartup(INIT_FUNC_ARGS)
{
    (void)type;
    // Registering the settings comes first because it runs their change handlers with the
    // configured or default values. The options and the failure reporter are therefore in place
    // before the module starts.
    zend_register_ini_entries(settings, module_number TSRMLS_CC);
    return ZppModule::start(makeTessarinModule);
}

int moduleShutdown(SHUTDOWN_FUNC_ARGS)
{
    (void)type;
    // Undoes start-up in reverse: the module stops while its settings and the reporter still
    // exist. The reporter is then cleared, since it points into this library, which the engine may
    // unload after shutdown.
    ZppModule::stop();
    zppSetFailureReporter(nullptr);
    zend_unregister_ini_entries(module_number TSRMLS_CC);
    return SUCCESS;
}

// Fills both the request start and the request end slot of the module entry, whose signatures are
// the same. It only reports success, as a failure at request start would be an error to the
// engine.
int requestHook(INIT_FUNC_ARGS)
{
    (void)type;
    (void)module_number;
    (void)tsrm_ls;
    return SUCCESS;
}

void moduleInfo(ZEND_MODULE_INFO_FUNC_ARGS)
{
    (void)tsrm_ls;
    php_info_print_table_start();
    // The first argument is the number of columns and must match the count of strings after it.
    php_info_print_table_header(2, "tessarin support", "enabled");
    php_info_print_table_end();
    display_ini_entries(zend_module);
}

} // namespace

// ZEND_GET_MODULE in module/get_module.cc returns the address of this entry. The initialisers are
// positional, so their order must follow zend_module_entry. The engine compares the API number and
// the debug and thread-safety flags with its own before it accepts the module.
zend_module_entry tessarin_module_entry = {
    sizeof(zend_module_entry),
    ZEND_MODULE_API_NO,
    0, // not a debug build
    1, // thread-safe build
    "tessarin",
    functions,
    moduleStartup,
    moduleShutdown,
    requestHook,
    requestHook,
    moduleInfo,
    nullptr, // no version
    nullptr,
    nullptr,
    0,
    0,
    0,
    nullptr,
    0,
};

void TessarinModule::startup()
{
    // The base class's start-up runs before the classes are registered.
    ZppModule::startup();
    // The settings' handlers have set the options; the classes are declared
    // whatever they say, since the settings may change per request.
    registerTessarinObjectClass();
    registerTessarinStructClass();
    registerTessarinRequestClass();
    registerExtendedTypeClasses();
}

ZppGlobals *TessarinModule::createGlobals()
{
    // Nothing here keeps the pointer, so ownership of the new globals passes to the caller, which
    // sees them as the base type.
    return new TessarinGlobals();
}
