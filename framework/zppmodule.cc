#include "framework/zppmodule.h"

#include <cstdlib>

#include "framework/zppclass.h"
#include "framework/zppexception.h"
#include "framework/zppobject.h"

std::unique_ptr<ZppModule> ZppModule::singleton_;

ZppGlobals::ZppGlobals() = default;

ZppGlobals::~ZppGlobals() = default;

ZppObjectStore *ZppGlobals::objectStore()
{
    if (!objectStore_)
        objectStore_ = std::make_unique<ZppObjectStore>();
    return objectStore_.get();
}

ZppModule::ZppModule() : abortOnException_(settingLong("zpp.AbortOnException") != 0), globalsId_(-1)
{
}

ZppModule::~ZppModule() = default;

void ZppModule::startup()
{
    globalsId_ = ts_allocate_id(&globalsId_, sizeof(ZppGlobals *), constructSlot, destructSlot);
}

ZppModule *ZppModule::instance()
{
    if (!singleton_)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return singleton_.get();
}

ZppGlobals *ZppModule::globals()
{
    if (globalsId_ <= 0)
        throw ZppNullPointerException(__FILE__, __LINE__);
    auto *slot = static_cast<ZppGlobals **>(ts_resource_ex(globalsId_, nullptr));
    if (!slot || !*slot)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return *slot;
}

ZppClassRegistry *ZppModule::classRegistry()
{
    if (!classRegistry_)
        classRegistry_ = std::make_unique<ZppClassRegistry>();
    return classRegistry_.get();
}

int ZppModule::start(std::unique_ptr<ZppModule> (*make)()) noexcept
{
    try {
        singleton_ = make();
        // The singleton must be set by now: allocating the id can run constructSlot at once, and
        // that calls instance().
        instance()->startup();
        return SUCCESS;
    } catch (...) {
        // Reported to the host as FAILURE; the module prints nothing.
        return FAILURE;
    }
}

void ZppModule::stop() noexcept
{
    // reset() clears the singleton before the object is deleted, so nothing
    // thrown by the destructors can abort.
    singleton_.reset();
}

void ZppModule::constructSlot(void *slot, void ***)
{
    auto *globals = static_cast<ZppGlobals **>(slot);
    *globals = nullptr;
    try {
        *globals = instance()->createGlobals();
    } catch (...) {
        // No module object (a thread made after shut-down): the slot stays
        // empty and globals() raises for it.
    }
}

void ZppModule::destructSlot(void *slot, void ***)
{
    auto *globals = static_cast<ZppGlobals **>(slot);
    delete *globals;
    *globals = nullptr;
}

long zppIniInteger(const char *text)
{
    // Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8, and text without a
    // leading number, such as "on", gives 0.
    return text ? std::strtol(text, nullptr, 0) : 0;
}

ZEND_INI_MH(zppOnAbortOnExceptionChange)
{
    if (ZppModule *module = ZppModule::current())
        module->setAbortOnException(zppIniInteger(new_value) != 0);
    return SUCCESS;
}
