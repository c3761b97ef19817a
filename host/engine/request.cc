// Request: one request of the engine on the calling thread, and the script
// operations a driver runs inside it.
#include "state.h"

#include <stdexcept>

namespace tessarin::host {

namespace e = ::tessarin_engine;

// What a Request owns: the context that the engine reaches through currentRequest(), and the
// result of end(), kept so that a second call can return it.
struct Request::State {
    detail::Context ctx;
    bool ended = false;
    Leaks leaks;
};

namespace {

// The pointers are borrowed, so args must outlive the call that uses them.
std::vector<e::zval *> rawArgs(std::vector<Value> &args)
{
    std::vector<e::zval *> raw;
    raw.reserve(args.size());
    for (Value &a : args) {
        // An empty Value is replaced in the caller's vector itself, so that the new zval has an
        // owner for as long as args lives.
        if (!a.raw())
            a = Value();
        raw.push_back(a.raw());
    }
    return raw;
}

e::zval *objectOf(Value &object)
{
    if (object.type() != Type::Object)
        throw std::runtime_error("not an object: " + object.dump());
    return object.raw();
}

// The overloaded elements of a property access, in the engine's list form.
class ElementList {
public:
    // Builds each element in a local and lets the list copy its bytes; the duplicated name then
    // belongs to the copy in the list.
    explicit ElementList(const std::vector<Element> &elements)
    {
        e::zend_llist_init(&list_, sizeof(e::zend_overloaded_element), nullptr, 0);
        for (const Element &el : elements) {
            e::zend_overloaded_element oe;
            oe.type = el.kind;
            oe.element.type = e::IS_STRING;
            oe.element.refcount = 1;
            oe.element.is_ref = 0;
            oe.element.value.str.len = static_cast<int>(el.name.size());
            // An empty name points at the engine's shared empty_string instead of a new
            // allocation.
            oe.element.value.str.val =
                el.name.empty()
                    ? e::empty_string
                    : e::_estrndup(el.name.data(), static_cast<e::uint>(el.name.size()));
            e::zend_llist_add_element(&list_, &oe);
        }
    }
    ~ElementList()
    {
        // What the handler did not consume is destroyed here.
        for (auto *el = list_.head; el; el = el->next)
            e::_zval_dtor(&reinterpret_cast<e::zend_overloaded_element *>(el->data)->element);
        e::zend_llist_destroy(&list_);
    }
    // A copy would release the same nodes and names twice.
    ElementList(const ElementList &) = delete;
    ElementList &operator=(const ElementList &) = delete;
    e::zend_llist *get() { return &list_; }

private:
    e::zend_llist list_;
};

// At most 18 digits are accepted, which fit a 64-bit long, so stol does not overflow there. A
// leading zero or a sign keeps the key a string: 12 becomes the integer 12, while 012 and -5 stay
// strings.
Key keyOf(const std::string &name)
{
    // An offset that is a decimal integer is an integer key, as in scripts.
    if (!name.empty() && name.size() < 19 &&
        name.find_first_not_of("0123456789") == std::string::npos &&
        (name == "0" || name[0] != '0'))
        return Key::of(std::stol(name));
    return Key::of(name);
}

// Takes one step of a property path for a class without a handler. A container of the wrong type
// throws, but a missing key gives a default Value.
Value plainStep(const Value &current, const Element &el)
{
    if (el.kind == Element::Method)
        throw std::runtime_error("a method is not a property");
    if (el.kind == Element::Property && current.type() != Type::Object)
        throw std::runtime_error("not an object: " + current.dump());
    if (el.kind == Element::ArrayOffset && current.type() != Type::Array)
        throw std::runtime_error("not an array: " + current.dump());
    Key key = el.kind == Element::Property ? Key::of(el.name) : keyOf(el.name);
    return current.has(key) ? current.get(key) : Value();
}

} // namespace

Request::Request(Host &, Sink *sink) : s_(std::make_unique<State>())
{
    // Tested before the current request is set, so the one already running stays in place when
    // this throws.
    if (detail::currentRequest())
        throw std::logic_error("a request is already running on this thread");
    s_->ctx.isRequest = true;
    s_->ctx.sink = sink;
    // Must precede the start-up hooks, since the module code they run finds its request through
    // this pointer.
    detail::setCurrentRequest(&s_->ctx);
    detail::threadResources();
    detail::requestStartup();
}

Request::~Request()
{
    end();
}

std::size_t Request::liveResources() const
{
    return s_->ctx.resources.size();
}

// Returns how many allocations were counted since the last call, or since the request began, and
// restarts the count so that n applies from here on.
std::size_t Request::failAllocation(std::size_t n)
{
    auto &arena = s_->ctx.arena;
    std::size_t made = arena.allocations;
    arena.allocations = 0;
    arena.failAt = n;
    return made;
}

// Does its work once; later calls, the destructor's among them, return the stored figures.
Request::Leaks Request::end()
{
    if (s_->ended)
        return s_->leaks;
    s_->ended = true;
    auto &ctx = s_->ctx;
    ctx.thrown.clear();
    ctx.releaseValues();
    detail::requestShutdown();
    // Repeated here and after the resources, because hooks and resource destructors run module
    // code that may leave more values behind.
    ctx.releaseValues();
    // Native objects go with the resource list, before memory is counted.
    ctx.destroyResources();
    ctx.releaseValues();
    s_->leaks = ctx.arena.releaseAll();
    // Cleared last, as the steps above still run against the current context.
    detail::setCurrentRequest(nullptr);
    return s_->leaks;
}

Value Request::call(const std::string &function, std::vector<Value> &&args)
{
    return call(function, static_cast<std::vector<Value> &>(args));
}

Value Request::call(const std::string &function, std::vector<Value> &args)
{
    // Functions are registered under lower-cased names, so the lookup folds case the same way.
    auto f = detail::engine().functions.find(detail::lower(function));
    if (f == detail::engine().functions.end())
        throw std::runtime_error("Call to undefined function: " + function + "()");
    auto raw = rawArgs(args);
    Value result;
    detail::callInternal(f->second, raw, result.raw(), nullptr);
    return result;
}

Value Request::create(const std::string &className, std::vector<Value> &&args)
{
    return create(className, static_cast<std::vector<Value> &>(args));
}

Value Request::create(const std::string &className, std::vector<Value> &args)
{
    Value object = Value::object(className);
    auto raw = rawArgs(args);
    detail::runConstructor(object.raw(), className, raw);
    return object;
}

Value Request::callMethod(Value &object, const std::string &method, std::vector<Value> &args)
{
    e::zval *obj = objectOf(object);
    auto raw = rawArgs(args);
    Value result;
    // A false result is taken to mean that the class has no such method.
    if (!detail::callMethod(obj, method, raw, result.raw()))
        throw std::runtime_error("Call to undefined method " + object.className() + "::" + method +
                                 "()");
    return result;
}

Value Request::callMethod(Value &object, const std::string &method, std::vector<Value> &&args)
{
    return callMethod(object, method, static_cast<std::vector<Value> &>(args));
}

// With a property handler the whole path goes to it in one call; without one the path is walked a
// step at a time, and an empty path returns a copy of the object itself.
Value Request::read(Value &object, const std::vector<Element> &elements)
{
    e::zval *obj = objectOf(object);
    if (auto get = obj->value.obj.ce->handle_property_get) {
        ElementList list(elements);
        e::zend_property_reference ref{e::BP_VAR_R, obj, list.get()};
        e::zval result;
        {
            detail::HandlerFrame frame;
            result = get(&ref);
        }
        // The handler returns a plain struct, so its contents move into an engine value; count and
        // reference flag are set anew because the returned Value is its sole holder.
        e::zval *held = detail::newValue();
        *held = result;
        held->refcount = 1;
        held->is_ref = 0;
        return Value::adopt(held);
    }
    Value current = object;
    for (const Element &el : elements)
        current = plainStep(current, el);
    // Handing out a copy keeps later changes to the result away from the stored property.
    return current.copy();
}

Value Request::read(Value &object, const std::string &property)
{
    return read(object, {Element::property(property)});
}

void Request::write(Value &object, const std::vector<Element> &elements, const Value &value)
{
    e::zval *obj = objectOf(object);
    // Has to stand before elements.back(), which is undefined on an empty vector.
    if (elements.empty())
        throw std::runtime_error("write: no element");
    if (auto set = obj->value.obj.ce->handle_property_set) {
        ElementList list(elements);
        e::zend_property_reference ref{e::BP_VAR_W, obj, list.get()};
        Value assigned = value.raw() ? value : Value();
        detail::HandlerFrame frame;
        set(&ref, assigned.raw());
        return;
    }
    Value current = object;
    // Stops one short of the end: for the path a, 3 the loop fetches a, and the set below stores
    // under 3. A missing inner step is not created in its parent.
    for (std::size_t i = 0; i + 1 < elements.size(); ++i)
        current = plainStep(current, elements[i]);
    const Element &last = elements.back();
    if (last.kind == Element::Method)
        throw std::runtime_error("a method is not a property");
    if (last.kind == Element::Property && current.type() != Type::Object)
        throw std::runtime_error("not an object: " + current.dump());
    if (last.kind == Element::ArrayOffset && current.type() != Type::Array)
        throw std::runtime_error("not an array: " + current.dump());
    // Assignment stores an independent copy, as a script assignment does.
    current.set(last.kind == Element::Property ? Key::of(last.name) : keyOf(last.name),
                value.copy());
}

void Request::write(Value &object, const std::string &property, const Value &value)
{
    write(object, {Element::property(property)}, value);
}

std::string Request::serialize(const Value &v)
{
    if (!v.raw())
        return "N;";
    return detail::serialize(v.raw());
}

Value Request::unserialize(const std::string &text)
{
    // detail::unserialize gives up its reference and adopt takes it over, so it is not released
    // here.
    return Value::adopt(detail::unserialize(text));
}

// Filled only when the request has no sink. The reference follows later changes, including
// takeWarnings() emptying the list.
const std::vector<std::string> &Request::warnings() const
{
    return s_->ctx.warnings;
}

// Swaps the list out, so the next call returns only what was thrown since.
std::vector<Value> Request::takeThrown()
{
    std::vector<Value> out;
    out.swap(s_->ctx.thrown);
    return out;
}

std::vector<std::string> Request::takeWarnings()
{
    std::vector<std::string> out;
    out.swap(s_->ctx.warnings);
    return out;
}

} // namespace tessarin::host
