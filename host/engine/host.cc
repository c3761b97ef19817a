// Host: the engine's process-wide part: configuration, loaded modules,
// classes defined by the driver, and the orderly stop.
#include "state.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace tessarin::host {

namespace e = ::tessarin_engine;

// Claims the process-wide engine state for one Host, fills it, and empties it again on
// destruction. The constructor stores the settings first, because ini entries look up their
// configured values there when they are registered. Loading modules and defining classes then add
// to the same engine state, which the query methods read back. State holds the class entries and
// name buffers that raw pointers refer to; as a member it is destroyed after the destructor body,
// so those pointers are still good while the body runs.
struct Host::State {
    Sink *sink = nullptr;
    std::vector<std::unique_ptr<e::zend_class_entry>> definedClasses;
    std::vector<std::unique_ptr<char[]>> names;
};

namespace {

std::string trim(const std::string &s)
{
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    auto end = s.find_last_not_of(" \t\r");
    return s.substr(b, end - b + 1);
}

// php.ini style: "key = value", quotes around the value optional, ';' and
// '#' start comments, [sections] ignored, a key alone has no value.
void readIni(const std::string &text, std::map<std::string, std::optional<std::string>> &out)
{
    std::size_t start = 0;
    // A start equal to the size is still allowed and yields one empty line, which is skipped. For
    // "a=1\nb" (size 5) start goes 0, 4, then 6, which ends the loop.
    while (start <= text.size()) {
        std::size_t stop = text.find('\n', start);
        std::string line =
            trim(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        start = stop == std::string::npos ? text.size() + 1 : stop + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            continue;
        // Only the first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            // A bare key stores nullopt, which stays distinct from "key =", whose value is an
            // empty string.
            out[line] = std::nullopt;
            continue;
        }
        std::string value = trim(line.substr(eq + 1));
        // The size test keeps a lone quote character as it is. Trimming came before this, so
        // spaces inside the quotes survive.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        out[trim(line.substr(0, eq))] = value;
    }
}

int dlopenFlags()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtime refuses deep binding; nothing in a test process
    // shadows the engine's names anyway.
    return RTLD_NOW | RTLD_LOCAL;
#else
    // RTLD_NOW makes an unresolved symbol fail here, where loadModule can report it, and deep
    // binding makes a module prefer its own symbols over global ones.
    return RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
}

// Deletes through the class entries, so it must run while they are still alive.
void forgetClasses()
{
    auto &eng = detail::engine();
    for (e::zend_class_entry *ce : eng.classOrder) {
        delete static_cast<detail::ClassData *>(ce->engine_data);
        ce->engine_data = nullptr;
    }
    eng.classOrder.clear();
    eng.classes.clear();
}

} // namespace

Host::Host(Settings settings, Sink *sink) : s_(std::make_unique<State>())
{
    auto &eng = detail::engine();
    // Throwing before anything is written leaves the running Host's state alone, and no destructor
    // runs for the failed object.
    if (eng.hostAlive)
        throw std::logic_error("only one Host per process at a time");
    eng.hostAlive = true;
    eng.hostSink = sink;
    s_->sink = sink;
    eng.settings.clear();
    for (auto &kv : settings.values)
        eng.settings[kv.first] = kv.second;
    // Read after the explicit values, so a key present in both takes its value from the ini text.
    readIni(settings.iniText, eng.settings);
}

Host::~Host()
{
    auto &eng = detail::engine();
    // Modules stop first, while settings, classes and functions are still in place.
    detail::shutdownModules();
    detail::freeAllThreadResources();
    detail::resetThreadResourceTypes();
    // Must come before the settings are cleared, since ini entries can point straight at strings
    // in that map.
    detail::restoreIniDefaults();
    forgetClasses();
    eng.functions.clear();
    eng.functionNames.clear();
    {
        std::lock_guard<std::mutex> g(eng.lock);
        eng.listDestructors.clear();
    }
    auto &bg = detail::background();
    bg.releaseValues();
    bg.destroyResources();
    bg.arena.releaseAll();
    eng.settings.clear();
    eng.hostSink = nullptr;
    // Cleared last, so a new Host is refused until the teardown is complete.
    eng.hostAlive = false;
}

bool Host::loadModule(const std::string &path, std::string *reason)
{
    void *handle = dlopen(path.c_str(), dlopenFlags());
    if (!handle) {
        if (reason)
            *reason = dlerror();
        return false;
    }
    auto get = reinterpret_cast<e::get_module_func>(dlsym(handle, "get_module"));
    if (!get) {
        if (reason)
            *reason = path + " has no get_module";
        return false; // the library stays loaded: it may have run constructors
    }
    return detail::startModule(get(), handle, reason);
}

bool Host::loadModule(void *moduleEntry, std::string *reason)
{
    // The null handle marks a module that did not come from a library opened here.
    return detail::startModule(static_cast<e::zend_module_entry *>(moduleEntry), nullptr, reason);
}

void Host::defineClass(const std::string &name, std::map<std::string, ScriptMethod> methods)
{
    auto ce = std::make_unique<e::zend_class_entry>();
    // Every field not set below starts as zero or null.
    std::memset(ce.get(), 0, sizeof(e::zend_class_entry));
    // The entry keeps a raw pointer to its name, so the text needs its own heap buffer. The buffer
    // includes the terminating NUL, while name_length leaves it out.
    auto stored = std::make_unique<char[]>(name.size() + 1);
    std::memcpy(stored.get(), name.c_str(), name.size() + 1);
    ce->name = stored.get();
    ce->name_length = static_cast<e::uint>(name.size());
    e::zend_register_internal_class(ce.get(), detail::threadResources());
    auto *data = static_cast<detail::ClassData *>(ce->engine_data);
    // Keys are lowercased, so names that differ only in case share one slot and the later one in
    // map order wins.
    for (auto &m : methods)
        data->scriptMethods[detail::lower(m.first)] = std::move(m.second);
    // Moving the owners into State does not move the buffer or the entry, so pointers taken
    // earlier stay valid.
    s_->names.push_back(std::move(stored));
    s_->definedClasses.push_back(std::move(ce));
}

void Host::defineProxyClass(const std::string &name, ProxyHas has, ProxyMethod call,
                            ProxyLifetime lifetime)
{
    defineClass(name, {});
    auto *data = static_cast<detail::ClassData *>(s_->definedClasses.back()->engine_data);
    data->proxyHas = std::move(has);
    data->proxyCall = std::move(call);
    data->proxyLifetime = std::move(lifetime);
}

std::vector<std::string> Host::functions() const
{
    return detail::engine().functionNames;
}

std::vector<std::string> Host::classes() const
{
    std::vector<std::string> out;
    for (e::zend_class_entry *ce : detail::engine().classOrder)
        out.emplace_back(ce->name, ce->name_length);
    return out;
}

void Host::info(Sink &sink)
{
    // The previous sink is put back afterwards, so a nested call returns output to the outer one.
    Sink *previous = detail::tlInfoSink;
    detail::tlInfoSink = &sink;
    for (auto &loaded : detail::engine().modules)
        if (loaded.entry->info_func)
            loaded.entry->info_func(loaded.entry, detail::threadResources());
    detail::tlInfoSink = previous;
}

std::vector<SettingInfo> Host::settings() const
{
    return detail::registeredSettings();
}

bool Host::changeSetting(const std::string &name, const std::string *value)
{
    return detail::changeSetting(name, value);
}

GiveUpWaitingCall Host::waitingCalls()
{
    for (auto &loaded : detail::engine().modules) {
        if (!loaded.entry->handle)
            continue;
        auto arm = reinterpret_cast<GiveUpWaitingCall (*)()>(
            dlsym(loaded.entry->handle, "tessarin_waiting_calls"));
        if (arm)
            return arm();
    }
    return nullptr;
}

void Host::freeThreadResources()
{
    detail::freeThreadResources();
}

Sink *Host::sink() const
{
    return s_->sink;
}

} // namespace tessarin::host
