// The PHP extension "tessarin": starts the engine layer inside PHP, loads
// the module library through it, and runs one request of the layer per
// PHP request.
#include "frontend.h"

#include "Zend/zend_signal.h"
#include "ext/standard/info.h"
#include "main/php_ini.h"
#include "version.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tessarin::php {
namespace {

FrontEnd *theDriver = nullptr;
bool hostStarted = false;
int quietDepth = 0;

// Warnings of the layer become PHP warnings; its info page, PHP's tables.
class PhpSink : public host::Sink {
public:
    void warning(int level, const std::string &text) override
    {
        if (quietDepth > 0)
            return;
        int type = level == E_NOTICE ? E_NOTICE : E_WARNING;
        // An error handler may exit or fail fatally: contained, see callPhp.
        if (!scriptEnding() && !warningsMuted())
            callPhp([&] { zend_error(type, "%s", text.c_str()); });
    }
    // PHP's error log: error_log, else the server's (Apache's, php-fpm's),
    // standard error under the CLI.
    void log(const std::string &text) override { php_log_err(text.c_str()); }
    void thrown(const HostValue &description, const std::string &message) override
    {
        throwDescribed(description, message);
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

// The folder this extension was loaded from.
std::string ownFolder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        std::size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            return path.substr(0, slash);
    }
    return ".";
}

// A library of ours found relative to the extension, so that a build folder
// or an installation can move: beside it (a build folder's lib/), else in
// the "tessarin" folder beside it (an installation).
std::string besideExtension(const char *file)
{
    const std::string folder = ownFolder();
    const std::string beside = folder + "/" + file;
    if (access(beside.c_str(), F_OK) == 0)
        return beside;
    return folder + "/tessarin/" + file;
}

// A system-level setting from php.ini or -d; then the environment; then the
// library found relative to the extension.
std::string configured(const char *name, const char *env, const char *file)
{
    if (zval *v = cfg_get_entry(name, strlen(name)); v && Z_TYPE_P(v) == IS_STRING)
        return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
    if (const char *e = std::getenv(env); e && *e)
        return e;
    return besideExtension(file);
}

// With tessarin.CallTimeout not configured, calls are bounded as PHP's own
// network clients are, by default_socket_timeout (seconds; 0 or less: no bound).
std::optional<std::string> callTimeoutFromSocketTimeout()
{
    if (cfg_get_entry("tessarin.CallTimeout", sizeof "tessarin.CallTimeout" - 1))
        return std::nullopt;
    zend_long seconds =
        zend_ini_long("default_socket_timeout", sizeof "default_socket_timeout" - 1, 0);
    return std::to_string(seconds > 0 ? seconds * 1000 : 0);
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
    if (std::optional<std::string> timeout = callTimeoutFromSocketTimeout())
        s.values["tessarin.CallTimeout"] = *timeout;
    return s;
}

FrontEnd *loadDriver(std::string &reason)
{
    std::string path =
        configured("tessarin_php.host_library", "TESSARIN_HOST_LIBRARY", "libtessarin_host.so");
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
    lendStrings(*d);
    std::string module = configured("tessarin_php.module", "TESSARIN_MODULE", "libtessarin.so");
    if (!d->loadModule(module, &reason)) {
        php_error_docref(nullptr, E_WARNING, "tessarin: cannot load %s: %s", module.c_str(),
                         reason.c_str());
        return false;
    }
    defineServedClass();
    return true;
}

// A change PHP makes after start-up (php-fpm's php_admin_value, Apache's
// php_admin_value) reaches the layer's setting of the same name; at start-up
// the layer already read PHP's configuration.
ZEND_INI_MH(forwardSetting)
{
    if (stage == ZEND_INI_STAGE_STARTUP || !hostStarted)
        return SUCCESS;
    std::string name(ZSTR_VAL(entry->name), ZSTR_LEN(entry->name));
    std::string value = new_value ? std::string(ZSTR_VAL(new_value), ZSTR_LEN(new_value)) : "";
    bool changed = false;
    guarded([&] { changed = driver()->changeSetting(name, new_value ? &value : nullptr); },
            ignoreFailure);
    return changed ? SUCCESS : FAILURE;
}

zif_handler layerRun = nullptr;

// PHP's own deferring handler of SIGTERM, SIGINT and SIGQUIT stands in for the
// script's choice. While the layer serves, a signal left at its default is
// the layer's to take (PHP's handler would end the process), and an ignored
// one stays ignored; one with a script handler goes through PHP's.
class ScriptSignalChoices {
public:
    ScriptSignalChoices()
    {
#ifdef ZEND_SIGNALS
        for (int i = 0; i < kCount; ++i) {
            void *choice = SIGG(handlers)[kSignals[i] - 1].handler;
            if (choice != reinterpret_cast<void *>(SIG_DFL) &&
                choice != reinterpret_cast<void *>(SIG_IGN))
                continue;
            struct sigaction plain {};
            plain.sa_handler = choice == reinterpret_cast<void *>(SIG_DFL) ? SIG_DFL : SIG_IGN;
            sigemptyset(&plain.sa_mask);
            replaced_[i] = sigaction(kSignals[i], &plain, &saved_[i]) == 0;
        }
#endif
    }
    ~ScriptSignalChoices()
    {
        for (int i = 0; i < kCount; ++i)
            if (replaced_[i])
                sigaction(kSignals[i], &saved_[i], nullptr);
    }
    ScriptSignalChoices(const ScriptSignalChoices &) = delete;
    ScriptSignalChoices &operator=(const ScriptSignalChoices &) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGQUIT};
    static constexpr int kCount = 3;
    struct sigaction saved_[kCount] = {};
    bool replaced_[kCount] = {};
};

// tessarin_run returns when SIGTERM, SIGINT or SIGQUIT arrives. When the signal went
// to a script's pcntl handler (pcntl_async_signals), that handler runs now,
// inside the call, and serving goes on unless it ended the script (exit()).
PHP_FUNCTION(tessarin_run_with_script_signals)
{
    for (;;) {
        {
            ScriptSignalChoices choices;
            layerRun(INTERNAL_FUNCTION_PARAM_PASSTHRU);
        }
        if (EG(exception) || !zend_interrupt_function ||
            !zend_atomic_bool_load_ex(&EG(vm_interrupt)) ||
            zend_atomic_bool_load_ex(&EG(timed_out)))
            return; // a time-out is the VM's to report
        zend_atomic_bool_store_ex(&EG(vm_interrupt), false);
        zend_interrupt_function(execute_data);
        if (EG(exception))
            return;
        zval_ptr_dtor(return_value);
        ZVAL_NULL(return_value);
    }
}

void wrapRun()
{
    auto *run = static_cast<zend_function *>(
        zend_hash_str_find_ptr(CG(function_table), "tessarin_run", sizeof "tessarin_run" - 1));
    if (!run || run->type != ZEND_INTERNAL_FUNCTION)
        return;
    layerRun = run->internal_function.handler;
    run->internal_function.handler = zif_tessarin_run_with_script_signals;
}

// Every setting the layer's modules registered becomes a PHP ini entry of
// this extension, at system level, so ini_get(), ini_get_all() and the web
// servers' per-pool settings see it. A name PHP already knows is left out.
void registerSettings(int moduleNumber)
{
    std::vector<host::SettingInfo> settings = driver()->settings();
    // ini_get() shows the bound the layer uses.
    std::optional<std::string> callTimeout = callTimeoutFromSocketTimeout();
    for (host::SettingInfo &s : settings)
        if (callTimeout && s.name == "tessarin.CallTimeout") {
            s.hasDefault = true;
            s.defaultValue = *callTimeout;
        }
    std::vector<zend_ini_entry_def> defs;
    for (const host::SettingInfo &s : settings) {
        if (s.name.empty() || s.name.size() > UINT16_MAX ||
            zend_hash_str_exists(EG(ini_directives), s.name.data(), s.name.size()))
            continue;
        zend_ini_entry_def def{};
        def.name = s.name.c_str();
        def.name_length = static_cast<uint16_t>(s.name.size());
        def.on_modify = forwardSetting;
        def.value = s.hasDefault ? s.defaultValue.c_str() : nullptr;
        def.value_length = static_cast<uint32_t>(s.hasDefault ? s.defaultValue.size() : 0);
        def.modifiable = ZEND_INI_SYSTEM;
        defs.push_back(def);
    }
    defs.push_back(zend_ini_entry_def{});
    // PHP copies names and values.
    zend_register_ini_entries(defs.data(), moduleNumber);
}

} // namespace

FrontEnd *driver()
{
    return theDriver;
}

QuietWarnings::QuietWarnings()
{
    ++quietDepth;
}
QuietWarnings::~QuietWarnings()
{
    --quietDepth;
}
void setDriver(FrontEnd *d)
{
    theDriver = d;
}

} // namespace tessarin::php

using namespace tessarin::php;

// Module and request start-up fail as a warning: no script is running yet.
void startupWarning(const std::exception &e)
{
    php_error_docref(nullptr, E_WARNING, "tessarin: %s", e.what());
}

static PHP_MINIT_FUNCTION(tessarin)
{
    guarded(
        [&] {
            if (startHost()) {
                registerFunctions(driver()->functions());
                registerClasses(driver()->classes());
                registerSettings(module_number);
                wrapRun();
                registerExceptionClasses();
            }
        },
        startupWarning);
    return SUCCESS;
}

static PHP_MSHUTDOWN_FUNCTION(tessarin)
{
    UNREGISTER_INI_ENTRIES();
    if (hostStarted)
        driver()->stop();
    hostStarted = false;
    return SUCCESS;
}

static PHP_RINIT_FUNCTION(tessarin)
{
    if (hostStarted) {
        guarded([] { driver()->beginRequest(&sink); }, startupWarning);
        // pcntl may be a shared extension loaded after this one.
        wrapPcntlSignal();
    }
    return SUCCESS;
}

static PHP_RSHUTDOWN_FUNCTION(tessarin)
{
    if (!hostStarted)
        return SUCCESS;
    // Everything the module made goes now; a served PHP object only after
    // the layer no longer refers to it.
    releaseMemberReferences();
    releaseRequests();
    tessarin::host::Request::Leaks leaks = driver()->endRequest();
    releaseServed();
    if (leaks.blocks)
        std::fprintf(stderr, "tessarin: the request left %zu blocks (%zu bytes) unfreed\n",
                     leaks.blocks, leaks.bytes);
    return SUCCESS;
}

static PHP_MINFO_FUNCTION(tessarin)
{
    php_info_print_table_start();
    php_info_print_table_row(2, "Version", TESSARIN_VERSION);
    php_info_print_table_end();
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
                                           TESSARIN_VERSION,
                                           STANDARD_MODULE_PROPERTIES};

ZEND_GET_MODULE(tessarin)
