// With tessarin.Exceptions on: the PHP classes of the module's failures,
// the exception objects made from the descriptions the layer throws, and a
// TessarinUserException thrown by a served method handed back to the layer
// as the request's user exception.
#include "frontend.h"
#include "tessarin_arginfo.h"

#include "Zend/zend_exceptions.h"
#include "Zend/zend_interfaces.h"
#include "main/php_ini.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tessarin::php {
namespace {

// All three stay null until registerExceptionClasses runs. throwDescribed takes a null baseClass
// to mean that failures stay warnings, and raiseUserException takes a null userClass to mean that
// nothing thrown can be a user exception.
zend_class_entry *baseClass = nullptr;
zend_class_entry *systemClass = nullptr;
zend_class_entry *userClass = nullptr;

// Where the fields live: names that no IDL identifier can take, so that a
// member of any name can be a public property beside them.
constexpr const char kName[] = "_name";
constexpr const char kMinor[] = "_minor";
constexpr const char kCompleted[] = "_completed";
constexpr const char kId[] = "_repositoryId";
// Holds the whole member array, including the members exposeMembers leaves out.
constexpr const char kMembers[] = "_members";
constexpr const char kContext[] = "_context";

// The properties Exception already has.
bool isExceptionProperty(const std::string &name)
{
    // These four are protected in Exception, so a write in a subclass's scope would reach them: a
    // member named "code" would replace the exception's own code. Such a member is read through
    // getMembers() instead.
    return name == "message" || name == "code" || name == "file" || name == "line";
}

// The fields are private, so scope has to be the class that declares the field, not the object's
// own class. The read is silent. The result is borrowed, and it may lie in rv, so rv must live as
// long as the result is used.
zval *field(zend_object *object, zend_class_entry *scope, const char *name, zval *rv)
{
    return zend_read_property(scope, object, name, std::strlen(name), 1, rv);
}

// The property takes its own reference to the value; the caller still owns the one it passed and
// releases it.
void setField(zend_object *object, zend_class_entry *scope, const char *name, zval *value)
{
    zend_update_property(scope, object, name, std::strlen(name), value);
}

// The members as public properties, where their names allow.
void exposeMembers(zend_object *object, zval *members)
{
    zend_string *key;
    zval *value;
    ZEND_HASH_FOREACH_STR_KEY_VAL(Z_ARRVAL_P(members), key, value)
    {
        // Elements with integer keys come with a null key: they have no name to be a property
        // under, and stay in the kMembers array alone.
        if (!key || isExceptionProperty(std::string(ZSTR_VAL(key), ZSTR_LEN(key))))
            continue;
        zend_update_property_ex(userClass, object, key, value);
    }
    ZEND_HASH_FOREACH_END();
}

// Shared by the constructor and by throwDescribed, which makes objects without running the
// constructor. The members zval must be an array, and stays the caller's to release.
void initUser(zend_object *object, const std::string &id, zval *members)
{
    zval idValue;
    ZVAL_STRINGL(&idValue, id.data(), id.size());
    setField(object, userClass, kId, &idValue);
    zval_ptr_dtor(&idValue);
    setField(object, userClass, kMembers, members);
    exposeMembers(object, members);
}

// A getter answers the hidden field it names.
#define TESSARIN_FIELD_GETTER(cls, method, ce, key)                                                \
    PHP_METHOD(cls, method)                                                                        \
    {                                                                                              \
        ZEND_PARSE_PARAMETERS_NONE();                                                              \
        zval rv;                                                                                   \
        RETURN_COPY_DEREF(field(Z_OBJ_P(ZEND_THIS), ce, key, &rv));                                \
    }

// Each getter names the class that declares its field, so it also works on an object of a script's
// subclass, where the private field would be out of reach in the subclass's own scope.
TESSARIN_FIELD_GETTER(TessarinException, getContext, baseClass, kContext)
TESSARIN_FIELD_GETTER(TessarinSystemException, getName, systemClass, kName)
TESSARIN_FIELD_GETTER(TessarinSystemException, getMinor, systemClass, kMinor)
TESSARIN_FIELD_GETTER(TessarinSystemException, getCompleted, systemClass, kCompleted)

// new TessarinUserException($repositoryId, $members = [], $message = "")
PHP_METHOD(TessarinUserException, __construct)
{
    zend_string *id;
    zval *members = nullptr;
    zend_string *message = nullptr;
    ZEND_PARSE_PARAMETERS_START(1, 3)
    Z_PARAM_STR(id)
    Z_PARAM_OPTIONAL
    Z_PARAM_ARRAY(members)
    Z_PARAM_STR(message)
    ZEND_PARSE_PARAMETERS_END();
    zend_object *self = Z_OBJ_P(ZEND_THIS);
    // An empty message counts as none: with the id "IDL:Bank/Overdrawn:1.0" the text becomes "User
    // exception: IDL:Bank/Overdrawn:1.0". It is written straight into Exception's property, as the
    // parent constructor is not called.
    std::string text = message && ZSTR_LEN(message)
                           ? std::string(ZSTR_VAL(message), ZSTR_LEN(message))
                           : "User exception: " + std::string(ZSTR_VAL(id), ZSTR_LEN(id));
    zend_update_property_stringl(zend_ce_exception, self, "message", sizeof("message") - 1,
                                 text.data(), text.size());
    // Without the argument the field gets an empty array rather than null, so getMembers() has an
    // array to return.
    zval none;
    array_init(&none);
    initUser(self, std::string(ZSTR_VAL(id), ZSTR_LEN(id)), members ? members : &none);
    zval_ptr_dtor(&none);
}

TESSARIN_FIELD_GETTER(TessarinUserException, getRepositoryId, userClass, kId)
TESSARIN_FIELD_GETTER(TessarinUserException, getMembers, userClass, kMembers)

const zend_function_entry baseMethods[] = {PHP_ME(TessarinException, getContext,
                                                  arginfo_class_TessarinException_getContext,
                                                  ZEND_ACC_PUBLIC) PHP_FE_END};

const zend_function_entry systemMethods[] = {
    PHP_ME(TessarinSystemException, getName, arginfo_class_TessarinSystemException_getName,
           ZEND_ACC_PUBLIC) PHP_ME(TessarinSystemException, getMinor,
                                   arginfo_class_TessarinSystemException_getMinor, ZEND_ACC_PUBLIC)
        PHP_ME(TessarinSystemException, getCompleted,
               arginfo_class_TessarinSystemException_getCompleted, ZEND_ACC_PUBLIC) PHP_FE_END};

const zend_function_entry userMethods[] = {
    PHP_ME(TessarinUserException, __construct, arginfo_class_TessarinUserException___construct,
           ZEND_ACC_PUBLIC)
        PHP_ME(TessarinUserException, getRepositoryId,
               arginfo_class_TessarinUserException_getRepositoryId, ZEND_ACC_PUBLIC)
            PHP_ME(TessarinUserException, getMembers,
                   arginfo_class_TessarinUserException_getMembers, ZEND_ACC_PUBLIC) PHP_FE_END};

zend_class_entry *registerClass(const char *name, zend_class_entry *parent,
                                const zend_function_entry *methods)
{
    // Only a template on the stack: registration copies it, and the entry to keep is the one
    // returned.
    zend_class_entry ce;
    INIT_CLASS_ENTRY_EX(ce, name, std::strlen(name), methods);
    return zend_register_internal_class_ex(&ce, parent);
}

void declareField(zend_class_entry *ce, const char *name)
{
    // Null is what a getter answers until the field is set, as when a script's subclass does not
    // call the parent constructor.
    zend_declare_property_null(ce, name, std::strlen(name), ZEND_ACC_PRIVATE);
}

// A string of the description, "" when it has none.
std::string text(HostValue &description, const char *key)
{
    // A missing key and a value of another type both give "": a number is not converted.
    Handle v(driver()->get(description, host::Key::of(std::string(key))));
    if (!v.get() || driver()->type(*v) != host::Type::String)
        return std::string();
    return driver()->asString(*v);
}

void copyField(HostValue &description, const char *key, zend_object *object,
               zend_class_entry *scope, const char *name)
{
    Handle v(driver()->get(description, host::Key::of(std::string(key))));
    zval converted;
    // A key the description lacks sets the field to null.
    if (v.get())
        toPhp(*v, &converted);
    else
        ZVAL_NULL(&converted);
    setField(object, scope, name, &converted);
    zval_ptr_dtor(&converted);
}

} // namespace

void registerExceptionClasses()
{
    // The base comes first, since the other two are registered as its children.
    baseClass = registerClass("TessarinException", zend_ce_exception, baseMethods);
    zval none;
    // The shared immutable empty array: the default of an internal class outlives requests, so it
    // cannot be an array allocated for one.
    ZVAL_EMPTY_ARRAY(&none);
    zend_declare_property(baseClass, kContext, sizeof(kContext) - 1, &none, ZEND_ACC_PRIVATE);
    systemClass = registerClass("TessarinSystemException", baseClass, systemMethods);
    for (const char *name : {kName, kMinor, kCompleted})
        declareField(systemClass, name);
    // The numbers follow the order of CORBA's completion_status enumeration.
    zend_declare_class_constant_long(systemClass, "COMPLETED_YES", sizeof("COMPLETED_YES") - 1, 0);
    zend_declare_class_constant_long(systemClass, "COMPLETED_NO", sizeof("COMPLETED_NO") - 1, 1);
    zend_declare_class_constant_long(systemClass, "COMPLETED_MAYBE", sizeof("COMPLETED_MAYBE") - 1,
                                     2);
    userClass = registerClass("TessarinUserException", baseClass, userMethods);
    for (const char *name : {kId, kMembers})
        declareField(userClass, name);
    // exposeMembers creates properties the class does not declare; without this flag, PHP versions
    // that deprecate dynamic properties would complain about each.
    userClass->ce_flags |= ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES;
}

void throwDescribed(const HostValue &thrown, const std::string &message)
{
    if (!baseClass) {
        zend_error(E_WARNING, "%s", message.c_str());
        return;
    }
    // Failing to describe it, the failure is said as the warning it replaces.
    guarded(
        [&] {
            Handle description(driver()->share(thrown));
            std::string kind = text(*description, "class");
            // PHP's own errors (tessarin.StrictTypes), thrown whatever tessarin.Exceptions says.
            if (kind == "TypeError" || kind == "Error") {
                zend_throw_exception(kind == "TypeError" ? zend_ce_type_error : zend_ce_error,
                                     message.c_str(), 0);
                return;
            }
            // Any other kind, also "" when the description names no class, becomes a plain
            // TessarinException.
            zend_class_entry *ce = kind == "TessarinSystemException" ? systemClass
                                   : kind == "TessarinUserException" ? userClass
                                                                     : baseClass;
            zval object;
            // This fills in file, line and trace but runs no constructor, so the message and
            // fields are set by hand below.
            object_init_ex(&object, ce);
            zend_object *o = Z_OBJ(object);
            zend_update_property_stringl(zend_ce_exception, o, "message", sizeof("message") - 1,
                                         message.data(), message.size());
            Handle context(driver()->get(*description, host::Key::of(std::string("context"))));
            // Anything but an array is passed over, which leaves the declared default, an empty
            // array.
            if (context.get() && driver()->type(*context) == host::Type::Array)
                copyField(*description, "context", o, baseClass, kContext);
            if (ce == systemClass) {
                copyField(*description, "name", o, systemClass, kName);
                copyField(*description, "minor", o, systemClass, kMinor);
                copyField(*description, "completed", o, systemClass, kCompleted);
            } else if (ce == userClass) {
                Handle members(driver()->get(*description, host::Key::of(std::string("members"))));
                zval converted;
                if (members.get())
                    toPhp(*members, &converted);
                // Members that are missing or do not convert to an array become an empty one. The
                // converted value is only initialised when there were members, hence the second
                // test before it is released.
                if (!members.get() || Z_TYPE(converted) != IS_ARRAY) {
                    if (members.get())
                        zval_ptr_dtor(&converted);
                    array_init(&converted);
                }
                initUser(o, text(*description, "id"), &converted);
                zval_ptr_dtor(&converted);
            }
            // The engine takes over the object's reference, so it is not released here.
            zend_throw_exception_object(&object);
        },
        [&](const std::exception &) { zend_error(E_WARNING, "%s", message.c_str()); });
}

// Hands the exception to the layer through the same function a script would call. False means it
// was not a usable user exception and nothing was set, so the caller still has it to deal with.
bool raiseUserException(zend_object *thrown)
{
    if (!userClass || !instanceof_function(thrown->ce, userClass))
        return false;
    zval rv1, rv2;
    zval *id = field(thrown, userClass, kId, &rv1);
    zval *members = field(thrown, userClass, kMembers, &rv2);
    // The id is not a string when a subclass's constructor never called the parent's: the field
    // still holds its null default.
    if (!id || Z_TYPE_P(id) != IS_STRING)
        return false;
    // The handles own the values and args only points at them, so keep has to outlive the call.
    std::vector<Handle> keep;
    std::vector<HostValue *> args;
    keep.push_back(toHost(id));
    args.push_back(keep.back().get());
    Handle exception(driver()->create("TessarinStruct", args));
    // Taken from the array given at construction, not from the public properties: a script that
    // later assigns to such a property does not change what is sent.
    if (members && Z_TYPE_P(members) == IS_ARRAY) {
        zend_string *key;
        zval *value;
        ZEND_HASH_FOREACH_STR_KEY_VAL(Z_ARRVAL_P(members), key, value)
        {
            if (!key)
                continue;
            // toHost throws for a value nested too deep or containing itself. Nothing catches that
            // here, so it reaches the caller before any exception is set.
            Handle v = toHost(value);
            driver()->write(*exception,
                            {host::Element::property(std::string(ZSTR_VAL(key), ZSTR_LEN(key)))},
                            *v);
        }
        ZEND_HASH_FOREACH_END();
    }
    std::vector<HostValue *> setArgs{exception.get()};
    Handle result(driver()->call("tessarin_set_exception", setArgs));
    return true;
}

} // namespace tessarin::php
