// Settings: module tables registered against the host's configuration.
// Configured values are kept by the engine; a module's table is given back
// its defaults when it is unregistered, so it can be registered again by a
// later host.
#include "state.h"

#include <cstdlib>
#include <cstring>
#include <list>

namespace tessarin::host::detail {
namespace {

// Keeps a list of pointers to the modules' own ini entries and changes those entries in place.
// Registration saves each default, then offers the configured value, or the default if there is
// none, to the entry's on_modify callback; runtime changes pass through the same callback.
// Unregistering or a full restore writes the saved defaults back. Values are borrowed pointers
// into a module's table, the engine's settings map or the list of changed values, so that storage
// must outlast their use. Name lengths count the terminating NUL, value lengths do not.
e::zend_ini_entry *findEntry(const char *name, e::uint nameLength)
{
    // Lengths are compared first, so memcmp runs only on names of equal length.
    for (e::zend_ini_entry *entry : engine().ini)
        if (entry->name_length == nameLength && std::memcmp(entry->name, name, nameLength) == 0)
            return entry;
    return nullptr;
}

// The configured value of a setting: absent, valueless (null) or a string.
struct Configured {
    bool present = false;
    const std::string *value = nullptr;
};

Configured configured(const e::zend_ini_entry *entry)
{
    // Settings keys carry no NUL, so a name_length of 8 gives a key of 7 characters. The zero
    // check stops the subtraction from wrapping around.
    std::string key(entry->name, entry->name_length ? entry->name_length - 1 : 0);
    auto it = engine().settings.find(key);
    if (it == engine().settings.end())
        return {};
    // Points into the map node itself, which stays put while other keys are added.
    return {true, it->second ? &*it->second : nullptr};
}

int callModify(e::zend_ini_entry *entry, char *value, e::uint length,
               int stage = ZEND_INI_STAGE_STARTUP)
{
    // An entry without a callback accepts any value.
    if (!entry->on_modify)
        return SUCCESS;
    return entry->on_modify(entry, value, length, entry->mh_arg1, entry->mh_arg2, entry->mh_arg3,
                            stage, threadResources());
}

void registerEntry(e::zend_ini_entry *entry, int moduleNumber)
{
    // Has to happen before the fields below are overwritten, as this is the only record of the
    // table's original value and module number.
    engine().iniDefaults[entry] = {entry->value, entry->value_length, entry->module_number};
    entry->module_number = moduleNumber;
    entry->modified = 0;
    entry->orig_value = nullptr;
    entry->orig_value_length = 0;
    Configured c = configured(entry);
    if (c.present) {
        // The configured string lives in the engine's settings map, which
        // outlasts the registration.
        char *value = c.value ? const_cast<char *>(c.value->c_str()) : nullptr;
        auto length = static_cast<e::uint>(c.value ? c.value->size() : 0);
        // The entry changes only once the callback accepts the value; a refusal leaves the table's
        // default in it.
        if (callModify(entry, value, length) == SUCCESS) {
            entry->value = value;
            entry->value_length = length;
        }
    } else {
        // The callback sees the default too, so a module that copies values into its own variables
        // gets a starting value. The result is not needed, because the entry already holds this
        // value.
        callModify(entry, entry->value, entry->value_length);
    }
    engine().ini.push_back(entry);
}

} // namespace

std::vector<SettingInfo> registeredSettings()
{
    std::vector<SettingInfo> out;
    for (e::zend_ini_entry *entry : engine().ini) {
        SettingInfo info;
        info.name.assign(entry->name, entry->name_length ? entry->name_length - 1 : 0);
        // Reports the saved default, not the current value, which configuration or a runtime
        // change may have replaced. A null default leaves hasDefault unset.
        auto saved = engine().iniDefaults.find(entry);
        const char *value = saved != engine().iniDefaults.end() ? saved->second.value : nullptr;
        if (value) {
            info.hasDefault = true;
            info.defaultValue.assign(value, saved->second.valueLength);
        }
        out.push_back(std::move(info));
    }
    return out;
}

// Values given by changeSetting: each kept until the settings are restored,
// since an entry may still point at an earlier one.
static std::list<std::string> &changedValues()
{
    // A list never moves its elements, so the data pointers handed out stay valid as more values
    // are added. In a vector, growth could move short strings that are stored inline.
    static std::list<std::string> values;
    return values;
}

// Returns false both for an unknown name and for a value the callback refuses. A null value is
// passed on as null text with length 0.
bool changeSetting(const std::string &name, const std::string *value)
{
    e::zend_ini_entry *entry =
        findEntry(name.c_str(), static_cast<e::uint>(name.size() + 1)); // lengths count the NUL
    if (!entry)
        return false;
    char *text = nullptr;
    e::uint length = 0;
    if (value) {
        // The copy is made before the callback runs, so the pointer the callback receives outlives
        // the caller's string.
        text = changedValues().emplace_back(*value).data();
        length = static_cast<e::uint>(value->size());
    }
    if (callModify(entry, text, length, ZEND_INI_STAGE_RUNTIME) != SUCCESS)
        return false;
    entry->value = text;
    entry->value_length = length;
    return true;
}

void restoreIniDefaults()
{
    for (auto &saved : engine().iniDefaults) {
        saved.first->value = saved.second.value;
        saved.first->value_length = saved.second.valueLength;
        saved.first->module_number = saved.second.moduleNumber;
    }
    engine().iniDefaults.clear();
    engine().ini.clear();
    // Freed only after the entries have been pointed back at their defaults, since they may have
    // referred to these strings.
    changedValues().clear();
}

} // namespace tessarin::host::detail

namespace tessarin_engine {

using namespace tessarin::host::detail;

int zend_register_ini_entries(zend_ini_entry *ini_entry, int module_number, void ***)
{
    if (!ini_entry)
        return FAILURE;
    // The table ends at the first entry whose name is null.
    for (zend_ini_entry *entry = ini_entry; entry->name; ++entry) {
        if (findEntry(entry->name, entry->name_length))
            return FAILURE; // another module owns this name
        registerEntry(entry, module_number);
    }
    return SUCCESS;
}

void zend_unregister_ini_entries(int module_number, void ***)
{
    auto &ini = engine().ini;
    for (auto it = ini.begin(); it != ini.end();) {
        // Compares the number assigned at registration; the table's original number is put back
        // only once the entry has matched.
        if ((*it)->module_number != module_number) {
            ++it;
            continue;
        }
        auto saved = engine().iniDefaults.find(*it);
        if (saved != engine().iniDefaults.end()) {
            (*it)->value = saved->second.value;
            (*it)->value_length = saved->second.valueLength;
            (*it)->module_number = saved->second.moduleNumber;
            engine().iniDefaults.erase(saved);
        }
        // Erasing yields the next position, so only the branch that keeps an entry advances the
        // iterator itself.
        it = ini.erase(it);
    }
}

// The length must include the NUL, so "abc" is looked up with 4. Null means either an unknown name
// or a setting without a value.
char *zend_ini_string(const char *name, uint name_length, int orig)
{
    zend_ini_entry *entry = findEntry(name, name_length);
    if (!entry)
        return nullptr;
    if (orig && entry->modified)
        return entry->orig_value;
    return entry->value;
}

long zend_ini_long(const char *name, uint name_length, int orig)
{
    const char *value = zend_ini_string(name, name_length, orig);
    // Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8 and "12" gives 12.
    // Null or non-numeric text gives 0.
    return value ? std::strtol(value, nullptr, 0) : 0;
}

void display_ini_entries(zend_module_entry *module)
{
    if (!module)
        return;
    // Rows are gathered first so that a module without settings prints no empty table.
    std::vector<zend_ini_entry *> rows;
    for (zend_ini_entry *entry : engine().ini)
        if (entry->module_number == module->module_number)
            rows.push_back(entry);
    if (rows.empty())
        return;
    auto text = [](const char *v) { return v ? std::string(v) : std::string("no value"); };
    php_info_print_table_start();
    php_info_print_table_header(3, "Directive", "Local Value", "Master Value");
    for (zend_ini_entry *entry : rows) {
        const char *master = entry->modified ? entry->orig_value : entry->value;
        // The temporary strings live until the end of this full expression, so their c_str
        // pointers hold for the whole call.
        php_info_print_table_row(3, entry->name, text(entry->value).c_str(), text(master).c_str());
    }
    php_info_print_table_end();
}

} // namespace tessarin_engine
