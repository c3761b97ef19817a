// The driver API: how tests and front ends use a module loaded into the
// engine layer the way the engine would. Nothing here exposes the engine's
// declarations (engine.h), so a front end that includes another engine's
// headers can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define TESSARIN_DRIVER_API __attribute__((visibility("default")))

#include "script_failure.h"

namespace tessarin_engine {
struct _zval_struct;
}

namespace tessarin::host {

class Host;
class Value;
namespace detail {
struct ValueAccess;
}

// What the engine reports: warnings (level and text, already formatted),
// info page tables, plain output.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void warning(int level, const std::string &text) = 0;
    // A failure the module throws (tessarin_throw): `description` is an
    // array with at least the string "message", also given as `message`.
    // Without exceptions of its own, a front end shows it as a warning.
    virtual void thrown(const Value &description, const std::string &message)
    {
        (void)description;
        warning(2, message);
    }
    // A line for the host's error log; without one of its own, standard error.
    virtual void log(const std::string &text) { std::fprintf(stderr, "%s\n", text.c_str()); }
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
// A call that cannot complete throws ScriptFailure, which reaches the
// module's call_user_function.
using ProxyHas = std::function<bool(Value &self, const std::string &method)>;
using ProxyMethod = std::function<void(Value &self, const std::string &method,
                                       std::vector<Value> &args, Value &result)>;
// For a proxy class whose objects name what they stand for by a number in
// the property `key`: `counted` hears +1 for every copy the engine makes of
// such an object and -1 for every one it destroys, so that the other engine
// can let go of what no copy names any more. It runs inside the engine's
// copy or destruction and must not call back into the engine.
struct ProxyLifetime {
    std::string key;
    std::function<void(long number, int change)> counted;
};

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
    // Failures thrown so far (tessarin_throw), when no sink was given.
    std::vector<Value> takeThrown();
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

// A setting a loaded module registered, as the engine's ini table holds it.
struct SettingInfo {
    std::string name;
    bool hasDefault = false; // false: the setting has no value unless configured
    std::string defaultValue;
};

struct Settings {
    // key -> value; a key without value is `std::nullopt`-like: use iniText.
    std::map<std::string, std::string> values;
    std::string iniText; // php.ini style, read after `values`
};

using GiveUpWaitingCall = void (*)();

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
    void defineProxyClass(const std::string &name, ProxyHas has, ProxyMethod call,
                          ProxyLifetime lifetime = {});

    // Names of every script function and class the loaded modules registered.
    std::vector<std::string> functions() const;
    std::vector<std::string> classes() const;

    // The info page of every module, through the sink.
    void info(Sink &sink);

    // Every setting the loaded modules registered, in registration order.
    std::vector<SettingInfo> settings() const;
    // Gives a registered setting a new value (null: no value) through the
    // module's change handler, as a configuration read after start-up would.
    // False when no module registered it or the handler refused the value.
    bool changeSetting(const std::string &name, const std::string *value);

    // Frees the calling thread's resources now (slot destructors); also
    // done when a thread that used the host ends.
    void freeThreadResources();

    // A function, safe in a signal handler, that gives up the call a loaded
    // module waits on (it then ends with a system exception); null when no
    // module has one. Asking for it starts the modules' bookkeeping.
    GiveUpWaitingCall waitingCalls();

    Sink *sink() const;

private:
    struct State;
    std::unique_ptr<State> s_;
    friend class Request;
};

// Large buffers of the front end's own engine, lent for the bytes of a
// string the module receives (tessarin_string_buffer), so that the string
// becomes the front end's without a copy. Called on the thread of a request
// only, between its beginning and its end.
class StringLender {
public:
    virtual ~StringLender() = default;
    // length + 1 writable bytes at *bytes, and the token that gives them
    // back; null when nothing is lent (the layer then uses its own memory).
    virtual void *lend(std::size_t length, char **bytes) = 0;
    virtual void giveBack(void *token) = 0;
};

// One value described in place, for converting whole arrays in one pass:
// scalars and string bytes are read from it directly. What it points to is
// borrowed from the value it describes and lasts as long as that value stays
// unchanged. As an array element it also carries the element's key.
struct Entry {
    Type type = Type::Null;
    long integer = 0; // Long, and Bool as 0 or 1
    double real = 0;
    const char *bytes = nullptr; // String: `length` bytes, NULs kept
    std::size_t length = 0;
    std::size_t count = 0; // Array, Object: elements or properties
    bool isList = false;   // Array: keys 0 .. count-1 in this order
    bool shared = false;   // Array, Object: held in more than one place
    // The script value, for visit() and shareNode(); null for a scalar
    // element that its table holds in place (its content is all there is).
    const void *node = nullptr;
    // The key, when the entry is an element.
    bool keyIsString = false;
    long index = 0;
    const char *name = nullptr;
    std::size_t nameLength = 0;
    bool append = false; // add(): at the next index, whatever the key says
    // For add(): an element that shares this value instead of type's content.
    const Value *value = nullptr;
};

// Receives the elements of an array, or the properties of an object, in
// table order.
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void entry(const Entry &e) = 0;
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
    virtual void defineProxyClass(const std::string &name, ProxyHas has, ProxyMethod call,
                                  ProxyLifetime lifetime = {}) = 0;
    virtual std::vector<SettingInfo> settings() = 0;
    virtual bool changeSetting(const std::string &name, const std::string *value) = 0;
    virtual GiveUpWaitingCall waitingCalls() = 0;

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

    // Runs `call` (which passes `args` to the module) and answers, for each
    // of `args`, whether the module wrote it: stored into its record (out
    // values), changed its table, or converted it or a value within it in
    // place. This holds for a module that writes an argument through the
    // engine's calls (zval_dtor before storing, array_init, object_init_ex,
    // the hash calls) and changes values deeper inside one only by the
    // in-place conversions, as the old engine's modules do.
    virtual std::vector<bool> watchWrites(const std::vector<Value *> &args,
                                          const std::function<void()> &call) = 0;

    // Whole values in one pass. describe() reads a value; visit() walks the
    // table of an array or object node without a handle per element;
    // shareNode() makes a handle on a node met while visiting.
    virtual Entry describe(const Value &v) = 0;
    virtual void visit(const void *node, Visitor &visitor) = 0;
    virtual Value *shareNode(const void *node) = 0;
    // An empty array with room for `capacity` elements, and elements put
    // into an array: `e.value` shared when set, else a new value of e.type
    // from e's content (Null, Long, Double, Bool, String), under e's key, or
    // at the next index when e.append is set.
    virtual Value *newArrayFor(std::size_t capacity) = 0;
    virtual void add(Value &array, const Entry &e) = 0;
    virtual Value *ofBytes(const char *bytes, std::size_t length) = 0;
    // A string whose bytes are the front end's own, lent with `token`
    // (given back through the lender once the value lets them go, or at
    // once when they are copied): they must stay unchanged meanwhile.
    // Without a lender they are copied and the token stays the caller's.
    virtual Value *ofLentBytes(const char *bytes, std::size_t length, void *token) = 0;
    // Installs the lender (null: none) for requests begun afterwards.
    virtual void setStringLender(StringLender *lender) = 0;
    // The token of a lent buffer whose string is bytes[0, length) (an
    // Entry's bytes), else null: the front end may share the buffer instead
    // of copying it, for as long as that value lives.
    virtual void *lentString(const char *bytes, std::size_t length) = 0;
    // Lists of integers in bulk, for engines that keep values at a fixed
    // stride. copyLongs() writes the elements of a list node whose elements
    // are all integers to dst, dst + strideBytes, ... and answers how many; it
    // answers 0 for any other node (what it wrote then means nothing).
    // appendLongs() appends n integers read from src likewise.
    virtual std::size_t copyLongs(const void *node, long *dst, std::size_t strideBytes) = 0;
    // The same for elements first .. first + n - 1 of such a list, to dst,
    // dst + 1, ...: n, or 0 when the list is shorter or holds anything else.
    virtual std::size_t copyLongsRange(const void *node, std::size_t first, std::size_t n,
                                       long *dst) = 0;
    virtual void appendLongs(Value &array, const long *src, std::size_t strideBytes,
                             std::size_t n) = 0;
};

} // namespace tessarin::host

// The one entry point a front end looks up with dlsym.
extern "C" TESSARIN_DRIVER_API tessarin::host::FrontEnd *tessarin_driver(void);
