// A module built on the framework for its tests: script functions that
// raise each kind of exception, and the native class Probe (alias
// ProbeAlias) that logs the operations the overload handlers call.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/zppclass.h"
#include "framework/zppobject.h"
#include "host/engine.h"

// What the next module start-up is to fail at.
enum class ProbeStartFailure { None, ModuleConstructor, Registration };
extern ProbeStartFailure probeStartFailure;

extern zend_module_entry probe_module_entry;

// Operations the Probe objects of this process ran: "<handle>:<op> <detail>".
std::vector<std::string> &probeLog();

class Probe : public ZppObject {
public:
    static ZppClass *zppClass();
    static const char *zppAliasName() { return "ProbeAlias"; }
    static ZppObject *make();
    // Probe objects alive in this process.
    static std::atomic<int> live;

    Probe() { ++live; }
    ~Probe() override { --live; }

    void construct(ZvalArray &args) override;
    void call(const char *name, ZvalArray &args, ZppValue &result) override;
    // "number" gives 5, "array" an empty array, "child" a new bound Probe,
    // "fail" raises; any other name gives the name as a string.
    void getProperty(const char *name, ZppValue &value) override;
    void setProperty(const char *name, ZppValue &value) override;
    void sleep(ZppValue &self, ZppValue &names) override;
    void wakeup(ZppValue &self) override;
    ZppClass *getClass() override { return zppClass(); }

private:
    void log(const std::string &entry);
};
