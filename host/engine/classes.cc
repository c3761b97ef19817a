// Classes: registration, method lookup and the engine's dispatch of
// construction and method calls, including overloaded classes whose calls
// go to their call handler with the list of overloaded elements.
#include "state.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace tessarin::host::detail {

// Lookup keys for classes, methods and functions are made here, so GetName and getname meet in one
// entry. The cast to unsigned char matters: std::tolower is undefined for a negative char, as
// bytes above 127 can be.
std::string lower(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

e::zend_class_entry *findClass(const std::string &name)
{
    auto &classes = engine().classes;
    auto it = classes.find(lower(name));
    return it == classes.end() ? nullptr : it->second;
}

namespace {

// Handlers fill the return value by copying a whole record
// (`*return_value = *arg; zval_copy_ctor(return_value)`), count and flag
// included; the value is the caller's one fresh reference all the same.
void settleReturnValue(e::zval *returnValue)
{
    returnValue->refcount = 1;
    returnValue->is_ref = 0;
}

// The argument frame of one call; popped however the call ends (a C++
// callable behind a script method may throw through the module).
class ArgumentFrame {
public:
    // The frame pushed here is the one zend_get_parameters_ex and _zend_get_parameters_array read
    // as the innermost, so a handler that calls another sees its own arguments again once the
    // inner call has ended.
    explicit ArgumentFrame(std::vector<e::zval *> &args)
    {
        current().frames.push_back(Frame{args});
    }
    ~ArgumentFrame() { current().frames.pop_back(); }
    ArgumentFrame(const ArgumentFrame &) = delete;
    ArgumentFrame &operator=(const ArgumentFrame &) = delete;
};

} // namespace

// Pushes a frame without arguments: a handler running under it can fetch none, yet the frame list
// is not empty, which is what lets countAllocation inject a failure.
HandlerFrame::HandlerFrame()
{
    current().frames.push_back(Frame{});
}

HandlerFrame::~HandlerFrame()
{
    current().frames.pop_back();
}

namespace {

ClassData *dataOf(e::zend_class_entry *ce)
{
    return ce ? static_cast<ClassData *>(ce->engine_data) : nullptr;
}

} // namespace

// The caller must pass an object value, as the type is not checked here. The object is counted
// only if its class has a counting function and the property named by the key holds an integer;
// otherwise nothing happens.
void countProxy(BorrowedConstZval object, int change)
{
    ClassData *d = dataOf(object->value.obj.ce);
    if (!d || !d->proxyLifetime.counted || !object->value.obj.properties)
        return;
    const std::string &key = d->proxyLifetime.key;
    void *data = nullptr;
    // The key length counts the closing NUL, hence size() + 1. The table stores zval pointers, so
    // what comes back is the address of such a pointer.
    if (e::zend_hash_find(object->value.obj.properties, key.c_str(),
                          static_cast<e::uint>(key.size() + 1), &data) != SUCCESS)
        return;
    const e::zval *number = *static_cast<e::zval **>(data);
    if (number->type == e::IS_LONG)
        d->proxyLifetime.counted(number->value.lval, change);
}

namespace {

e::zval *objectOrNull(e::zval *object)
{
    return object && object->type == e::IS_OBJECT ? object : nullptr;
}

// Runs a C++ callable as a method, for script methods and for proxies. The return value is written
// only after the callable has returned, so one that throws leaves it as it was.
void callScriptMethod(const ScriptMethod &method, e::zval *object, std::vector<e::zval *> &args,
                      e::zval *returnValue)
{
    Value self = Value::wrap(object);
    std::vector<Value> values;
    values.reserve(args.size());
    for (e::zval *a : args)
        values.push_back(Value::wrap(a));
    Value result;
    method(self, values, result);
    // The result's content goes into the caller's return value slot.
    e::zval *copy = newValue();
    *copy = *result.raw();
    copy->refcount = 1;
    copy->is_ref = 0;
    // Until this call the copied record shares its string or table with `result`, which is
    // destroyed at the end of the function; duplicating the content gives the caller one of its
    // own.
    e::_zval_copy_ctor(copy);
    moveContent(copy, returnValue);
}

// The call handler of an overloaded class, with a one-element list holding
// the method as the script wrote it.
void callOverloaded(e::zend_class_entry *ce, e::zval *object, const std::string &name,
                    std::vector<e::zval *> &args, e::zval *returnValue)
{
    e::zend_llist elements;
    // The list gets no destructor, so destroying it would not release the name string in its
    // element; the loop after the call does that.
    e::zend_llist_init(&elements, sizeof(e::zend_overloaded_element), nullptr, 0);
    e::zend_overloaded_element element;
    element.type = e::OE_IS_METHOD;
    element.element.type = e::IS_STRING;
    element.element.refcount = 1;
    element.element.is_ref = 0;
    element.element.value.str.len = static_cast<int>(name.size());
    element.element.value.str.val = e::_estrndup(name.data(), static_cast<e::uint>(name.size()));
    // The list stores the element by copy, string pointer included. The string then belongs to
    // that copy, and the local `element` must not be destroyed as well.
    e::zend_llist_add_element(&elements, &element);
    e::zend_property_reference ref{e::BP_VAR_R, object, &elements};

    {
        ArgumentFrame frame(args);
        ce->handle_function_call(static_cast<int>(args.size()), returnValue, object, 1,
                                 threadResources(), &ref);
    }
    settleReturnValue(returnValue);

    // The handler destroys the element values it consumed (they are null
    // now); the rest are destroyed here.
    for (auto *el = elements.head; el; el = el->next)
        e::_zval_dtor(&reinterpret_cast<e::zend_overloaded_element *>(el->data)->element);
    // Must come after the loop, which still reads the elements stored in the list's nodes.
    e::zend_llist_destroy(&elements);
}

} // namespace

// Only the argument count is passed directly; the handler fetches the arguments from the frame.
// `thisPtr` is null for a plain function.
void callInternal(e::zend_internal_function_handler handler, std::vector<e::zval *> &args,
                  BorrowedZval returnValue, BorrowedZval thisPtr)
{
    {
        ArgumentFrame frame(args);
        handler(static_cast<int>(args.size()), returnValue, thisPtr, 1, threadResources());
    }
    settleReturnValue(returnValue);
}

// Says nothing of an overloaded class's call handler, which callers test for themselves. Without
// an object the proxy is not asked, so only registered and script methods count.
bool hasMethod(e::zend_class_entry *ce, const std::string &name, BorrowedZval object)
{
    ClassData *d = dataOf(ce);
    if (!d)
        return false;
    std::string key = lower(name);
    if (d->methods.count(key) || d->scriptMethods.count(key))
        return true;
    if (d->proxyHas && object) {
        Value self = Value::wrap(object);
        return d->proxyHas(self, name);
    }
    return false;
}

// The first match wins: registered method, script method, proxy, then the overload handler. False
// means that nothing was called and the return value is untouched.
bool callMethod(BorrowedZval object, const std::string &name, std::vector<e::zval *> &args,
                BorrowedZval returnValue)
{
    if (!objectOrNull(object))
        return false;
    e::zend_class_entry *ce = object->value.obj.ce;
    ClassData *d = dataOf(ce);
    std::string key = lower(name);
    if (d) {
        auto m = d->methods.find(key);
        if (m != d->methods.end()) {
            callInternal(m->second, args, returnValue, object);
            return true;
        }
        auto s = d->scriptMethods.find(key);
        if (s != d->scriptMethods.end()) {
            callScriptMethod(s->second, object, args, returnValue);
            return true;
        }
        // The proxy takes whatever name is left, without proxyHas being asked, so a class with one
        // never reaches its overload handler from here. It gets the name as written, not the
        // lowered key.
        if (d->proxyCall) {
            ProxyMethod &proxy = d->proxyCall;
            callScriptMethod([&proxy, &name](Value &self, std::vector<Value> &a,
                                             Value &result) { proxy(self, name, a, result); },
                             object, args, returnValue);
            return true;
        }
    }
    if (ce && ce->handle_function_call) {
        callOverloaded(ce, object, name, args, returnValue);
        return true;
    }
    return false;
}

void runConstructor(BorrowedZval object, const std::string &nameAsWritten,
                    std::vector<e::zval *> &args)
{
    e::zend_class_entry *ce = object->value.obj.ce;
    // A constructor is a method with the class's own name. No object is passed, so a proxy that
    // answers to many names is not taken for a declared constructor.
    bool declared = hasMethod(ce, ce->name);
    if (!declared && !ce->handle_function_call)
        return; // no constructor
    e::zval *result = newValue();
    if (declared)
        callMethod(object, ce->name, args, result);
    else
        callOverloaded(ce, object, nameAsWritten, args, result);
    // What a constructor returns is dropped.
    e::_zval_ptr_dtor(&result);
}

} // namespace tessarin::host::detail

namespace tessarin_engine {

using namespace tessarin::host::detail;

zend_class_entry *zend_register_internal_class(zend_class_entry *ce, void ***)
{
    if (!ce || !ce->name)
        return nullptr;
    auto *d = new ClassData;
    if (ce->builtin_functions)
        for (zend_function_entry *f = ce->builtin_functions; f->fname; ++f)
            d->methods[lower(f->fname)] = f->handler;
    // Registering the same entry again replaces its method table and drops script methods added to
    // the old one. On first registration the pointer has to be null, which the module ensures by
    // zeroing the entry.
    delete static_cast<ClassData *>(ce->engine_data);
    ce->engine_data = d;
    ce->type = 1; // internal class
    std::string key = lower(std::string(ce->name, ce->name_length));
    auto &e = engine();
    auto old = e.classes.find(key);
    // A new entry under a known name takes the old one's place in the order: with A and B
    // registered, another A gives A, B and not B, A. The same entry registered twice keeps its
    // single place.
    if (old != e.classes.end() && old->second != ce) {
        for (auto &c : e.classOrder)
            if (c == old->second)
                c = ce;
    } else if (old == e.classes.end()) {
        e.classOrder.push_back(ce);
    }
    e.classes[key] = ce;
    return ce;
}

void zend_str_tolower(char *str, unsigned int length)
{
    for (unsigned int i = 0; i < length; ++i)
        str[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(str[i])));
}

// Hands out addresses of the frame's argument slots, so they must not be kept past the call. With
// three arguments passed, asking for two yields the first two; asking for four fails before
// anything is written.
int zend_get_parameters_ex(int param_count, ...)
{
    auto &frames = current().frames;
    if (frames.empty() || param_count < 0 ||
        static_cast<std::size_t>(param_count) > frames.back().args.size())
        return FAILURE;
    va_list ap;
    va_start(ap, param_count);
    for (int i = 0; i < param_count; ++i) {
        zval ***slot = va_arg(ap, zval ***);
        *slot = &frames.back().args[i];
    }
    va_end(ap);
    return SUCCESS;
}

// Copies the pointers without adding references; the array needs room for `param_count` of them.
int _zend_get_parameters_array(int, int param_count, zval **argument_array, void ***)
{
    auto &frames = current().frames;
    if (frames.empty() || param_count < 0 ||
        static_cast<std::size_t>(param_count) > frames.back().args.size())
        return FAILURE;
    for (int i = 0; i < param_count; ++i)
        argument_array[i] = frames.back().args[i];
    return SUCCESS;
}

// The call fills a fresh value whose content is then moved to `retval_ptr`, so a failed lookup or
// a throwing callee leaves the caller's value alone. The function table argument is ignored.
int call_user_function(HashTable *, zval **object_pp, zval *function_name, zval *retval_ptr,
                       uint param_count, zval *params[], void ***)
{
    if (!function_name || function_name->type != IS_STRING || !retval_ptr)
        return FAILURE;
    std::string name(function_name->value.str.val, function_name->value.str.len);
    std::vector<zval *> args(params, params + param_count);
    auto intoRetval = [retval_ptr](zval *result) {
        // The result's content goes into the caller's value, whose count and
        // flag stay; what it held before is overwritten, not destroyed.
        retval_ptr->value = result->value;
        retval_ptr->type = result->type;
        // Frees the record alone: its string or table now belongs to `retval_ptr`, and
        // _zval_ptr_dtor would destroy it there too.
        _efree(result);
    };
    // A null object pointer, at either level, means a plain function.
    if (object_pp && *object_pp) {
        zval *object = *object_pp;
        if (object->type != IS_OBJECT)
            return FAILURE;
        zend_class_entry *ce = object->value.obj.ce;
        // Here the proxy is asked whether it knows the name, since callMethod would pass it on
        // regardless.
        if (!hasMethod(ce, name, object) && !(ce && ce->handle_function_call))
            return FAILURE;
        zval *result = newValue();
        bool called = false;
        try {
            called = callMethod(object, name, args, result);
        } catch (...) {
            // A proxy method's ScriptFailure goes on to the caller.
            _zval_ptr_dtor(&result);
            throw;
        }
        intoRetval(result);
        return called ? SUCCESS : FAILURE;
    }
    auto f = engine().functions.find(lower(name));
    if (f == engine().functions.end())
        return FAILURE;
    zval *result = newValue();
    try {
        callInternal(f->second, args, result, nullptr);
    } catch (...) {
        // The move was not reached, so the value still owns its content and is destroyed whole.
        _zval_ptr_dtor(&result);
        throw;
    }
    intoRetval(result);
    return SUCCESS;
}

} // namespace tessarin_engine
