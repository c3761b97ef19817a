// The layer's classes as PHP classes. Every PHP object holds one layer
// object; construction, method calls, property access and serialisation go
// to the layer, and no property lives on the PHP side.
#include "frontend.h"
#include "tessarin_arginfo.h"

#include "Zend/zend_exceptions.h"
#include "Zend/zend_interfaces.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

namespace tessarin::php {
namespace {

zend_object_handlers handlers;
// A request's: no clone, as its wait writes into the variables of its send.
zend_object_handlers requestHandlers;
std::map<std::string, zend_class_entry *> phpClasses; // by lower-case name

std::string lowerCase(std::string s)
{
    zend_str_tolower(&s[0], s.size());
    return s;
}

zend_object *createObject(zend_class_entry *ce);

// The layer's class of a PHP class: its own name, or for a script's subclass
// of one (which inherits its object maker), the nearest declared ancestor's.
std::string hostClassOf(zend_class_entry *ce)
{
    zend_class_entry *declared = ce;
    while (declared->type != ZEND_INTERNAL_CLASS && declared->parent &&
           declared->parent->create_object == createObject)
        declared = declared->parent;
    return std::string(ZSTR_VAL(declared->name), ZSTR_LEN(declared->name));
}

HostValue &handleOf(zend_object *object)
{
    Object *o = objectOf(object);
    if (!o->handle)
        throw std::runtime_error("the object has no engine value");
    return *o->handle;
}

zend_object *allocate(zend_class_entry *ce, HostValue *handle)
{
    auto *o = static_cast<Object *>(zend_object_alloc(sizeof(Object), ce));
    o->handle = handle;
    zend_object_std_init(&o->std, ce);
    object_properties_init(&o->std, ce);
    o->std.handlers = isRequestClass(ce) ? &requestHandlers : &handlers;
    return &o->std;
}

zend_object *createObject(zend_class_entry *ce)
{
    // `new` and unserialize() both start here: the layer's object is made
    // without a constructor, which __construct then runs.
    HostValue *handle = nullptr;
    guarded([&] { handle = driver()->newObject(hostClassOf(ce)); });
    return allocate(ce, handle);
}

void freeObject(zend_object *object)
{
    forgetRequest(object);
    Object *o = objectOf(object);
    if (o->handle)
        driver()->release(o->handle);
    o->handle = nullptr;
    zend_object_std_dtor(object);
}

bool isStruct(const std::string &hostClass)
{
    std::string lower = lowerCase(hostClass);
    return lower == "tessarinstruct" || lower == "vavedstruct";
}

bool isProxy(zend_class_entry *ce)
{
    for (; ce; ce = ce->parent) {
        std::string lower = lowerCase(hostClassOf(ce));
        if (lower == "tessarinobject" || lower == "vavedobject")
            return true;
    }
    return false;
}

Handle independentCopy(HostValue &value, int depth);

// A new struct of the same type whose members are copies: what serialising
// writes, woken up in a new object. Sleeping a copy of the object keeps the
// serialised properties off the original.
Handle cloneStruct(HostValue &original, int depth)
{
    Handle view(driver()->copy(original));
    Handle props(driver()->sleep(*view));
    Handle members(driver()->get(*props, host::Key::of(std::string("Members"))));
    if (members.get()) {
        Handle copied = independentCopy(*members, depth + 1);
        driver()->set(*props, host::Key::of(std::string("Members")), *copied);
    }
    Handle fresh(driver()->newObject(driver()->className(original)));
    driver()->wakeup(*fresh, *props);
    return fresh;
}

// Structs are values: copied at every depth; arrays copied around them;
// anything else (proxies included) shared.
Handle independentCopy(HostValue &value, int depth)
{
    constexpr int kMaxDepth = 64;
    host::Type type = driver()->type(value);
    if (depth > kMaxDepth)
        return Handle(driver()->share(value));
    if (type == host::Type::Object && isStruct(driver()->className(value)))
        return cloneStruct(value, depth);
    if (type != host::Type::Array)
        return Handle(driver()->share(value));
    Handle out(driver()->newArray());
    for (const host::Key &k : driver()->keys(value)) {
        Handle element(driver()->get(value, k));
        Handle copied = independentCopy(*element, depth + 1);
        driver()->set(*out, k, *copied);
    }
    return out;
}

// A clone of a proxy is the engine's copy of the object: its properties are
// copied, and with them the binding to the same native object, so that it
// stands for the same CORBA object. A struct's clone is a value of its own.
zend_object *cloneObject(zend_object *old)
{
    HostValue *handle = nullptr;
    guarded([&] {
        HostValue &original = handleOf(old);
        handle = isStruct(hostClassOf(old->ce)) ? cloneStruct(original, 0).release()
                                                : driver()->copy(original);
    });
    zend_object *clone = allocate(old->ce, handle);
    resumeBailout();
    return clone;
}

std::vector<host::Element> propertyPath(zend_string *name)
{
    return {host::Element::property(std::string(ZSTR_VAL(name), ZSTR_LEN(name)))};
}

// A struct's repository id, readable as the views show it, unless the struct
// has a member of that name.
bool readRepositoryId(zend_object *object, zend_string *name, BorrowedZval rv)
{
    if (!zend_string_equals_literal(name, "RepositoryId") || !isStruct(hostClassOf(object->ce)))
        return false;
    bool found = false;
    guarded(
        [&] {
            Handle saved(driver()->sleep(handleOf(object)));
            Handle members(driver()->get(*saved, host::Key::of("Members")));
            if (members.get() && driver()->type(*members) == host::Type::Array &&
                Handle(driver()->get(*members, host::Key::of("RepositoryId"))).get())
                return;
            Handle id(driver()->get(*saved, host::Key::of("RepositoryId")));
            if (!id.get())
                return;
            toPhp(*id, rv);
            found = true;
        },
        ignoreFailure);
    return found;
}

zval *readProperty(zend_object *object, zend_string *name, int type, void **, zval *rv)
{
    if (type != BP_VAR_W && readRepositoryId(object, name, rv))
        return rv;
    if (!guarded([&] {
            Handle v(driver()->read(handleOf(object), propertyPath(name)));
            toPhp(*v, rv);
            if (type == BP_VAR_W)
                referToMember(handleOf(object), name, rv);
        }))
        ZVAL_NULL(rv);
    resumeBailout();
    return rv;
}

zval *writeProperty(zend_object *object, zend_string *name, zval *value, void **)
{
    guarded([&] {
        Handle v = toHost(value);
        driver()->write(handleOf(object), propertyPath(name), *v);
    });
    resumeBailout();
    return value;
}

// Every access goes through the read and write handlers.
zval *noPropertyPointer(zend_object *, zend_string *, int, void **)
{
    return nullptr;
}

int muted = 0;

// isset() and empty() never warn: a property the object lacks is not set.
struct Mute {
    Mute() { ++muted; }
    ~Mute() { --muted; }
};

int propertyIsSet(zend_object *object, zend_string *name, int check)
{
    Mute mute;
    int set = 0;
    guarded([&] {
        Handle v(driver()->read(handleOf(object), propertyPath(name)));
        if (driver()->type(*v) == host::Type::Null)
            return;
        if (check != ZEND_PROPERTY_NOT_EMPTY) {
            set = 1;
            return;
        }
        zval converted;
        toPhp(*v, &converted);
        set = zend_is_true(&converted);
        zval_ptr_dtor(&converted);
    });
    return set;
}

int hasProperty(zend_object *object, zend_string *name, int check, void **)
{
    int set = propertyIsSet(object, name, check);
    resumeBailout();
    return set;
}

void unsetProperty(zend_object *object, zend_string *name, void **)
{
    if (isProxy(object->ce)) {
        // An attribute has a value as long as its object lives: nothing is sent.
        zend_error(E_WARNING, "Cannot unset attribute \"%s\": CORBA attributes cannot be unset",
                   ZSTR_VAL(name));
        return;
    }
    guarded([&] {
        Handle null(driver()->null());
        driver()->write(handleOf(object), propertyPath(name), *null);
    });
    resumeBailout();
}

zend_function *getMethod(zend_object **object, zend_string *name, const zval *)
{
    zend_string *lower = zend_string_tolower(name);
    auto *declared =
        static_cast<zend_function *>(zend_hash_find_ptr(&(*object)->ce->function_table, lower));
    zend_string_release(lower);
    if (declared)
        return declared;
    return methodTrampoline((*object)->ce, name);
}

// The layer's properties as a new PHP array.
HashTable *hostProperties(zend_object *object)
{
    HashTable *out = zend_new_array(0);
    guarded(
        [&] {
            HostValue &v = handleOf(object);
            for (const host::Key &k : driver()->keys(v)) {
                Handle element(driver()->get(v, k));
                zval converted;
                toPhp(*element, &converted);
                if (k.isString)
                    zend_symtable_str_update(out, k.name.data(), k.name.size(), &converted);
                else
                    zend_hash_index_update(out, static_cast<zend_ulong>(k.index), &converted);
            }
        },
        ignoreFailure);
    return out;
}

// The type id in an IOR's text form: the first string of its encapsulation
// (byte order octet, then the length at offset 4, the characters at 8).
std::string typeIdOfIor(const std::string &ior)
{
    if (ior.size() < 4 + 16 || ior.compare(0, 4, "IOR:") != 0)
        return {};
    auto octet = [&](std::size_t i) -> int {
        if (4 + 2 * i + 1 >= ior.size())
            return -1;
        char pair[3] = {ior[4 + 2 * i], ior[4 + 2 * i + 1], 0};
        char *end = nullptr;
        long v = std::strtol(pair, &end, 16);
        return *end ? -1 : static_cast<int>(v);
    };
    const bool little = octet(0) == 1;
    unsigned long length = 0;
    for (int k = 0; k < 4; ++k) {
        int b = octet(little ? 4 + 3 - k : 4 + k);
        if (b < 0)
            return {};
        length = length << 8 | static_cast<unsigned long>(b);
    }
    std::string id;
    for (unsigned long k = 0; k + 1 < length; ++k) {
        int c = octet(8 + k);
        if (c <= 0)
            return {};
        id.push_back(static_cast<char>(c));
    }
    return id;
}

void put(HashTable *out, const std::string &key, BorrowedZval value)
{
    zend_symtable_str_update(out, key.data(), key.size(), value);
}

// The module's classes, whose serialised forms the views are made from:
// other classes' "__sleep" may do anything.
bool hasSerialisedView(zend_class_entry *ce)
{
    static const char *const names[] = {"tessarinobject", "vavedobject",   "tessarinstruct",
                                        "vavedstruct",    "tessarinunion", "tessarinany"};
    const std::string name = lowerCase(hostClassOf(ce));
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

// What the debug views show. A struct or exception (serialised as its
// repository id and members) shows the id and each member by name; a proxy
// or served object (serialised as its IOR) shows the IOR's type id; a union
// or an any, its serialised form (id, discriminator, member name, value;
// type, value); a request nothing; any other object, the layer's
// properties. Views never warn.
HashTable *viewOf(zend_object *object)
{
    HashTable *view = nullptr;
    bool viewed = guarded(
        [&] {
            HostValue &v = handleOf(object);
            if (isRequestClass(object->ce)) {
                view = zend_new_array(0); // its layer object only names the native one
                return;
            }
            if (!hasSerialisedView(object->ce)) {
                view = hostProperties(object);
                return;
            }
            QuietWarnings quiet;
            Handle saved(driver()->sleep(v));
            Handle id(driver()->get(*saved, host::Key::of("RepositoryId")));
            Handle ior(driver()->get(*saved, host::Key::of("IOR")));
            Handle any(driver()->get(*saved, host::Key::of("Type")));
            Handle discriminator(driver()->get(*saved, host::Key::of("Discriminator")));
            if (!id.get() && !ior.get() && !any.get()) {
                view = hostProperties(object);
                return;
            }
            HashTable *out = zend_new_array(0);
            if (any.get() || discriminator.get()) {
                // A union or an any: its serialised form as it is.
                zval converted;
                for (const host::Key &k : driver()->keys(*saved)) {
                    Handle part(driver()->get(*saved, k));
                    toPhp(*part, &converted);
                    put(out, k.isString ? k.name : std::to_string(k.index), &converted);
                }
            } else if (id.get()) {
                zval converted;
                toPhp(*id, &converted);
                put(out, "RepositoryId", &converted);
                Handle members(driver()->get(*saved, host::Key::of("Members")));
                if (members.get() && driver()->type(*members) == host::Type::Array)
                    for (const host::Key &k : driver()->keys(*members)) {
                        Handle member(driver()->get(*members, k));
                        toPhp(*member, &converted);
                        put(out, k.isString ? k.name : std::to_string(k.index), &converted);
                    }
            } else if (ior.get() && driver()->type(*ior) == host::Type::String) {
                const std::string text = typeIdOfIor(driver()->asString(*ior));
                zval typeId;
                ZVAL_STRINGL(&typeId, text.data(), text.size());
                put(out, "RepositoryId", &typeId);
            }
            view = out;
        },
        ignoreFailure);
    // A view never fails: an object whose construction failed shows nothing.
    return viewed ? view : zend_new_array(0);
}

// var_dump() and print_r() ...
HashTable *debugInfo(zend_object *object, int *isTemp)
{
    *isTemp = 1;
    return viewOf(object);
}

// ... (array) casts, var_export() and json_encode() ...
HashTable *propertiesFor(zend_object *object, zend_prop_purpose)
{
    return viewOf(object);
}

// ... and get_object_vars() and foreach, which read the object's own
// table: it holds the latest view. foreach asks at every step and follows
// its position in that table, so the table stays the same one while the
// view does not change, and is refilled in place when only we hold it.
HashTable *properties(zend_object *object)
{
    HashTable *view = viewOf(object);
    HashTable *held = object->properties;
    if (held && zend_hash_num_elements(held) == zend_hash_num_elements(view) &&
        zend_compare_symbol_tables(held, view) == 0) {
        zend_array_release(view);
        return held;
    }
    if (held && GC_REFCOUNT(held) == 1 && !(GC_FLAGS(held) & IS_ARRAY_IMMUTABLE)) {
        zend_hash_clean(held);
        zend_hash_copy(held, view, zval_add_ref);
        zend_array_release(view);
        return held;
    }
    if (held)
        zend_array_release(held);
    object->properties = view;
    return view;
}

// The collector sees the latest view without making a new one.
HashTable *gcTable(zend_object *object, zval **table, int *n)
{
    *table = nullptr;
    *n = 0;
    return object->properties;
}

// Two objects are equal when the layer's values are: the same native
// object behind them and the same properties.
int compareObjects(zval *a, zval *b)
{
    ZEND_COMPARE_OBJECTS_FALLBACK(a, b);
    if (Z_OBJCE_P(a) != Z_OBJCE_P(b))
        return ZEND_UNCOMPARABLE;
    Object *x = objectOf(Z_OBJ_P(a));
    Object *y = objectOf(Z_OBJ_P(b));
    if (!x->handle || !y->handle)
        return x->handle == y->handle ? 0 : ZEND_UNCOMPARABLE;
    return driver()->dump(*x->handle) == driver()->dump(*y->handle) ? 0 : ZEND_UNCOMPARABLE;
}

PHP_METHOD(TessarinClass, __construct)
{
    if (ZEND_CALL_INFO(execute_data) & ZEND_CALL_HAS_EXTRA_NAMED_PARAMS) {
        zend_throw_error(nullptr, "The constructor does not accept named arguments");
        return;
    }
    guarded([&] {
        CallArgs args;
        collectArgs(execute_data, args);
        callWatched(args, [&] { driver()->construct(handleOf(Z_OBJ_P(ZEND_THIS)), args.raw); });
        writeBack(execute_data, args);
    });
    resumeBailout();
}

PHP_METHOD(TessarinClass, __serialize)
{
    ZEND_PARSE_PARAMETERS_NONE();
    guarded([&] {
        Handle props(driver()->sleep(handleOf(Z_OBJ_P(ZEND_THIS))));
        toPhp(*props, return_value);
    });
    resumeBailout();
}

// unserialize(): the properties go straight into the layer's object, then
// "__wakeup" runs there.
PHP_METHOD(TessarinClass, __unserialize)
{
    zval *data;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_ARRAY(data)
    ZEND_PARSE_PARAMETERS_END();
    guarded([&] {
        Handle props = toHost(data);
        driver()->wakeup(handleOf(Z_OBJ_P(ZEND_THIS)), *props);
    });
    resumeBailout();
}

// var_export()'s form made live again: the repository id and each member by
// name, woken as unserialize() wakes the serialised form.
PHP_METHOD(TessarinClass, __set_state)
{
    HashTable *state;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_ARRAY_HT(state)
    ZEND_PARSE_PARAMETERS_END();
    zval *id = zend_hash_str_find(state, "RepositoryId", sizeof "RepositoryId" - 1);
    if (!id || Z_TYPE_P(id) != IS_STRING) {
        zend_argument_value_error(1, "must hold the \"RepositoryId\" string");
        RETURN_THROWS();
    }
    zval data, members;
    array_init(&data);
    array_init(&members);
    zend_string *key;
    zval *value;
    ZEND_HASH_FOREACH_STR_KEY_VAL(state, key, value)
    {
        if (key && !zend_string_equals_literal(key, "RepositoryId")) {
            Z_TRY_ADDREF_P(value);
            zend_hash_update(Z_ARRVAL(members), key, value);
        }
    }
    ZEND_HASH_FOREACH_END();
    Z_TRY_ADDREF_P(id);
    add_assoc_zval(&data, "RepositoryId", id);
    add_assoc_zval(&data, "Members", &members);
    object_init_ex(return_value, Z_CE(EX(This)));
    guarded([&] {
        Handle props = toHost(&data);
        driver()->wakeup(handleOf(Z_OBJ_P(return_value)), *props);
    });
    zval_ptr_dtor(&data);
    resumeBailout();
}

// The magic methods a proxy answers through its handlers, declared so that
// reflection and static analysers see them; called by name they do the same.
PHP_METHOD(TessarinClass, __call)
{
    zend_string *name;
    HashTable *arguments;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_STR(name)
    Z_PARAM_ARRAY_HT(arguments)
    ZEND_PARSE_PARAMETERS_END();
    guarded([&] {
        std::vector<Handle> handles;
        std::vector<HostValue *> raw;
        zval *arg;
        ZEND_HASH_FOREACH_VAL(arguments, arg)
        {
            ZVAL_DEREF(arg);
            handles.push_back(toHost(arg));
            raw.push_back(handles.back().get());
        }
        ZEND_HASH_FOREACH_END();
        Handle result(driver()->callMethod(handleOf(Z_OBJ_P(ZEND_THIS)),
                                           std::string(ZSTR_VAL(name), ZSTR_LEN(name)), raw));
        toPhp(*result, return_value);
    });
    resumeBailout();
}

PHP_METHOD(TessarinClass, __get)
{
    zend_string *name;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STR(name)
    ZEND_PARSE_PARAMETERS_END();
    zval *v = readProperty(Z_OBJ_P(ZEND_THIS), name, BP_VAR_R, nullptr, return_value);
    if (v != return_value)
        ZVAL_COPY(return_value, v);
}

PHP_METHOD(TessarinClass, __set)
{
    zend_string *name;
    zval *value;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_STR(name)
    Z_PARAM_ZVAL(value)
    ZEND_PARSE_PARAMETERS_END();
    writeProperty(Z_OBJ_P(ZEND_THIS), name, value, nullptr);
}

const zend_function_entry magicMethods[] = {
    PHP_ME(TessarinClass, __call, arginfo_class_TessarinObject___call, ZEND_ACC_PUBLIC)
        PHP_ME(TessarinClass, __get, arginfo_class_TessarinObject___get, ZEND_ACC_PUBLIC)
            PHP_ME(TessarinClass, __set, arginfo_class_TessarinObject___set, ZEND_ACC_PUBLIC)};

const zend_function_entry setStateMethod = {
    "__set_state", zim_TessarinClass___set_state, arginfo_class_TessarinStruct___set_state,
    std::size(arginfo_class_TessarinStruct___set_state) - 1, ZEND_ACC_PUBLIC | ZEND_ACC_STATIC};

// The old names are classes of their own that derive from the new ones, so
// that an old object is an instance of the new class too.
const char *newNameOf(const std::string &name)
{
    std::string lower = lowerCase(name);
    return lower == "vavedobject"   ? "tessarinobject"
           : lower == "vavedstruct" ? "tessarinstruct"
                                    : nullptr;
}

const zend_function_entry methods[] = {
    {"__construct", zim_TessarinClass___construct, variadicByReference, 1, ZEND_ACC_PUBLIC},
    PHP_ME(TessarinClass, __serialize, arginfo_class_TessarinObject___serialize, ZEND_ACC_PUBLIC)
        PHP_ME(TessarinClass, __unserialize, arginfo_class_TessarinObject___unserialize,
               ZEND_ACC_PUBLIC) PHP_FE_END};

void initHandlers()
{
    std::memcpy(&handlers, zend_get_std_object_handlers(), sizeof handlers);
    handlers.offset = XtOffsetOf(Object, std);
    handlers.free_obj = freeObject;
    handlers.clone_obj = cloneObject;
    handlers.read_property = readProperty;
    handlers.write_property = writeProperty;
    handlers.get_property_ptr_ptr = noPropertyPointer;
    handlers.has_property = hasProperty;
    handlers.unset_property = unsetProperty;
    handlers.get_method = getMethod;
    handlers.get_debug_info = debugInfo;
    handlers.get_properties_for = propertiesFor;
    handlers.get_properties = properties;
    handlers.get_gc = gcTable;
    handlers.compare = compareObjects;
    std::memcpy(&requestHandlers, &handlers, sizeof handlers);
    requestHandlers.clone_obj = nullptr;
}

} // namespace

bool warningsMuted()
{
    return muted > 0;
}

void registerClasses(const std::vector<std::string> &names)
{
    initHandlers();
    // The new names first, so that the old ones can derive from them.
    std::vector<std::string> ordered;
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string &name : names)
            if ((newNameOf(name) != nullptr) == (pass == 1))
                ordered.push_back(name);
    for (const std::string &name : ordered) {
        if (name == "PhpObject")
            continue; // served PHP objects are never made from PHP
        // A declared constructor takes its arguments by value; any other a
        // variadic by-reference list.
        ArgInfo declared = constructorArgInfo(name);
        std::vector<zend_function_entry> own = {{"__construct", zim_TessarinClass___construct,
                                                 declared.info, declared.count, ZEND_ACC_PUBLIC},
                                                methods[1],
                                                methods[2]};
        if (isStruct(name))
            own.push_back(setStateMethod);
        if (lowerCase(name) == "tessarinobject")
            own.insert(own.end(), std::begin(magicMethods), std::end(magicMethods));
        own.push_back(PHP_FE_END);
        zend_class_entry ce;
        const bool request = name == "TessarinRequest";
        INIT_CLASS_ENTRY_EX(ce, name.c_str(), name.size(),
                            request         ? requestMethods()
                            : declared.info ? own.data()
                                            : methods);
        zend_class_entry *parent = nullptr;
        if (const char *newName = newNameOf(name); newName && phpClasses.count(newName))
            parent = phpClasses[newName];
        zend_class_entry *registered = zend_register_internal_class_ex(&ce, parent);
        if (request)
            registered->ce_flags |= ZEND_ACC_FINAL | ZEND_ACC_NOT_SERIALIZABLE;
        registered->create_object = createObject;
        registered->ce_flags |= ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;
        auto *ctor = static_cast<zend_function *>(
            zend_hash_str_find_ptr(&registered->function_table, "__construct", 11));
        if (ctor && !declared.info)
            for (uint32_t n = 1; n <= MAX_ARG_FLAG_NUM; ++n)
                ZEND_SET_ARG_FLAG(ctor, n, ZEND_SEND_PREFER_REF);
        phpClasses[lowerCase(name)] = registered;
    }
}

bool isForwarded(zend_class_entry *ce)
{
    return ce->create_object == createObject;
}

zend_class_entry *phpClassFor(const std::string &hostClass)
{
    auto it = phpClasses.find(lowerCase(hostClass));
    return it == phpClasses.end() ? nullptr : it->second;
}

void wrapObject(zend_class_entry *ce, HostValue *handle, BorrowedZval out)
{
    ZVAL_OBJ(out, allocate(ce, handle));
}

} // namespace tessarin::php
