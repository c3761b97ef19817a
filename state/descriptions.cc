/*
 * Keeps interface, struct and exception descriptions in process-wide maps, and finds operations
 * and attributes in a kept interface by name. A lookup first works out an expiry from the
 * settings; if nothing may be kept it calls the reader directly, otherwise it goes through the map
 * for that description type. The maps are shared by all threads under a mutex, while results are
 * handed out as shared pointers to const, so a replaced entry lives on for whoever still holds it.
 */
#include "state/descriptions.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ird/identifiers.h"
#include "state/globals.h"

long descriptionCacheTtl()
{
    return settingLong("tessarin.InterfaceCacheTTL");
}

DescriptionClock::time_point descriptionsKeptUntil()
{
    // Tested before the TTL, which therefore has no effect while an embedded repository is set.
    if (embeddedRepositorySetting())
        return DescriptionClock::time_point::max();
    long ttl = descriptionCacheTtl();
    if (ttl <= 0)
        return DescriptionClock::time_point::min();
    return DescriptionClock::now() + std::chrono::seconds(ttl);
}

InterfaceDescription::InterfaceDescription(std::string id,
                                           CORBA::InterfaceDef::FullInterfaceDescription_var full)
    : id_(std::move(id)), full_(full._retn())
{
}

namespace {

using tessarin::ird::findIdentifier;
using tessarin::ird::kNoIdentifier;

} // namespace

const CORBA::OperationDescription *InterfaceDescription::operation(const char *name) const
{
    if (!name || !*name || tessarin::ird::isScopedName(name))
        return nullptr;
    const CORBA::OpDescriptionSeq &ops = full_->operations;
    std::size_t found =
        findIdentifier(ops.length(), name, [&](std::size_t i) { return ops[i].name.in(); });
    // Points into full_, so the caller must keep this description alive while using the result.
    return found == kNoIdentifier ? nullptr : &ops[static_cast<CORBA::ULong>(found)];
}

const CORBA::AttributeDescription *
InterfaceDescription::attribute(const char *name, InheritedAttributes inherited) const
{
    if (!name || !*name || tessarin::ird::isScopedName(name))
        return nullptr;
    const CORBA::AttrDescriptionSeq &all = full_->attributes;
    // Own attributes are those whose defined_in equals id_, so id_ must be the repository id of
    // the described interface itself.
    const bool ownOnly = inherited == InheritedAttributes::NotSearched;
    // A base's attribute has no name here when only the interface's own count.
    std::size_t found = findIdentifier(all.length(), name, [&](std::size_t i) {
        return ownOnly && id_ != all[i].defined_in.in() ? "" : all[i].name.in();
    });
    return found == kNoIdentifier ? nullptr : &all[static_cast<CORBA::ULong>(found)];
}

namespace {

// Entries by repository id, each good until its expiry.
template <class T> class TtlCache {
public:
    // `until`: the expiry of what `read` gives now; `expiry`, when not
    // null, receives that of the description returned.
    std::shared_ptr<const T> get(const std::string &id, DescriptionClock::time_point until,
                                 const std::function<std::shared_ptr<const T>()> &read,
                                 DescriptionClock::time_point *expiry)
    {
        auto now = DescriptionClock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = entries_.find(id);
            // The expiry itself is already too late: with a TTL of 60, an entry whose lookup began
            // at second 100 serves until just before 160. Expired entries stay in the map until a
            // later read replaces them.
            if (it != entries_.end() && now < it->second.expiry) {
                if (expiry)
                    *expiry = it->second.expiry;
                return it->second.value;
            }
        }
        // Threads that miss the same id together each run their own read and return their own
        // value; the last to store wins.
        std::shared_ptr<const T> value = read();
        if (expiry)
            *expiry = value ? until : DescriptionClock::time_point::min();
        if (value) {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_[id] = Entry{value, until};
        }
        return value;
    }

private:
    struct Entry {
        std::shared_ptr<const T> value;
        DescriptionClock::time_point expiry;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// Never destroyed: threads of the host may still read while the process ends.
template <class T> TtlCache<T> &cacheOf()
{
    // One map and mutex per T, so equal ids of different description types cannot collide.
    static auto *cache = new TtlCache<T>();
    return *cache;
}

template <class T>
std::shared_ptr<const T> lookup(const std::string &id,
                                const std::function<std::shared_ptr<const T>()> &read,
                                DescriptionClock::time_point *expiry = nullptr)
{
    // Taken before the read, so a slow read uses up part of its own TTL.
    DescriptionClock::time_point until = descriptionsKeptUntil();
    // Entries stored earlier are bypassed here, not erased.
    if (until == DescriptionClock::time_point::min()) {
        if (expiry)
            *expiry = until;
        return read();
    }
    return cacheOf<T>().get(id, until, read, expiry);
}

} // namespace

std::shared_ptr<const InterfaceDescription>
cachedInterface(const std::string &id,
                const std::function<std::shared_ptr<const InterfaceDescription>()> &read,
                DescriptionClock::time_point *expiry)
{
    return lookup<InterfaceDescription>(id, read, expiry);
}

std::shared_ptr<const StructDescription>
cachedStruct(const std::string &id,
             const std::function<std::shared_ptr<const StructDescription>()> &read)
{
    return lookup<StructDescription>(id, read);
}
