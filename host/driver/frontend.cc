// The driver behind virtual calls, for front ends that dlopen this library
// inside another engine's process.
#include "state.h"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace tessarin::host {

namespace e = ::tessarin_engine;

namespace {

// Builds the by-value argument list that Request takes from the pointers a front end passes.
// Copying a Value takes one more reference on the same script value and does not duplicate its
// content. A null pointer becomes a fresh null value, so positions hold: {a, nullptr, b} gives
// three values with b still third.
std::vector<Value> shared(std::vector<Value *> &args)
{
    std::vector<Value> out;
    out.reserve(args.size());
    for (Value *a : args)
        out.push_back(a ? *a : Value());
    return out;
}

class Driver final : public FrontEnd {
public:
    bool start(const Settings &settings, Sink *sink, std::string *reason) override
    {
        if (host_) {
            if (reason)
                *reason = "the host is already running";
            return false;
        }
        host_.emplace(settings, sink);
        return true;
    }
    bool loadModule(const std::string &path, std::string *reason) override
    {
        return running().loadModule(path, reason);
    }
    void stop() override
    {
        request_.reset();
        host_.reset();
    }
    std::vector<std::string> functions() override { return running().functions(); }
    std::vector<std::string> classes() override { return running().classes(); }
    void info(Sink &sink) override { running().info(sink); }
    std::vector<SettingInfo> settings() override { return running().settings(); }
    bool changeSetting(const std::string &name, const std::string *value) override
    {
        return running().changeSetting(name, value);
    }
    GiveUpWaitingCall waitingCalls() override { return running().waitingCalls(); }
    void defineProxyClass(const std::string &name, ProxyHas has, ProxyMethod call,
                          ProxyLifetime lifetime) override
    {
        running().defineProxyClass(name, std::move(has), std::move(call), std::move(lifetime));
    }

    void beginRequest(Sink *sink) override
    {
        detail::abandonWatches();
        // Dropping the old request first matters: assigning alone would construct the new Request
        // while the old one was still alive, and destroy the old one only afterwards. It also
        // means that no request is left when running() throws.
        request_.reset();
        request_ = std::make_unique<Request>(running(), sink);
    }
    Request::Leaks endRequest() override
    {
        detail::abandonWatches();
        // Ending when no request was begun is not an error; the caller gets an empty result.
        if (!request_)
            return {};
        Request::Leaks leaks = request_->end();
        request_.reset();
        return leaks;
    }

    // The makers from here on move a temporary Value into a heap one. The move hands over the
    // single reference, so a new script value reaches the caller with a count of 1.
    Value *null() override { return new Value(); }
    Value *ofLong(long n) override { return new Value(Value::of(n)); }
    Value *ofDouble(double d) override { return new Value(Value::of(d)); }
    Value *ofString(const std::string &s) override { return new Value(Value::of(s)); }
    Value *ofBool(bool b) override { return new Value(Value::boolean(b)); }
    Value *newArray() override { return new Value(Value::array()); }
    // Allocates the object without running its constructor; construct() does that as a separate
    // step. An unknown class name throws.
    Value *newObject(const std::string &className) override
    {
        return new Value(Value::object(className));
    }
    // share() gives a second handle on the same script value: a count of 1 becomes 2 and same() is
    // true for the pair. copy() makes a separate script value, for which same() is false.
    Value *share(const Value &v) override { return new Value(v); }
    Value *copy(const Value &v) override { return new Value(v.copy()); }
    void release(Value *v) override { delete v; }
    // Replaces the content inside target's script value instead of pointing the handle elsewhere,
    // so everything that shares that script value sees the change. Nothing happens when either
    // handle is empty or both already share one value.
    void assign(Value &target, const Value &source) override
    {
        if (!target.raw() || !source.raw() || target.raw() == source.raw())
            return;
        // Copied before target is touched, because source may be an element of target and would go
        // when target's old content is destroyed.
        Value c = source.copy();
        e::zval *content = detail::newValue();
        *content = *c.raw();
        // Up to here content and c point at the same string or table. This gives content its own,
        // so that c can release its copy at the end of the scope.
        e::_zval_copy_ctor(content);
        detail::moveContent(content, target.raw());
    }
    Type type(const Value &v) override { return v.type(); }
    long asLong(const Value &v) override { return v.asLong(); }
    double asDouble(const Value &v) override { return v.asDouble(); }
    bool asBool(const Value &v) override { return v.asBool(); }
    std::string asString(const Value &v) override { return v.asString(); }
    std::string className(const Value &v) override { return v.className(); }
    std::vector<Key> keys(const Value &v) override { return v.keys(); }
    Value *get(const Value &v, const Key &key) override
    {
        // A missing key gives nullptr instead of the exception Value::get() throws, so it can be
        // told from an element that holds null, which gives a handle of type Null. Values without
        // a table have no keys and also give nullptr.
        return v.has(key) ? new Value(v.get(key)) : nullptr;
    }
    void set(Value &v, const Key &key, const Value &element) override { v.set(key, element); }
    void setRef(Value &v, bool isRef) override { v.setRef(isRef); }
    bool same(const Value &a, const Value &b) override { return a.raw() == b.raw(); }
    std::string dump(const Value &v) override { return v.dump(); }

    Value *call(const std::string &function, std::vector<Value *> &args) override
    {
        auto values = shared(args);
        return new Value(req().call(function, values));
    }
    Value *create(const std::string &className, std::vector<Value *> &args) override
    {
        auto values = shared(args);
        return new Value(req().create(className, values));
    }
    void construct(Value &object, std::vector<Value *> &args) override
    {
        if (object.type() != Type::Object)
            throw std::runtime_error("construct: not an object");
        // Called only for its check that a request is running.
        req();
        std::vector<e::zval *> raw;
        // These are borrowed from the caller's handles with no extra reference, so the handles
        // must last until the constructor returns.
        for (Value *a : args)
            raw.push_back(a->raw());
        detail::runConstructor(object.raw(), object.className(), raw);
    }
    Value *callMethod(Value &object, const std::string &method, std::vector<Value *> &args) override
    {
        auto values = shared(args);
        return new Value(req().callMethod(object, method, values));
    }
    Value *read(Value &object, const std::vector<Element> &elements) override
    {
        return new Value(req().read(object, elements));
    }
    void write(Value &object, const std::vector<Element> &elements, const Value &value) override
    {
        req().write(object, elements, value);
    }
    bool hasMethod(const Value &object, const std::string &method) override
    {
        // The type is tested first because value.obj has meaning only for an object; other values
        // simply have no method.
        return object.type() == Type::Object &&
               detail::hasMethod(object.raw()->value.obj.ce, method, object.raw());
    }
    // Picks the properties to store: those __sleep names if the class has it, otherwise all of
    // them. With properties a and b and a __sleep that returns ["a", "c"], the result holds only
    // a, since c is not a property. The elements share the object's script values.
    Value *sleep(Value &object) override
    {
        req();
        Value out = Value::array();
        std::vector<Key> chosen;
        if (detail::hasMethod(object.raw()->value.obj.ce, "__sleep")) {
            Value names;
            std::vector<e::zval *> none;
            detail::callMethod(object.raw(), "__sleep", none, names.raw());
            // If __sleep returns something other than an array, nothing is chosen and the result
            // is an empty array.
            if (names.type() == Type::Array)
                for (const Key &k : names.keys()) {
                    Value n = names.get(k);
                    if (n.type() == Type::String)
                        chosen.push_back(Key::of(n.asString()));
                }
        } else {
            chosen = object.keys();
        }
        for (const Key &k : chosen)
            if (object.has(k))
                out.set(k, object.get(k));
        return new Value(out);
    }
    void wakeup(Value &object, const Value &properties) override
    {
        req();
        // Properties go in before __wakeup runs, so that the method finds them set. Each is
        // copied, which keeps later changes to the object out of the array passed in.
        for (const Key &k : properties.keys())
            object.set(k, properties.get(k).copy());
        if (detail::hasMethod(object.raw()->value.obj.ce, "__wakeup")) {
            Value ignored;
            std::vector<e::zval *> none;
            detail::callMethod(object.raw(), "__wakeup", none, ignored.raw());
        }
    }
    std::string serialize(const Value &v) override { return req().serialize(v); }
    Value *unserialize(const std::string &text) override
    {
        return new Value(req().unserialize(text));
    }
    std::vector<bool> watchWrites(const std::vector<Value *> &args,
                                  const std::function<void()> &call) override
    {
        std::vector<e::zval *> roots;
        roots.reserve(args.size());
        for (Value *a : args)
            roots.push_back(a ? a->raw() : nullptr);
        return detail::watchWrites(roots, call);
    }

    Entry describe(const Value &v) override { return detail::describe(v.raw()); }
    void visit(const void *node, Visitor &visitor) override
    {
        detail::visitTable(nodeOf(node), visitor);
    }
    // Takes a reference of its own, so the handle can outlive the table the node was seen in. A
    // null node gives a fresh null value; a scalar that was visited without a node must be read
    // from its Entry instead.
    Value *shareNode(const void *node) override { return new Value(Value::wrap(nodeOf(node))); }
    Value *newArrayFor(std::size_t capacity) override
    {
        Value v;
        detail::initArray(v.raw(), capacity);
        return new Value(std::move(v));
    }
    void add(Value &array, const Entry &e) override { detail::addElement(array.raw(), e); }
    Value *ofLentBytes(const char *bytes, std::size_t length, void *token) override
    {
        return new Value(Value::adopt(detail::newLentBytes(bytes, length, token)));
    }
    void setStringLender(StringLender *lender) override { detail::setStringLender(lender); }
    void *lentString(const char *bytes, std::size_t length) override
    {
        return detail::lentToken(bytes, length);
    }
    Value *ofBytes(const char *bytes, std::size_t length) override
    {
        return new Value(Value::adopt(detail::newBytes(bytes, length)));
    }
    std::size_t copyLongs(const void *node, long *dst, std::size_t strideBytes) override
    {
        e::zval *z = nodeOf(node);
        if (!z || z->type != e::IS_ARRAY)
            return 0;
        return detail::copyListLongs(z->value.ht, dst, strideBytes);
    }
    std::size_t copyLongsRange(const void *node, std::size_t first, std::size_t n,
                               long *dst) override
    {
        e::zval *z = nodeOf(node);
        if (!z || z->type != e::IS_ARRAY)
            return 0;
        return detail::copyListLongsRange(z->value.ht, first, n, dst);
    }
    void appendLongs(Value &array, const long *src, std::size_t strideBytes, std::size_t n) override
    {
        e::zval *z = array.raw();
        if (!z || z->type != e::IS_ARRAY)
            throw std::runtime_error("appendLongs: not an array");
        // The loop below starts again at the first number, so a false result here has to mean that
        // nothing was appended.
        if (detail::appendLongsInPlace(z->value.ht, src, strideBytes, n))
            return;
        const char *from = reinterpret_cast<const char *>(src);
        // The stride counts bytes, not elements: with a stride of 16 the numbers are read at
        // offsets 0, 16 and 32. memcpy is used because such an address need not be aligned for a
        // long.
        for (std::size_t i = 0; i < n; ++i, from += strideBytes) {
            long v;
            std::memcpy(&v, from, sizeof v);
            if (e::add_next_index_long(z, v) != SUCCESS)
                throw std::runtime_error("appendLongs: no next index");
        }
    }

private:
    static e::zval *nodeOf(const void *node)
    {
        return static_cast<e::zval *>(const_cast<void *>(node));
    }
    Host &running()
    {
        if (!host_)
            throw std::runtime_error("the host is not running");
        return *host_;
    }
    Request &req()
    {
        if (!request_)
            throw std::runtime_error("no request is running");
        return *request_;
    }

    // Keep this ahead of request_: members are destroyed in reverse order, which matches the order
    // in stop().
    std::optional<Host> host_;
    std::unique_ptr<Request> request_;
};

} // namespace

} // namespace tessarin::host

// C linkage keeps the name plain for a symbol lookup after dlopen. The static is initialised once
// even when threads race, and every caller gets the same driver, which it must not delete.
extern "C" tessarin::host::FrontEnd *tessarin_driver(void)
{
    static auto *driver = new tessarin::host::Driver; // lives as long as the process
    return driver;
}
