// What calls read of interfaces, structs and exceptions, kept per process:
// for the life of the process from the embedded repository, which cannot
// change while it runs; for tessarin.InterfaceCacheTTL seconds from another
// when that setting is positive. Otherwise (the default) nothing is kept
// and every read goes to the repository.
#pragma once

#include <omniORB4/CORBA.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// The setting in seconds; 0 or less: no cache.
long descriptionCacheTtl();

using DescriptionClock = std::chrono::steady_clock;
// Until when a description read now may be used without reading it again:
// time_point::max() for the embedded repository, now + TTL with the cache,
// and time_point::min() when nothing is kept.
DescriptionClock::time_point descriptionsKeptUntil();

// Whether an attribute that only a base interface declares is found.
enum class InheritedAttributes { NotSearched, Searched };

// An interface as describe_interface gives it: operations and attributes of
// the interface and its bases, own ones first. The one place where a
// script's name meets the declared ones when descriptions are kept.
class InterfaceDescription {
public:
    InterfaceDescription(std::string id, CORBA::InterfaceDef::FullInterfaceDescription_var full);

    // The operation or attribute named so, in the name's letter case or,
    // failing that, in another (IDL names differ by more than case); null
    // when none, and for every scoped name.
    const CORBA::OperationDescription *operation(const char *name) const;
    const CORBA::AttributeDescription *attribute(const char *name,
                                                 InheritedAttributes inherited) const;

private:
    std::string id_;
    CORBA::InterfaceDef::FullInterfaceDescription_var full_;
};

// A struct or exception type's members and kind.
struct StructDescription {
    bool exception = false;
    bool hasMembers = false; // members read
    CORBA::StructMemberSeq members;
    // The definition read, for reads that go to the repository again.
    CORBA::StructDef_var structDef;
    CORBA::ExceptionDef_var exceptionDef;
};

// The kept description of `id` while it lasts, otherwise the one `read`
// makes, kept from now on; when nothing is kept, always `read`'s.
// Thread-safe; `read` runs without a lock held. `read` may return null for
// "no such type", which is not kept. `expiry`, when not null, receives
// until when the returned description may be used.
std::shared_ptr<const InterfaceDescription>
cachedInterface(const std::string &id,
                const std::function<std::shared_ptr<const InterfaceDescription>()> &read,
                DescriptionClock::time_point *expiry = nullptr);
std::shared_ptr<const StructDescription>
cachedStruct(const std::string &id,
             const std::function<std::shared_ptr<const StructDescription>()> &read);
