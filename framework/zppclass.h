// Script classes backed by native classes, and the registry that finds a
// class by name regardless of case.
#pragma once

#include <map>
#include <string>

#include "host/engine.h"

class ZppObject;

using ZppFactory = ZppObject *(*)();

// Which overloaded-object handlers a class installs besides method calls.
enum : int {
    ZPP_CLASS_PROPERTY_GET = 2, // install proxyGetProperty
    ZPP_CLASS_PROPERTY_SET = 4, // install proxySetProperty
    ZPP_CLASS_PROPERTIES = ZPP_CLASS_PROPERTY_GET | ZPP_CLASS_PROPERTY_SET,
};

// A class descriptor. Made at module start-up and kept for the life of the
// process: the host holds on to its class entry.
class ZppClass {
public:
    // Enters the descriptor in the registry and registers the class with the host.
    ZppClass(const char *name, ZppFactory factory, int flags, zend_function_entry *methods);
    ZppClass(const ZppClass &) = delete;
    ZppClass &operator=(const ZppClass &) = delete;

    // Makes a descriptor that lives as long as the process.
    static ZppClass &make(const char *name, ZppFactory factory, int flags,
                          zend_function_entry *methods);
    // Registers a native class under its main name and an alias sharing
    // factory, flags and method table; returns the main descriptor.
    static ZppClass &registerWithAlias(const char *name, const char *alias, ZppFactory factory,
                                       int flags, zend_function_entry *methods);

    ZppFactory factory() const { return factory_; }
    int flags() const { return flags_; }
    zend_class_entry *classEntry() { return &classEntry_; }
    const char *name() const { return classEntry_.name; }

private:
    ZppFactory factory_;
    int flags_;
    zend_class_entry classEntry_;
};

class ZppClassRegistry {
public:
    ZppClassRegistry() = default;
    virtual ~ZppClassRegistry();
    ZppClassRegistry(const ZppClassRegistry &) = delete;
    ZppClassRegistry &operator=(const ZppClassRegistry &) = delete;

    void add(ZppClass *descriptor);
    ZppClass *lookup(const char *name) const;
    // The descriptor whose class entry `ce` is, as lookup(ce->name) finds
    // it without folding the name; null for any other entry.
    ZppClass *lookup(const zend_class_entry *ce) const;
    bool contains(const char *name) const { return lookup(name) != nullptr; }
    // A new, unbound native object of that class; null when the class is
    // unknown or the factory fails.
    ZppObject *create(const char *name) const;

private:
    std::map<std::string, ZppClass *> classes_;
    std::map<const zend_class_entry *, ZppClass *> byEntry_;
};
