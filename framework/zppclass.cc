#include "framework/zppclass.h"

#include <cstring>
#include <deque>

#include "framework/zppmodule.h"
#include "framework/zppobject.h"
#include "framework/zppproxy.h"

namespace {

// The host keeps pointers to the class entries for as long as the process
// runs, so descriptors are never destroyed: the container is immortal.
std::deque<ZppClass> &descriptors()
{
    static auto *all = new std::deque<ZppClass>();
    return *all;
}

// `name` lower-cased the way the host does it, made outside the request
// allocator: a lookup needs no request.
std::string lowerCaseKey(const char *name)
{
    std::string key(name);
    if (!key.empty())
        zend_str_tolower(&key[0], static_cast<unsigned int>(key.size()));
    return key;
}

} // namespace

ZppClass::ZppClass(const char *name, ZppFactory factory, int flags, zend_function_entry *methods)
    : factory_(factory), flags_(flags), classEntry_()
{
    // Without a module object this raises before anything is allocated.
    ZppClassRegistry *registry = ZppModule::instance()->classRegistry();
    std::memset(&classEntry_, 0, sizeof classEntry_);
    classEntry_.name = _strdup(name);
    classEntry_.name_length = static_cast<uint>(std::strlen(name));
    classEntry_.builtin_functions = methods;
    classEntry_.handle_function_call = proxyCall;
    classEntry_.handle_property_get = (flags & ZPP_CLASS_PROPERTY_GET) ? proxyGetProperty : nullptr;
    classEntry_.handle_property_set = (flags & ZPP_CLASS_PROPERTY_SET) ? proxySetProperty : nullptr;
    registry->add(this);
    TSRMLS_FETCH();
    zend_register_internal_class(&classEntry_ TSRMLS_CC);
}

ZppClass &ZppClass::make(const char *name, ZppFactory factory, int flags,
                         zend_function_entry *methods)
{
    return descriptors().emplace_back(name, factory, flags, methods);
}

ZppClass &ZppClass::registerWithAlias(const char *name, const char *alias, ZppFactory factory,
                                      int flags, zend_function_entry *methods)
{
    ZppClass &main = make(name, factory, flags, methods);
    make(alias, main.factory(), main.flags(), methods);
    return main;
}

ZppClassRegistry::~ZppClassRegistry()
{
    classes_.clear();
}

void ZppClassRegistry::add(ZppClass *descriptor)
{
    ZppClass *&named = classes_[lowerCaseKey(descriptor->name())];
    // A descriptor replaced under its name is found by neither.
    if (named && named != descriptor)
        byEntry_.erase(named->classEntry());
    named = descriptor;
    byEntry_[descriptor->classEntry()] = descriptor;
}

ZppClass *ZppClassRegistry::lookup(const char *name) const
{
    if (!name)
        return nullptr;
    auto found = classes_.find(lowerCaseKey(name));
    return found == classes_.end() ? nullptr : found->second;
}

ZppClass *ZppClassRegistry::lookup(const zend_class_entry *ce) const
{
    auto found = byEntry_.find(ce);
    return found == byEntry_.end() ? nullptr : found->second;
}

ZppObject *ZppClassRegistry::create(const char *name) const
{
    ZppClass *descriptor = lookup(name);
    return descriptor ? descriptor->factory()() : nullptr;
}
