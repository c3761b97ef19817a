// The PHP extension "tessarin": starts the engine layer inside PHP, loads
// the module library through it, and runs one request of the layer per
// PHP request.
#include "frontend.h"

#include "ext/standard/info.h"
#include "main/php_ini.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tessarin::php {
namespace {

FrontEnd *theDriver = nullptr;
bool hostStarted = false;

// Warnings of the layer become PHP warnings; its info page, PHP's tables.
class PhpSink : public host::Sink {
public:
    void warning(int level, const std::string &text) override
    {
        int type = level == E_NOTICE ? E_NOTICE : E_WARNING;
        zend_error(type, "%s", text.c_str());
    }
    void infoTableStart() override { php_info_print_table_start(); }
    void infoTableHeader(const std::vector<std::string> &cells) override
    {
        print(cells, php_info_print_table_header);
    }
    void infoTableRow(const std::vector<std::string> &cells) override
    {
        print(cells, php_info_print_table_row);
    }
    void infoTableEnd() override { php_info_print_table_end(); }

private:
    static void print(const std::vector<std::string> &c, void (*f)(int, ...))
    {
        switch (c.size()) {
        case 1:
            f(1, c[0].c_str());
            break;
        case 2:
            f(2, c[0].c_str(), c[1].c_str());
            break;
        case 3:
            f(3, c[0].c_str(), c[1].c_str(), c[2].c_str());
            break;
        default:
            if (c.size() > 3)
                f(4, c[0].c_str(), c[1].c_str(), c[2].c_str(), c[3].c_str());
        }
    }
};

PhpSink sink;

// A system-level setting from php.ini or -d; then the environment; then the
// build's default.
std::string configured(const char *name, const char *env, const char *fallback)
{
    if (zval *v = cfg_get_entry(name, strlen(name)); v && Z_TYPE_P(v) == IS_STRING)
        return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
    if (const char *e = std::getenv(env); e && *e)
        return e;
    return fallback;
}

// The configuration PHP read from php.ini and -d, for the module's settings.
host::Settings moduleSettings()
{
    host::Settings s;
    HashTable *config = php_ini_get_configuration_hash();
    if (!config)
        return s;
    zend_string *key;
    zval *value;
    ZEND_HASH_FOREACH_STR_KEY_VAL(config, key, value)
    {
        if (!key || Z_TYPE_P(value) != IS_STRING)
            continue;
        // All of them: the layer gives each module only the ones it registers.
        s.values[std::string(ZSTR_VAL(key), ZSTR_LEN(key))] =
            std::string(Z_STRVAL_P(value), Z_STRLEN_P(value));
    }
    ZEND_HASH_FOREACH_END();
    return s;
}

FrontEnd *loadDriver(std::string &reason)
{
    std::string path =
        configured("tessarin_php.host_library", "TESSARIN_HOST_LIBRARY", TESSARIN_HOST_LIBRARY);
    // The layer's engine calls have symbol names of their own; deep binding
    // only guards further, and the sanitizers' runtime refuses it.
#if defined(__SANITIZE_ADDRESS__)
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#else
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
    if (!lib) {
        reason = dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<FrontEnd *(*)()>(dlsym(lib, "tessarin_driver"));
    if (!entry) {
        reason = path + " has no tessarin_driver";
        return nullptr;
    }
    return entry();
}

bool startHost()
{
    std::string reason;
    FrontEnd *d = loadDriver(reason);
    if (!d) {
        php_error_docref(nullptr, E_WARNING, "tessarin: cannot load the engine layer: %s",
                         reason.c_str());
        return false;
    }
    setDriver(d);
    if (!d->start(moduleSettings(), &sink, &reason)) {
        php_error_docref(nullptr, E_WARNING, "tessarin: %s", reason.c_str());
        return false;
    }
    hostStarted = true;
    std::string module = configured("tessarin_php.module", "TESSARIN_MODULE", TESSARIN_MODULE);
    if (!d->loadModule(module, &reason)) {
        php_error_docref(nullptr, E_WARNING, "tessarin: cannot load %s: %s", module.c_str(),
                         reason.c_str());
        return false;
    }
    defineServedClass();
    return true;
}

} // namespace

FrontEnd *driver()
{
    return theDriver;
}
void setDriver(FrontEnd *d)
{
    theDriver = d;
}

} // namespace tessarin::php

using namespace tessarin::php;

static PHP_MINIT_FUNCTION(tessarin)
{
    try {
        if (startHost()) {
            registerFunctions(driver()->functions());
            registerClasses(driver()->classes());
        }
    } catch (const std::exception &e) {
        php_error_docref(nullptr, E_WARNING, "tessarin: %s", e.what());
    }
    return SUCCESS;
}

static PHP_MSHUTDOWN_FUNCTION(tessarin)
{
    if (hostStarted)
        driver()->stop();
    hostStarted = false;
    return SUCCESS;
}

static PHP_RINIT_FUNCTION(tessarin)
{
    if (hostStarted) {
        try {
            driver()->beginRequest(&sink);
        } catch (const std::exception &e) {
            php_error_docref(nullptr, E_WARNING, "tessarin: %s", e.what());
        }
    }
    return SUCCESS;
}

static PHP_RSHUTDOWN_FUNCTION(tessarin)
{
    if (!hostStarted)
        return SUCCESS;
    // Everything the module made goes now; a served PHP object only after
    // the layer no longer refers to it.
    tessarin::host::Request::Leaks leaks = driver()->endRequest();
    releaseServed();
    if (leaks.blocks)
        std::fprintf(stderr, "tessarin: the request left %zu blocks (%zu bytes) unfreed\n",
                     leaks.blocks, leaks.bytes);
    return SUCCESS;
}

static PHP_MINFO_FUNCTION(tessarin)
{
    if (hostStarted) {
        driver()->info(sink);
    } else {
        php_info_print_table_start();
        php_info_print_table_header(2, "tessarin support", "not loaded");
        php_info_print_table_end();
    }
}

zend_module_entry tessarin_module_entry = {STANDARD_MODULE_HEADER,
                                           "tessarin",
                                           nullptr,
                                           PHP_MINIT(tessarin),
                                           PHP_MSHUTDOWN(tessarin),
                                           PHP_RINIT(tessarin),
                                           PHP_RSHUTDOWN(tessarin),
                                           PHP_MINFO(tessarin),
                                           "0.1",
                                           STANDARD_MODULE_PROPERTIES};

ZEND_GET_MODULE(tessarin)
