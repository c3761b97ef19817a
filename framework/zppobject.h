// Native objects behind script objects, and the per-thread store that enters
// them in the request's resource list and finds them again.
#pragma once

#include "host/engine.h"

class ZppClass;
class ZppValue;
class ZvalArray;

class ZppObject {
public:
    // Enters the object in the calling thread's store.
    ZppObject();
    virtual ~ZppObject();
    ZppObject(const ZppObject &) = delete;
    ZppObject &operator=(const ZppObject &) = delete;

    virtual void construct(ZvalArray &args);
    virtual void call(const char *name, ZvalArray &args, ZppValue &result);
    virtual void getProperty(const char *name, ZppValue &value);
    virtual void setProperty(const char *name, ZppValue &value);
    virtual void sleep(ZppValue &self, ZppValue &names);
    virtual void wakeup(ZppValue &self);
    // The descriptor of the object's main class.
    virtual ZppClass *getClass() = 0;

    // Writes `handle` under integer key 0 of the script object in `value`.
    void bind(ZppValue &value);
    int handle() const { return handle_; }

private:
    int handle_;
};

class ZppObjectStore {
public:
    ZppObjectStore() = default;
    ZppObjectStore(const ZppObjectStore &) = delete;
    ZppObjectStore &operator=(const ZppObjectStore &) = delete;

    int insert(ZppObject *object);
    ZppObject *findByHandle(int handle);
    // The native object bound to the script object in `value`, or null.
    ZppObject *find(ZppValue &value);
    // The resource-list destructor of native objects.
    static void releaseNativeObject(void *pointer);

private:
    void registerResourceType();

    int resourceType_ = -1;
    bool registered_ = false;
};
