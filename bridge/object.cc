#include "bridge/object.h"

#include <strings.h>

#include <cstring>

#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zppproxy.h"
#include "framework/zval_array.h"
#include "orb/anystream.h"
#include "orb/codesets.h"
#include "orb/dii.h"
#include "orb/fork.h"
#include "state/corba_guard.h"
#include "state/descriptions.h"
#include "state/globals.h"

namespace {

ZppClass *objectClass = nullptr;

ZppObject *makeTessarinObject()
{
    return new TessarinObject();
}

zend_function_entry objectMethods[] = {ZPP_SERIALIZE_METHODS};

[[noreturn]] void invalidIor(const char *file, int line)
{
    throw ZppError("Cannot create Tessarin object from invalid IOR", file, line);
}

// The text of a script string that holds a reference. Bytes after a NUL
// would be dropped unseen by the ORB, which reads up to the first one.
const char *iorText(ZppValue &value)
{
    const char *text = value.string();
    if (std::strlen(text) != static_cast<std::size_t>(value.get()->value.str.len))
        invalidIor(__FILE__, __LINE__);
    return text;
}

} // namespace

void registerTessarinObjectClass()
{
    objectClass =
        &ZppClass::registerWithAlias(objectProxyClass, TessarinObject::zppAliasName(),
                                     makeTessarinObject, ZPP_CLASS_PROPERTIES, objectMethods);
}

ZppClass *TessarinObject::zppClass()
{
    if (!objectClass)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return objectClass;
}

TessarinObject::~TessarinObject()
{
    // Left to the process's end in a child forked after the ORB started:
    // releasing takes ORB locks that a thread missing here may hold.
    if (tessarin::orb::forkedAfterOrbStart()) {
        (void)orb_._retn();
        (void)reference_._retn();
        (void)interface_._retn();
        (void)servant_.release();
    }
}

void TessarinObject::construct(ZvalArray &args)
{
    switch (args.count) {
    case 1: {
        ZppValue ior(args.at(0));
        if (ior.type() != IS_STRING)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        createFromIOR(iorText(ior));
        return;
    }
    case 2:
    case 3: {
        ZppValue object(args.at(0));
        ZppValue repositoryId(args.at(1));
        if (repositoryId.type() != IS_STRING)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        if (object.type() == IS_STRING) {
            // A key names an object this process serves, never a reference.
            if (args.count == 3)
                throw ZppTypeMismatchException(__FILE__, __LINE__);
            createTyped(object, repositoryId);
            return;
        }
        // An id with a NUL byte inside names no interface: looked up, it
        // would name the one of its first part.
        const char *id = repositoryId.string();
        bool whole = std::strlen(id) == static_cast<std::size_t>(repositoryId.get()->value.str.len);
        if (args.count == 2) {
            serve(object, whole ? id : nullptr);
            return;
        }
        ZppValue keyValue(args.at(2));
        if (keyValue.type() != IS_STRING || keyValue.get()->value.str.len == 0)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        const std::string key(keyValue.string(),
                              static_cast<std::size_t>(keyValue.get()->value.str.len));
        serve(object, whole ? id : nullptr, &key);
        return;
    }
    default:
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    }
}

FailureContext TessarinObject::requestContext(const char *prefix, const char *name) const
{
    FailureContext context;
    context.operation = std::string(prefix) + name;
    context.typeId = interfaceId_.empty() ? tessarin::orb::typeIdOf(reference_.in()) : interfaceId_;
    context.address = tessarin::orb::addressOf(reference_.in());
    return context;
}

CORBA::ORB_ptr TessarinObject::orb()
{
    if (CORBA::is_nil(orb_))
        orb_ = CORBA::ORB::_duplicate(TessarinGlobals::current()->orb());
    return orb_.in();
}

void TessarinObject::createFromIOR(const char *ior, const char *typeId)
{
    TESSARIN_CORBA_GUARD([&] {
        if (tessarin::orb::claimsMissingCodeSets(ior))
            invalidIor(__FILE__, __LINE__);
        CORBA::Object_var obj = orb()->string_to_object(ior);
        // corbaloc:rir: names this process's own pseudo objects too.
        if (tessarin::orb::isLocalObject(obj))
            invalidIor(__FILE__, __LINE__);
        std::string known;
        if (!typeId && tessarin::orb::typeIdOf(obj).empty()) {
            known = initialReferenceType(ior);
            if (known.empty())
                known = askedTypeId(obj);
            if (known.empty())
                throw ZppError("Could not find interface: the reference carries no type id and "
                               "the object names none; pass it: new TessarinObject($reference, "
                               "$typeId)",
                               __FILE__, __LINE__);
        }
        setReference(obj.in(), typeId ? typeId : known.empty() ? nullptr : known.c_str());
        if (strncasecmp(ior, "corbaname:", 10) == 0)
            name_ = ior;
    });
}

void TessarinObject::setReference(CORBA::Object_ptr obj, const char *expected)
{
    auto target = [&] {
        FailureContext context;
        context.typeId = expected ? expected : tessarin::orb::typeIdOf(obj);
        context.address = tessarin::orb::addressOf(obj);
        return context;
    };
    withFailureContext(target, [&] { setReferenceGuarded(obj, expected); });
}

void TessarinObject::setReferenceGuarded(CORBA::Object_ptr obj, const char *expected)
{
    TESSARIN_CORBA_GUARD([&] {
        if (CORBA::is_nil(obj))
            throw ZppError("Cannot create Tessarin object from invalid CORBA object", __FILE__,
                           __LINE__);
        // The type id the reference itself carries: no call goes to the
        // object. A corbaloc: reference carries none, and no interface has
        // an empty id.
        std::string typeId = tessarin::orb::typeIdOf(obj);
        if (expected && typeId != expected) {
            // Narrowing: the object itself says whether it is of that type.
            if (!tessarin::orb::notingTlsOnly(obj, [&] { return obj->_is_a(expected); }))
                throw ZppError(std::string("Object is not of type \"") + expected + "\"", __FILE__,
                               __LINE__);
            typeId = expected;
        }
        reference_ = CORBA::Object::_duplicate(obj);
        interface_ = CORBA::InterfaceDef::_nil();
        withFailureContext(repositoryContext, [&] {
            if (typeId.empty() || !knownInterface(typeId))
                throw UnknownInterface(typeId, __FILE__, __LINE__);
        });
        interfaceId_ = typeId;
    });
}

namespace {

// The repository's interface of that id; nil when it has none. The caller
// owns the result.
CORBA::InterfaceDef_ptr lookupInterface(const std::string &id)
{
    CORBA::Contained_var contained =
        TessarinGlobals::current()->repository()->lookup_id(id.c_str());
    return CORBA::InterfaceDef::_narrow(contained.in());
}

} // namespace

bool TessarinObject::knownInterface(const std::string &typeId)
{
    if (descriptionCacheTtl() <= 0) {
        interface_ = lookupInterface(typeId);
        return !CORBA::is_nil(interface_);
    }
    // While the description is kept, the definition is only read again when
    // a call needs it.
    return cachedInterface(typeId, [&]() -> std::shared_ptr<const InterfaceDescription> {
               interface_ = lookupInterface(typeId);
               if (CORBA::is_nil(interface_))
                   return nullptr;
               return std::make_shared<const InterfaceDescription>(
                   typeId, interface_->describe_interface());
           }) != nullptr;
}

CORBA::InterfaceDef_ptr TessarinObject::definition()
{
    // Read again when the description cache answered for it.
    if (CORBA::is_nil(interface_) && !interfaceId_.empty())
        interface_ = lookupInterface(interfaceId_);
    // A proxy whose construction failed has none: every use is refused.
    if (CORBA::is_nil(interface_))
        throw ZppNullPointerException(__FILE__, __LINE__);
    return interface_.in();
}

CORBA::String_var TessarinObject::toString()
{
    return orb()->object_to_string(reference_.in());
}

void TessarinObject::sleep(ZppValue &self, ZppValue &names)
{
    CORBA::String_var ior;
    // The ORB's failures are named, as every other call's.
    TESSARIN_CORBA_GUARD([&] { ior = orb()->object_to_string(reference_.in()); });
    if (!ior.in())
        throw ZppNullPointerException(__FILE__, __LINE__);
    self.addProperty("IOR", ior.in());
    names.append("IOR");
}

void TessarinObject::wakeup(ZppValue &self)
{
    HashTable *properties = self.properties()->table();
    void *data = nullptr;
    ZppValue ior;
    if (zend_hash_find(properties, "IOR", 4, &data) == SUCCESS && data)
        ior = *static_cast<zval **>(data);
    // What sleep wrote: a stringified reference. A URL would have the ORB
    // connect and resolve it while the data is being unserialised.
    const char *text = ior.string();
    if (strncasecmp(text, "IOR:", 4) != 0)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    createFromIOR(iorText(ior));
}

namespace {

// Makes `target` a new proxy that `init` sets up; one that `init` fails is
// dropped.
template <class Init> void newProxy(ZppValue &target, Init init)
{
    auto *object = new TessarinObject();
    try {
        init(*object);
    } catch (...) {
        object->abandon();
        throw;
    }
    target.setObject(object);
}

} // namespace

void TessarinObject::newFromIOR(ZppValue &ior, ZppValue &target)
{
    TESSARIN_CORBA_GUARD([&] {
        newProxy(target, [&](TessarinObject &object) { object.createFromIOR(iorText(ior)); });
    });
}

void TessarinObject::newForReference(CORBA::Object_ptr reference, ZppValue &target)
{
    newProxy(target, [&](TessarinObject &object) { object.setReference(reference); });
}

void ObjectFromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr)
{
    CORBA::Object_var obj;
    in.to_object(obj);
    if (CORBA::is_nil(obj) && tessarinOptions().nullReferences) {
        target.setNull();
        return;
    }
    TessarinObject::newForReference(obj.in(), target);
}

void ObjectToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type)
{
    if (value.type() == IS_NULL && tessarinOptions().nullReferences) {
        out.from_object(CORBA::Object::_nil(), type->name());
        return;
    }
    TessarinObject *object = ZppClassStatic<TessarinObject>::get(value);
    out.from_object(object->reference(), type->name());
}
