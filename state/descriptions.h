// What calls read of interfaces, structs and exceptions, kept per process
// for tessarin.InterfaceCacheTTL seconds when that setting is positive. With
// 0 (the default) nothing is kept and every read goes to the repository.
#pragma once

#include <omniORB4/CORBA.h>

#include <functional>
#include <memory>
#include <string>

// The setting in seconds; 0 or less: no cache.
long descriptionCacheTtl();

// An interface as describe_interface gives it: operations of the interface
// and its bases, own ones first; attributes of the interface itself only.
class InterfaceDescription {
public:
    InterfaceDescription(std::string id, CORBA::InterfaceDef::FullInterfaceDescription_var full);

    // The operation named so, in the name's letter case or, failing that,
    // in another (IDL names differ by more than case); null when none.
    const CORBA::OperationDescription *operation(const char *name) const;
    const CORBA::AttributeDescription *attribute(const char *name) const;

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

// The kept description of `id` while its TTL lasts, otherwise the one `read`
// makes, kept from now on; with the cache off, always `read`'s. Thread-safe;
// `read` runs without a lock held. `read` may return null for "no such
// type", which is not kept.
std::shared_ptr<const InterfaceDescription>
cachedInterface(const std::string &id,
                const std::function<std::shared_ptr<const InterfaceDescription>()> &read);
std::shared_ptr<const StructDescription>
cachedStruct(const std::string &id,
             const std::function<std::shared_ptr<const StructDescription>()> &read);
