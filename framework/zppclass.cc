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

// A host copy of `name`, lower-cased the way the host does it; freed on
// destruction.
class LowerCaseName {
public:
    explicit LowerCaseName(const char *name)
        : length_(static_cast<unsigned int>(std::strlen(name))), copy_(_estrdup(name))
    {
        zend_str_tolower(copy_, length_);
    }
    ~LowerCaseName() { _efree(copy_); }
    LowerCaseName(const LowerCaseName &) = delete;
    LowerCaseName &operator=(const LowerCaseName &) = delete;

    std::string key() const { return std::string(copy_, length_); }

private:
    unsigned int length_;
    char *copy_;
};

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
    classes_[LowerCaseName(descriptor->name()).key()] = descriptor;
}

ZppClass *ZppClassRegistry::lookup(const char *name) const
{
    if (!name)
        return nullptr;
    auto found = classes_.find(LowerCaseName(name).key());
    return found == classes_.end() ? nullptr : found->second;
}

ZppObject *ZppClassRegistry::create(const char *name) const
{
    ZppClass *descriptor = lookup(name);
    return descriptor ? descriptor->factory()() : nullptr;
}
