// The type of a proxy when its reference carries none or the script names
// it, and the operations every object has, which no repository declares.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "bridge/object.h"
#include "framework/zppexception.h"
#include "framework/zval_array.h"
#include "state/corba_guard.h"

namespace {

// The key of a corbaloc: URI with its %XX escapes decoded; "" for any
// other URI or a malformed escape.
std::string corbalocKey(const char *uri)
{
    if (strncasecmp(uri, "corbaloc:", 9) != 0)
        return {};
    const char *slash = std::strchr(uri + 9, '/');
    if (!slash)
        return {};
    std::string key;
    for (const char *p = slash + 1; *p; ++p) {
        if (*p != '%') {
            key += *p;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(p[1])) ||
            !std::isxdigit(static_cast<unsigned char>(p[2])))
            return {};
        key += static_cast<char>(std::stoi(std::string(p + 1, 2), nullptr, 16));
        p += 2;
    }
    return key;
}

// A string argument of an own operation, whole (no NUL inside).
const char *stringArgument(ZvalArray &args, CORBA::ULong i)
{
    ZppValue value(args.at(i));
    if (value.type() != IS_STRING)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    const char *text = value.string();
    if (std::strlen(text) != static_cast<std::size_t>(value.get()->value.str.len))
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    return text;
}

} // namespace

std::string initialReferenceType(const char *uri)
{
    // The keys under which the standard services answer corbaloc: requests
    // (CORBA 3, 13.6.10.1), with the interface each one's object has.
    static const struct {
        const char *key;
        const char *typeId;
    } known[] = {
        {"NameService", "IDL:omg.org/CosNaming/NamingContextExt:1.0"},
        {"InterfaceRepository", "IDL:omg.org/CORBA/Repository:1.0"},
        {"TradingService", "IDL:omg.org/CosTrading/Lookup:1.0"},
        {"NotificationService", "IDL:omg.org/CosNotifyChannelAdmin/EventChannelFactory:1.0"},
    };
    const std::string key = corbalocKey(uri);
    for (const auto &row : known) {
        if (key == row.key)
            return row.typeId;
    }
    return {};
}

std::string askedTypeId(CORBA::Object_ptr obj)
{
    try {
        CORBA::InterfaceDef_var def = obj->_get_interface();
        if (CORBA::is_nil(def))
            return {};
        CORBA::String_var id = def->id();
        return id.in();
    } catch (const CORBA::SystemException &) {
        // The object's ORB has no repository to describe it with.
        return {};
    }
}

void TessarinObject::createTyped(ZppValue &reference, ZppValue &typeId)
{
    const char *ior = reference.string();
    const char *id = typeId.string();
    if (std::strlen(ior) != static_cast<std::size_t>(reference.get()->value.str.len))
        throw ZppError("Cannot create Tessarin object from invalid IOR", __FILE__, __LINE__);
    // Part of an id before a NUL would name another type.
    if (std::strlen(id) != static_cast<std::size_t>(typeId.get()->value.str.len) || !*id)
        throw ZppError("Could not find interface", __FILE__, __LINE__);
    createFromIOR(ior, id);
}

bool TessarinObject::callOwnOperation(const char *name, ZvalArray &args, ZppValue &result)
{
    const bool isA = strcasecmp(name, "_is_a") == 0;
    const bool nonExistent = strcasecmp(name, "_non_existent") == 0;
    const bool getInterface = strcasecmp(name, "_get_interface") == 0;
    if (!isA && !nonExistent && !getInterface)
        return false;
    if (args.count != (isA ? 1u : 0u))
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    if (CORBA::is_nil(reference_))
        throw ZppNullPointerException(__FILE__, __LINE__);
    TESSARIN_CORBA_GUARD([&] {
        if (isA) {
            result.setBool(reference_->_is_a(stringArgument(args, 0)));
        } else if (nonExistent) {
            result.setBool(reference_->_non_existent());
        } else {
            CORBA::InterfaceDef_var def = reference_->_get_interface();
            if (CORBA::is_nil(def)) {
                result.setNull();
                return;
            }
            newForReference(def.in(), result);
        }
    });
    return true;
}
