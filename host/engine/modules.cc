// Module entries: checks, start-up with a module number, the functions they
// register, request hooks and shut-down.
#include "state.h"

#include <dlfcn.h>

namespace tessarin::host::detail {
namespace {

void registerFunctions(e::zend_module_entry *m)
{
    if (!m->functions)
        return;
    for (e::zend_function_entry *f = m->functions; f->fname; ++f) {
        auto key = lower(f->fname);
        // Asked before the handler is stored, so a known name is not listed twice; its handler is
        // replaced, while the list keeps the earlier spelling.
        if (!engine().functions.count(key))
            engine().functionNames.push_back(f->fname);
        engine().functions[key] = f->handler;
    }
}

void unregisterFunctions(e::zend_module_entry *m)
{
    if (!m->functions)
        return;
    for (e::zend_function_entry *f = m->functions; f->fname; ++f) {
        auto key = lower(f->fname);
        engine().functions.erase(key);
        auto &names = engine().functionNames;
        for (auto it = names.begin(); it != names.end(); ++it)
            if (lower(*it) == key) {
                // Registration lists one name per key, so the search can stop here; the erase has
                // also invalidated the iterator.
                names.erase(it);
                break;
            }
    }
}

// Returns an empty string when the entry can be started, else the reason. The null test has to
// come first, as the later ones read the entry.
std::string checkEntry(const e::zend_module_entry *m)
{
    if (!m)
        return "get_module returned no module";
    if (m->zend_api != ZEND_MODULE_API_NO)
        return "module API " + std::to_string(m->zend_api) + ", the engine's is " +
               std::to_string(ZEND_MODULE_API_NO);
    if (m->zts != 1)
        return "module not built thread-safe";
    if (m->size != sizeof(e::zend_module_entry))
        return "module entry of " + std::to_string(m->size) + " bytes, the engine's is " +
               std::to_string(sizeof(e::zend_module_entry));
    for (auto &loaded : engine().modules)
        if (loaded.entry == m)
            return "module already loaded";
    return {};
}

} // namespace

bool startModule(e::zend_module_entry *m, void *handle, std::string *reason)
{
    std::string problem = checkEntry(m);
    if (!problem.empty()) {
        if (reason)
            *reason = problem;
        return false;
    }
    // Assigned before start-up, which receives it. A failed start does not give it back: if module
    // 7 fails, the next one gets 8.
    m->module_number = engine().nextModuleNumber++;
    m->type = MODULE_PERSISTENT;
    m->handle = handle;
    registerFunctions(m);
    if (m->module_startup_func &&
        m->module_startup_func(MODULE_PERSISTENT, m->module_number, threadResources()) != SUCCESS) {
        // Functions were registered before start-up ran, and start-up may have added ini entries,
        // so both are withdrawn on failure.
        unregisterFunctions(m);
        e::zend_unregister_ini_entries(m->module_number, threadResources());
        if (reason)
            *reason = std::string("module start-up of ") + (m->name ? m->name : "?") + " failed";
        return false;
    }
    m->module_started = 1;
    // Listed only after success, so the request hooks and shutdownModules() do not call a module
    // whose start-up failed.
    engine().modules.push_back({m, true});
    return true;
}

// Goes through the modules in reverse start order, so a later module is shut down while the
// earlier ones are still up.
void shutdownModules()
{
    auto &modules = engine().modules;
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        e::zend_module_entry *m = it->entry;
        if (m->module_shutdown_func)
            m->module_shutdown_func(MODULE_PERSISTENT, m->module_number, threadResources());
        m->module_started = 0;
        // Comes after the shutdown function, which can therefore still find the module's ini
        // entries.
        e::zend_unregister_ini_entries(m->module_number, threadResources());
    }
    modules.clear();
}

void requestStartup()
{
    for (auto &loaded : engine().modules)
        if (loaded.entry->request_startup_func)
            loaded.entry->request_startup_func(MODULE_PERSISTENT, loaded.entry->module_number,
                                               threadResources());
}

// Runs the hooks in the reverse of the order in requestStartup().
void requestShutdown()
{
    auto &modules = engine().modules;
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        if (it->entry->request_shutdown_func)
            it->entry->request_shutdown_func(MODULE_PERSISTENT, it->entry->module_number,
                                             threadResources());
}

} // namespace tessarin::host::detail
