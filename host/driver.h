// The driver API: how tests and front ends use a module loaded into the
// engine layer the way the engine would. Nothing here exposes the engine's
// declarations (engine.h), so a front end that includes another engine's
// headers can use it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define TESSARIN_DRIVER_API __attribute__((visibility("default")))

namespace tessarin_engine {
struct _zval_struct;
}

namespace tessarin::host {

class Host;
namespace detail {
struct ValueAccess;
}

// What the engine reports: warnings (level and text, already formatted),
// info page tables, plain output.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void warning(int level, const std::string &text) = 0;
    virtual void infoTableStart() {}
    virtual void infoTableHeader(const std::vector<std::string> &cells) { (void)cells; }
    virtual void infoTableRow(const std::vector<std::string> &cells) { (void)cells; }
    virtual void infoTableEnd() {}
};

enum class Type { Null, Long, Double, String, Array, Object, Bool };

// Key of an array element or property: integer or string.
struct Key {
    bool isString = false;
    long index = 0;
    std::string name;
    static Key of(long i) { return Key{false, i, {}}; }
    static Key of(std::string s) { return Key{true, 0, std::move(s)}; }
};

// One counted reference on a script value of the current request. Copying
// adds a reference; several Values may share one script value, so a write
// into it (an out argument) is seen through every holder. A Value belongs to
// the thread and request it was made in (outside requests: to the host);
// the end of that request releases it, and it reads as null afterwards.
class TESSARIN_DRIVER_API Value {
public:
    Value(); // null
    ~Value();
    Value(const Value &other);
    Value &operator=(const Value &other);
    Value(Value &&other) noexcept;
    Value &operator=(Value &&other) noexcept;

    static Value null();
    static Value of(long n);
    static Value of(int n) { return of(static_cast<long>(n)); }
    static Value of(double d);
    static Value of(const char *s);
    static Value of(const std::string &s); // bytes, NULs kept
    static Value boolean(bool b);
    static Value array();
    // An object of a registered class made without calling a constructor.
    static Value object(const std::string &className);

    // Shares the given engine value (adds a reference).
    static Value wrap(tessarin_engine::_zval_struct *raw);
    // Takes over one reference of the given engine value.
    static Value adopt(tessarin_engine::_zval_struct *raw);
    tessarin_engine::_zval_struct *raw() const;

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    long asLong() const;           // Long or Bool value, else throws
    double asDouble() const;       // Double, else throws
    bool asBool() const;           // Bool, else throws
    std::string asString() const;  // String, else throws
    std::string className() const; // Object, else throws
    int refcount() const;
    bool isRef() const;
    void setRef(bool isRef);

    // Array elements or object properties, in table order.
    std::size_t count() const;
    std::vector<Key> keys() const;
    bool has(const Key &key) const;
    Value get(const Key &key) const;          // throws when missing
    void set(const Key &key, const Value &v); // the element shares v's script value
    void append(const Value &v);
    void remove(const Key &key);

    // Deep copy by the engine's copy constructor.
    Value copy() const;
    // A readable rendering for test failures: int(5), string("a"), array(...)
    std::string dump() const;

private:
    friend struct detail::ValueAccess;
    void link();
    void unlink();
    tessarin_engine::_zval_struct *v_;
    // Every live Value is listed in the request it was made in, so that the
    // request's end can release it first.
    void *context_ = nullptr;
    Value *prev_ = nullptr;
    Value *next_ = nullptr;
};

// One step of a property access: a property name, an array offset or a
// method, from the object outwards.
struct Element {
    enum Kind { ArrayOffset = 1, Property = 2, Method = 4 } kind;
    std::string name;
    static Element property(std::string n) { return Element{Property, std::move(n)}; }
    static Element offset(std::string n) { return Element{ArrayOffset, std::move(n)}; }
    static Element method(std::string n) { return Element{Method, std::move(n)}; }
};

// A script method implemented in C++: gets the object, the arguments (the
// caller's own values: writing into them is seen by the caller) and the
// return value to fill.
using ScriptMethod = std::function<void(Value &self, std::vector<Value> &args, Value &result)>;

// A class whose every method is answered by one callable: objects of
// another engine shown to the module. `has` says whether the method exists
// (call_user_function fails without calling anything when it does not).
using ProxyHas = std::function<bool(Value &self, const std::string &method)>;
using ProxyMethod = std::function<void(Value &self, const std::string &method,
                                       std::vector<Value> &args, Value &result)>;

// A request on the calling thread. Everything the module made during the
// request (resources, memory) is released when it ends; what was left in the
// request allocator is counted.
class TESSARIN_DRIVER_API Request {
public:
    explicit Request(Host &host, Sink *sink = nullptr);
    ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // Script functions of the loaded modules, by name.
    Value call(const std::string &function, std::vector<Value> &&args = {});
    Value call(const std::string &function, std::vector<Value> &args);
    // `new Class(args)`.
    Value create(const std::string &className, std::vector<Value> &&args = {});
    Value create(const std::string &className, std::vector<Value> &args);
    // `$object->method(args)`; args are passed by reference.
    Value callMethod(Value &object, const std::string &method, std::vector<Value> &args);
    Value callMethod(Value &object, const std::string &method, std::vector<Value> &&args);
    // `$object->a->b` (any element list) and `$object->a->b = $value`. An
    // object with property handlers gets the whole list; otherwise the
    // property table is walked and the assignment stores a copy.
    Value read(Value &object, const std::vector<Element> &elements);
    Value read(Value &object, const std::string &property);
    void write(Value &object, const std::vector<Element> &elements, const Value &value);
    void write(Value &object, const std::string &property, const Value &value);

    std::string serialize(const Value &v);
    // Throws std::runtime_error on malformed input.
    Value unserialize(const std::string &text);

    // Warnings received so far, when no sink was given.
    const std::vector<std::string> &warnings() const;
    std::vector<std::string> takeWarnings();

    // Entries in this request's resource list (native objects of modules).
    std::size_t liveResources() const;

    // Fault injection: the `n`th allocation from now in this request's
    // allocator throws std::bad_alloc; 0 injects nothing. Returns how many
    // allocations were made since the previous call.
    std::size_t failAllocation(std::size_t n);

    // Ends the request now (also done by the destructor); returns what the
    // request allocator still held.
    struct Leaks {
        std::size_t blocks = 0;
        std::size_t bytes = 0;
    };
    Leaks end();

private:
    struct State;
    std::unique_ptr<State> s_;
};

struct Settings {
    // key -> value; a key without value is `std::nullopt`-like: use iniText.
    std::map<std::string, std::string> values;
    std::string iniText; // php.ini style, read after `values`
};

// The engine: settings, loaded modules, classes, per-thread resources.
class TESSARIN_DRIVER_API Host {
public:
    explicit Host(Settings settings = {}, Sink *sink = nullptr);
    // Runs every module's shut-down and frees every thread's resources; every
    // Request must have ended before.
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // dlopen (with RTLD_DEEPBIND), get_module, API and thread-safety checks,
    // module start-up. Returns false with a reason when any step fails.
    bool loadModule(const std::string &path, std::string *reason = nullptr);
    // A module already linked in (tests): its description.
    bool loadModule(void *moduleEntry, std::string *reason = nullptr);

    // Defines a script class whose methods are C++ callables (served objects
    // call back into these through call_user_function).
    void defineClass(const std::string &name, std::map<std::string, ScriptMethod> methods);
    void defineProxyClass(const std::string &name, ProxyHas has, ProxyMethod call);

    // Names of every script function and class the loaded modules registered.
    std::vector<std::string> functions() const;
    std::vector<std::string> classes() const;

    // The info page of every module, through the sink.
    void info(Sink &sink);

    // Frees the calling thread's resources now (slot destructors); also
    // done when a thread that used the host ends.
    void freeThreadResources();

    Sink *sink() const;

private:
    struct State;
    std::unique_ptr<State> s_;
    friend class Request;
};

// The driver for a front end that runs inside another engine's process and
// so cannot link this library (the engine's names would collide with that
// engine's own): everything through virtual calls on the object that
// tessarin_driver() returns. Values are handles: each Value* holds one
// reference and belongs to the caller until release(). A handle that
// outlives its request is empty (null) afterwards, never dangling.
// The driver keeps one request, for the thread that runs the front end.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The host: one at a time.
    virtual bool start(const Settings &settings, Sink *sink, std::string *reason) = 0;
    virtual bool loadModule(const std::string &path, std::string *reason) = 0;
    virtual void stop() = 0;
    virtual std::vector<std::string> functions() = 0;
    virtual std::vector<std::string> classes() = 0;
    virtual void info(Sink &sink) = 0;
    virtual void defineProxyClass(const std::string &name, ProxyHas has, ProxyMethod call) = 0;

    // One request on the calling thread.
    virtual void beginRequest(Sink *sink) = 0;
    virtual Request::Leaks endRequest() = 0;

    // Values.
    virtual Value *null() = 0;
    virtual Value *ofLong(long n) = 0;
    virtual Value *ofDouble(double d) = 0;
    virtual Value *ofString(const std::string &s) = 0;
    virtual Value *ofBool(bool b) = 0;
    virtual Value *newArray() = 0;
    virtual Value *newObject(const std::string &className) = 0; // no constructor
    virtual Value *share(const Value &v) = 0;                   // one more reference
    virtual Value *copy(const Value &v) = 0;                    // deep copy
    virtual void release(Value *v) = 0;
    // Overwrites the content of `target` in place with a copy of `source`:
    // every holder of target's script value sees it.
    virtual void assign(Value &target, const Value &source) = 0;
    virtual Type type(const Value &v) = 0;
    virtual long asLong(const Value &v) = 0;
    virtual double asDouble(const Value &v) = 0;
    virtual bool asBool(const Value &v) = 0;
    virtual std::string asString(const Value &v) = 0;
    virtual std::string className(const Value &v) = 0;
    virtual std::vector<Key> keys(const Value &v) = 0;
    virtual Value *get(const Value &v, const Key &key) = 0; // null when missing
    virtual void set(Value &v, const Key &key, const Value &element) = 0;
    virtual void setRef(Value &v, bool isRef) = 0;
    virtual bool same(const Value &a, const Value &b) = 0; // one script value
    virtual std::string dump(const Value &v) = 0;

    // Script operations of the current request; failures throw
    // std::runtime_error.
    virtual Value *call(const std::string &function, std::vector<Value *> &args) = 0;
    virtual Value *create(const std::string &className, std::vector<Value *> &args) = 0;
    virtual void construct(Value &object, std::vector<Value *> &args) = 0;
    virtual Value *callMethod(Value &object, const std::string &method,
                              std::vector<Value *> &args) = 0;
    virtual Value *read(Value &object, const std::vector<Element> &elements) = 0;
    virtual void write(Value &object, const std::vector<Element> &elements, const Value &value) = 0;
    virtual bool hasMethod(const Value &object, const std::string &method) = 0;
    // The properties serialisation writes (those "__sleep" names, else all),
    // as an array; and the way back: properties straight into the object's
    // table, then "__wakeup".
    virtual Value *sleep(Value &object) = 0;
    virtual void wakeup(Value &object, const Value &properties) = 0;
    virtual std::string serialize(const Value &v) = 0;
    virtual Value *unserialize(const std::string &text) = 0;
};

} // namespace tessarin::host

// The one entry point a front end looks up with dlsym.
extern "C" TESSARIN_DRIVER_API tessarin::host::FrontEnd *tessarin_driver(void);
