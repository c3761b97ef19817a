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
    // False for an object whose initialisation failed: bound, but of no use.
    virtual bool usable() const { return true; }

    // Writes a reference to the object under integer key 0 of the script
    // object in `value`. The object lives while a script value refers to
    // it, and at most until the request ends.
    void bind(ZppValue &value);
    // Keeps the object until the request ends, whether or not script values
    // refer to it (a served object, which remote clients reach).
    void keepUntilRequestEnd();
    // Deletes an object that was never bound nor kept (given up after a
    // failed initialisation); any other object is left alone.
    void abandon();
    int handle() const { return handle_; }

private:
    int handle_;
    // The reference the store gave the new object, not yet handed to a
    // script value: an object never bound stays until the request ends.
    bool ownReference_ = true;
    bool kept_ = false;
};

class ZppObjectStore {
public:
    ZppObjectStore() = default;
    ZppObjectStore(const ZppObjectStore &) = delete;
    ZppObjectStore &operator=(const ZppObjectStore &) = delete;

    int insert(ZppObject *object);
    ZppObject *findByHandle(int handle);
    // The native object bound to the script object in `value`, or null. A
    // value that only names its object (an integer under key 0) is bound
    // to it first.
    ZppObject *find(ZppValue &value) { return locate(value, true); }
    // The same for a value already bound; null for one that only names its
    // object, which is left unchanged.
    ZppObject *findBound(ZppValue &value);
    // The resource-list destructor of native objects.
    static void releaseNativeObject(void *pointer);

private:
    ZppObject *locate(ZppValue &value, bool bindNamed);
    void registerResourceType();

    int resourceType_ = -1;
    bool registered_ = false;
};
