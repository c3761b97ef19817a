/*
 * Finds operations and attributes by name in a repository description, and keeps descriptions in
 * memory for a limited time. Both cached functions go through lookup, which asks for the TTL on
 * each call and then either runs the caller's read directly or goes to a cache of that type. An
 * unexpired entry is returned as it is; otherwise read runs and a non-null result replaces the
 * entry. Callers share ownership, so a description outlives its replacement while in use.
 */
#include "state/descriptions.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "state/globals.h"

long descriptionCacheTtl()
{
    return zend_ini_long("tessarin.InterfaceCacheTTL", 27, 0);
}

// _retn() takes the description out of the argument, so full_ alone frees it.
InterfaceDescription::InterfaceDescription(std::string id,
                                           CORBA::InterfaceDef::FullInterfaceDescription_var full)
    : id_(std::move(id)), full_(full._retn())
{
}

namespace {

template <class Seq> auto findByName(const Seq &seq, const char *name, bool anyCase)
{
    for (CORBA::ULong i = 0; i < seq.length(); ++i) {
        const char *declared = seq[i].name.in();
        if (anyCase ? ::strcasecmp(declared, name) == 0 : std::strcmp(declared, name) == 0)
            return &seq[i];
    }
    // The cast gives auto the same pointer type as the return above; seq[0] is not evaluated, so
    // an empty sequence is fine.
    return static_cast<decltype(&seq[0])>(nullptr);
}

} // namespace

const CORBA::OperationDescription *InterfaceDescription::operation(const char *name) const
{
    const CORBA::OpDescriptionSeq &ops = full_->operations;
    const CORBA::OperationDescription *found = findByName(ops, name, false);
    return found ? found : findByName(ops, name, true);
}

const CORBA::AttributeDescription *InterfaceDescription::attribute(const char *name) const
{
    // Attributes of the bases are not the interface's own.
    const CORBA::AttrDescriptionSeq &all = full_->attributes;
    // The exact pass covers the whole list before case is ignored: "SIZE" finds "size" only in the
    // second pass.
    for (bool anyCase : {false, true}) {
        for (CORBA::ULong i = 0; i < all.length(); ++i) {
            const char *declared = all[i].name.in();
            if (id_ == all[i].defined_in.in() &&
                (anyCase ? ::strcasecmp(declared, name) == 0 : std::strcmp(declared, name) == 0))
                return &all[i];
        }
    }
    return nullptr;
}

namespace {

// Entries by repository id, each good until its expiry.
template <class T> class TtlCache {
public:
    std::shared_ptr<const T> get(const std::string &id, long ttl,
                                 const std::function<std::shared_ptr<const T>()> &read)
    {
        auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = entries_.find(id);
            if (it != entries_.end() && now < it->second.expiry)
                return it->second.value;
        }
        // Threads that miss the same id together each read; the last to store wins.
        std::shared_ptr<const T> value = read();
        if (value) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Time spent in read counts: with a TTL of 10 and a read of 3 seconds, the entry lasts
            // 7 more.
            entries_[id] = Entry{value, now + std::chrono::seconds(ttl)};
        }
        return value;
    }

private:
    struct Entry {
        std::shared_ptr<const T> value;
        std::chrono::steady_clock::time_point expiry;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// Never destroyed: threads of the host may still read while the process ends.
template <class T> TtlCache<T> &cacheOf()
{
    static auto *cache = new TtlCache<T>();
    return *cache;
}

template <class T>
std::shared_ptr<const T> lookup(const std::string &id,
                                const std::function<std::shared_ptr<const T>()> &read)
{
    long ttl = descriptionCacheTtl();
    // Entries already stored stay, and can be served again if the TTL turns positive before they
    // expire.
    if (ttl <= 0)
        return read();
    return cacheOf<T>().get(id, ttl, read);
}

} // namespace

std::shared_ptr<const InterfaceDescription>
cachedInterface(const std::string &id,
                const std::function<std::shared_ptr<const InterfaceDescription>()> &read)
{
    return lookup<InterfaceDescription>(id, read);
}

std::shared_ptr<const StructDescription>
cachedStruct(const std::string &id,
             const std::function<std::shared_ptr<const StructDescription>()> &read)
{
    return lookup<StructDescription>(id, read);
}
