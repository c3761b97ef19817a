// The process-wide module object and the per-thread state slot.
#pragma once

#include <memory>

#include "host/engine.h"

class ZppClassRegistry;
class ZppObjectStore;

// Per-thread state: owned by the host's per-thread slot.
class ZppGlobals {
public:
    ZppGlobals();
    virtual ~ZppGlobals();
    ZppGlobals(const ZppGlobals &) = delete;
    ZppGlobals &operator=(const ZppGlobals &) = delete;

    // The thread's object store, made on first use.
    ZppObjectStore *objectStore();

private:
    std::unique_ptr<ZppObjectStore> objectStore_;
};

class ZppModule {
public:
    ZppModule();
    virtual ~ZppModule();
    ZppModule(const ZppModule &) = delete;
    ZppModule &operator=(const ZppModule &) = delete;

    // Allocates the per-thread state slot.
    virtual void startup();
    // A new per-thread state object, owned by the caller.
    virtual ZppGlobals *createGlobals() = 0;

    // The module object; raises ZppNullPointerException when there is none.
    static ZppModule *instance();
    // The module object or null; never raises (the abort check reads it).
    static ZppModule *current() noexcept { return singleton_.get(); }

    // The calling thread's state; raises ZppNullPointerException when the
    // slot is not allocated or holds nothing.
    ZppGlobals *globals();
    ZppClassRegistry *classRegistry();

    bool abortOnException() const { return abortOnException_; }
    void setAbortOnException(bool on) { abortOnException_ = on; }
    ts_rsrc_id globalsId() const { return globalsId_; }

    // Module start-up, steps after the ini registration: creates the module
    // object with `make`, makes it the singleton and runs its startup().
    // SUCCESS, or FAILURE when any exception left those steps.
    static int start(std::unique_ptr<ZppModule> (*make)()) noexcept;
    // Module shut-down: deletes the module object.
    static void stop() noexcept;

private:
    static void constructSlot(void *slot, void ***tsrm_ls);
    static void destructSlot(void *slot, void ***tsrm_ls);

    std::unique_ptr<ZppClassRegistry> classRegistry_;
    bool abortOnException_;
    ts_rsrc_id globalsId_;

    static std::unique_ptr<ZppModule> singleton_;
};

// Change handler of "zpp.AbortOnException".
ZEND_INI_MH(zppOnAbortOnExceptionChange);

// The value of an integer setting, read the way the host reads them.
long zppIniInteger(const char *text);

// A setting's value by its name, a string literal: the host wants the
// length with the NUL, counted here rather than by hand.
template <std::size_t N> long settingLong(const char (&name)[N])
{
    return zend_ini_long(name, static_cast<uint>(N), 0);
}
template <std::size_t N> const char *settingString(const char (&name)[N])
{
    return zend_ini_string(name, static_cast<uint>(N), 0);
}
