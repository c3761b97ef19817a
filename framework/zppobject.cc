#include "framework/zppobject.h"

#include <climits>
#include <mutex>

#include "framework/zppexception.h"
#include "framework/zppmodule.h"
#include "framework/zppvalue.h"

namespace {

ZppObjectStore *threadStore()
{
    return ZppModule::instance()->globals()->objectStore();
}

// The host's table of resource kinds is process-wide.
std::mutex resourceTypeLock;

} // namespace

ZppObject::ZppObject() : handle_(threadStore()->insert(this)) {}

ZppObject::~ZppObject() = default;

void ZppObject::construct(ZvalArray &) {}

void ZppObject::call(const char *, ZvalArray &, ZppValue &) {}

void ZppObject::getProperty(const char *, ZppValue &) {}

void ZppObject::setProperty(const char *, ZppValue &) {}

void ZppObject::sleep(ZppValue &, ZppValue &) {}

void ZppObject::wakeup(ZppValue &) {}

void ZppObject::bind(ZppValue &value)
{
    HashTable *table = value.propertyTable();
    ZppValue number;
    number.setLong(handle_);
    // The first binding takes over the store's reference; every further one
    // adds its own, taken before the entry it replaces is released.
    bool handOver = ownReference_ && !kept_;
    if (!handOver)
        zend_list_addref(handle_);
    number.get()->type = IS_RESOURCE;
    zval *entry = number.get();
    try {
        // The table takes the reference and releases the entry it replaces.
        zend_hash_index_update_or_next_insert(table, 0, &entry, sizeof(zval *), nullptr,
                                              HASH_UPDATE);
    } catch (...) {
        // Not stored: the store keeps a reference it never handed over.
        if (handOver)
            number.get()->type = IS_LONG;
        throw;
    }
    number.detach();
    if (handOver)
        ownReference_ = false;
}

void ZppObject::keepUntilRequestEnd()
{
    if (kept_)
        return;
    kept_ = true;
    // A reference no script value holds: only the end of the request drops it.
    if (!ownReference_)
        zend_list_addref(handle_);
    ownReference_ = true;
}

void ZppObject::abandon()
{
    if (ownReference_ && !kept_)
        zend_list_delete(handle_); // the last reference: deletes this object
}

void ZppObjectStore::registerResourceType()
{
    if (registered_)
        return;
    std::lock_guard<std::mutex> lock(resourceTypeLock);
    resourceType_ = zend_register_list_destructors(releaseNativeObject, nullptr, 0);
    registered_ = true;
}

int ZppObjectStore::insert(ZppObject *object)
{
    registerResourceType();
    return zend_list_insert(object, resourceType_);
}

ZppObject *ZppObjectStore::findByHandle(int handle)
{
    registerResourceType();
    TSRMLS_FETCH();
    int type = -1;
    void *entry = zend_list_find(handle, &type);
    if (!entry || type != resourceType_)
        return nullptr;
    return static_cast<ZppObject *>(entry);
}

ZppObject *ZppObjectStore::locate(ZppValue &value, bool bindNamed)
{
    HashTable *table = value.propertyTable();
    zval **entry = nullptr;
    if (zend_hash_index_find(table, 0, reinterpret_cast<void **>(&entry)) != SUCCESS || !entry ||
        !*entry)
        return nullptr;
    // Only the framework writes key 0, as a resource value; an integer there
    // names the object without referring to it. Anything else is not a binding.
    const bool bound = (*entry)->type == IS_RESOURCE;
    if (!bound && ((*entry)->type != IS_LONG || !bindNamed))
        return nullptr;
    long handle = (*entry)->value.lval;
    if (handle < 0 || handle > INT_MAX)
        return nullptr;
    ZppObject *object = findByHandle(static_cast<int>(handle));
    if (!object)
        return nullptr;
    if (!bound)
        object->bind(value);
    return object;
}

ZppObject *ZppObjectStore::findBound(ZppValue &value)
{
    return locate(value, false);
}

void ZppObjectStore::releaseNativeObject(void *pointer)
{
    delete static_cast<ZppObject *>(pointer);
}
