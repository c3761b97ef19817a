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
#include "state/corba_guard.h"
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

TessarinObject::~TessarinObject() = default;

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
    case 2: {
        ZppValue object(args.at(0));
        ZppValue repositoryId(args.at(1));
        if (repositoryId.type() != IS_STRING)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        // An id with a NUL byte inside names no interface: looked up, it
        // would name the one of its first part.
        const char *id = repositoryId.string();
        bool whole = std::strlen(id) == static_cast<std::size_t>(repositoryId.get()->value.str.len);
        serve(object, whole ? id : nullptr);
        return;
    }
    default:
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    }
}

CORBA::ORB_ptr TessarinObject::orb()
{
    if (CORBA::is_nil(orb_))
        orb_ = CORBA::ORB::_duplicate(TessarinGlobals::current()->orb());
    return orb_.in();
}

void TessarinObject::createFromIOR(const char *ior)
{
    TESSARIN_CORBA_GUARD([&] {
        if (tessarin::orb::claimsMissingCodeSets(ior))
            invalidIor(__FILE__, __LINE__);
        CORBA::Object_var obj = orb()->string_to_object(ior);
        // corbaloc:rir: names this process's own pseudo objects too.
        if (tessarin::orb::isLocalObject(obj))
            invalidIor(__FILE__, __LINE__);
        setReference(obj.in());
    });
}

void TessarinObject::setReference(CORBA::Object_ptr obj)
{
    TESSARIN_CORBA_GUARD([&] {
        if (CORBA::is_nil(obj))
            throw ZppError("Cannot create Tessarin object from invalid CORBA object", __FILE__,
                           __LINE__);
        reference_ = CORBA::Object::_duplicate(obj);
        // The type id the reference itself carries: no call goes to the
        // object. A corbaloc: reference carries none, and no interface has
        // an empty id.
        std::string typeId = tessarin::orb::typeIdOf(obj);
        CORBA::InterfaceDef_var found;
        if (!typeId.empty()) {
            CORBA::Contained_var contained =
                TessarinGlobals::current()->repository()->lookup_id(typeId.c_str());
            found = CORBA::InterfaceDef::_narrow(contained.in());
        }
        interface_ = found._retn();
        if (CORBA::is_nil(interface_))
            throw ZppError("Could not find interface", __FILE__, __LINE__);
        interfaceId_ = typeId;
    });
}

CORBA::InterfaceDef_ptr TessarinObject::definition()
{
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

void TessarinObject::newFromIOR(ZppValue &ior, ZppValue &target)
{
    TESSARIN_CORBA_GUARD([&] {
        auto *object = new TessarinObject();
        try {
            object->createFromIOR(iorText(ior));
        } catch (...) {
            object->abandon();
            throw;
        }
        target.setObject(object);
    });
}

void ObjectFromCorba(tessarin::orb::AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr)
{
    CORBA::Object_var obj;
    in.to_object(obj);
    auto *object = new TessarinObject();
    try {
        object->setReference(obj.in());
    } catch (...) {
        object->abandon();
        throw;
    }
    target.setObject(object);
}

void ObjectToCorba(ZppValue &value, tessarin::orb::AnyWriter &out, CORBA::TypeCode_ptr type)
{
    TessarinObject *object = ZppClassStatic<TessarinObject>::get(value);
    out.from_object(object->reference(), type->name());
}
