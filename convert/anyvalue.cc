/*
 * Lets scripts send and receive values of IDL type any, and defines the script-visible wrapper
 * that pins such a value to a chosen type. On the way out, AnyToCorba gets a TypeCode from
 * inferredType, which goes by script type, recurses through lists and defers to a wrapper's own
 * typeCode(); the value is then converted into a separate Any that goes to the stream. Type names
 * are resolved by typeForName, basic names first and repository ids second.
 * registerExtendedTypeClasses has to run before zppClass() is used.
 */
#include "convert/anyvalue.h"

#include <cstring>
#include <strings.h>

#include "convert/extended.h"
#include "convert/fromcorba.h"
#include "convert/references.h"
#include "convert/struct.h"
#include "convert/tocorba.h"
#include "convert/union.h"
#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zppproxy.h"
#include "framework/zval_array.h"
#include "orb/anystream.h"
#include "state/corba_guard.h"
#include "state/globals.h"

using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;

namespace {

// Null until registerExtendedTypeClasses sets it; zppClass() uses that to detect a call before
// registration.
ZppClass *anyClass = nullptr;

ZppObject *makeTessarinAny()
{
    return new TessarinAny();
}

zend_function_entry anyMethods[] = {{nullptr, nullptr, nullptr}};

struct BasicType {
    const char *name;
    CORBA::TypeCode_ptr type;
};

// The ORB's constant for an exact, case-sensitive name, or nil when the name is not in the table.
// The table borrows the constants, so a match is duplicated to give the caller a reference of its
// own to release.
CORBA::TypeCode_ptr basicType(const std::string &name)
{
    const BasicType types[] = {
        {"null", CORBA::_tc_null},
        {"short", CORBA::_tc_short},
        {"long", CORBA::_tc_long},
        {"long long", CORBA::_tc_longlong},
        {"unsigned short", CORBA::_tc_ushort},
        {"unsigned long", CORBA::_tc_ulong},
        {"unsigned long long", CORBA::_tc_ulonglong},
        {"float", CORBA::_tc_float},
        {"double", CORBA::_tc_double},
        {"long double", CORBA::_tc_longdouble},
        {"boolean", CORBA::_tc_boolean},
        {"char", CORBA::_tc_char},
        {"wchar", CORBA::_tc_wchar},
        {"octet", CORBA::_tc_octet},
        {"string", CORBA::_tc_string},
        {"wstring", CORBA::_tc_wstring},
        {"any", CORBA::_tc_any},
        {"Object", CORBA::_tc_Object},
    };
    for (const BasicType &t : types) {
        if (name == t.name)
            return CORBA::TypeCode::_duplicate(t.type);
    }
    return CORBA::TypeCode::_nil();
}

// Compared without regard to case, as the script language treats class names.
bool isClass(ZppValue &value, const char *name)
{
    return value.type() == IS_OBJECT && strcasecmp(value.className(), name) == 0;
}

// A list: keys 0 to n - 1.
bool isList(HashTable *table)
{
    // With n elements and every key from 0 to n - 1 present, no other key can exist. Keys 0 and 2
    // give n = 2 and fail at 1. The order of the elements is not checked.
    auto n = static_cast<ulong>(zend_hash_num_elements(table));
    for (ulong i = 0; i < n; ++i) {
        void *data = nullptr;
        if (zend_hash_index_find(table, i, &data) != SUCCESS)
            return false;
    }
    return true;
}

// Infers one element after another until two types differ. The list 1, 2 becomes a sequence of
// long; 1, 5000000000 meets long and then long long, so it becomes a sequence of any. Nested lists
// recurse through inferredType.
CORBA::TypeCode_ptr listType(ZppValue &value)
{
    ZppValue array(value.get());
    HashTable *table = array.array()->table();
    if (!isList(table))
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    CORBA::TypeCode_var common;
    auto n = static_cast<ulong>(zend_hash_num_elements(table));
    // An empty list has no element to infer from, so it counts as mixed and the loop is skipped.
    bool mixed = n == 0;
    for (ulong i = 0; !mixed && i < n; ++i) {
        void *data = nullptr;
        zend_hash_index_find(table, i, &data);
        ZppValue element(*static_cast<zval **>(data));
        CORBA::TypeCode_var type = inferredType(element);
        if (CORBA::is_nil(common))
            common = type._retn();
        else if (!common->equal(type.in()))
            mixed = true;
    }
    // Both branches only borrow: common holds its reference until the sequence type has been
    // created. The bound 0 means unbounded.
    CORBA::TypeCode_ptr element = mixed ? CORBA::_tc_any : common.in();
    return TessarinGlobals::current()->orb()->create_sequence_tc(0, element);
}

} // namespace

void registerExtendedTypeClasses()
{
    registerTessarinUnionClass();
    anyClass = &ZppClass::make("TessarinAny", makeTessarinAny, ZPP_CLASS_PROPERTIES, anyMethods);
}

ZppClass *TessarinAny::zppClass()
{
    if (!anyClass)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return anyClass;
}

TessarinAny::~TessarinAny() = default;

void TessarinAny::construct(ZvalArray &args)
{
    if (args.count < 1 || args.count > 2)
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    value_ = ZppValue::adopt(ZppValue::copyValue(args.at(0)));
    type_.clear();
    if (args.count == 2) {
        // convert_to_string changes its operand in place, so it works on a copy and the script's
        // argument keeps its type.
        ZppValue name = ZppValue::adopt(ZppValue::copyValue(args.at(1)));
        convert_to_string(name.get());
        type_.assign(name.get()->value.str.val,
                     static_cast<std::size_t>(name.get()->value.str.len));
        // Named types are checked now, so that a wrong name fails here.
        TESSARIN_CORBA_GUARD([&] { CORBA::TypeCode_var check = typeForName(type_); });
    }
}

void TessarinAny::getProperty(const char *name, ZppValue &value)
{
    // Starting from null makes an unknown property, or a type that was not given, read as null;
    // setProperty throws for an unknown name.
    value = ZppValue::adopt(newValue());
    if (std::strcmp(name, "value") == 0 && !value_.empty())
        value = ZppValue::adopt(ZppValue::copyValue(value_.get()));
    else if (std::strcmp(name, "type") == 0 && !type_.empty())
        value.setString(type_.c_str());
}

void TessarinAny::setProperty(const char *name, ZppValue &value)
{
    if (std::strcmp(name, "value") == 0) {
        value_ = ZppValue::adopt(value.empty() ? newValue() : ZppValue::copyValue(value.get()));
        return;
    }
    if (std::strcmp(name, "type") == 0) {
        ZppValue copy =
            ZppValue::adopt(value.empty() ? newValue() : ZppValue::copyValue(value.get()));
        // Assigning null drops the name, and the type is inferred from the value again.
        if (copy.type() == IS_NULL) {
            type_.clear();
            return;
        }
        convert_to_string(copy.get());
        std::string type(copy.get()->value.str.val,
                         static_cast<std::size_t>(copy.get()->value.str.len));
        // Checked in a local before it is stored: if the name is refused, type_ keeps its previous
        // value.
        TESSARIN_CORBA_GUARD([&] { CORBA::TypeCode_var check = typeForName(type); });
        type_ = type;
        return;
    }
    throw ZppError(std::string("TessarinAny has no property ") + name, __FILE__, __LINE__);
}

// A name that is set decides alone: 5 named "long long" is sent as long long, where inference
// would choose long.
CORBA::TypeCode_ptr TessarinAny::typeCode()
{
    if (type_.empty()) {
        if (value_.empty())
            value_ = ZppValue::adopt(newValue());
        return inferredType(value_);
    }
    return typeForName(type_);
}

CORBA::TypeCode_ptr typeForName(const std::string &name)
{
    CORBA::TypeCode_ptr basic = basicType(name);
    if (!CORBA::is_nil(basic))
        return basic;
    if (name.compare(0, 4, "IDL:") == 0)
        return typeForRepositoryId(name);
    throw ZppError("Unknown type name " + name, __FILE__, __LINE__);
}

// Whatever is neither a scalar, a list nor one of the classes tested below is taken for a
// TessarinStruct. The constants and the union's own type are duplicated because the caller
// releases the result; typeCode() and typeForRepositoryId already return an owned reference.
CORBA::TypeCode_ptr inferredType(ZppValue &value)
{
    zval *v = value.get();
    switch (value.type()) {
    case IS_NULL:
        return CORBA::TypeCode::_duplicate(CORBA::_tc_null);
    case IS_BOOL:
        return CORBA::TypeCode::_duplicate(CORBA::_tc_boolean);
    case IS_LONG:
        // 2147483647 still goes out as long, 2147483648 as long long.
        return CORBA::TypeCode::_duplicate(
            v->value.lval >= -2147483648L && v->value.lval <= 2147483647L ? CORBA::_tc_long
                                                                          : CORBA::_tc_longlong);
    case IS_DOUBLE:
        return CORBA::TypeCode::_duplicate(CORBA::_tc_double);
    case IS_STRING:
        return CORBA::TypeCode::_duplicate(CORBA::_tc_string);
    case IS_ARRAY:
        return listType(value);
    default:
        break;
    }
    if (isClass(value, "TessarinAny"))
        return ZppClassStatic<TessarinAny>::get(value)->typeCode();
    if (isClass(value, "TessarinUnion"))
        return CORBA::TypeCode::_duplicate(ZppClassStatic<TessarinUnion>::get(value)->type());
    if (isClass(value, objectProxyClass) || isClass(value, objectProxyAlias))
        return CORBA::TypeCode::_duplicate(CORBA::_tc_Object);
    TessarinStruct *structure = ZppClassStatic<TessarinStruct>::get(value);
    return typeForRepositoryId(structure->repositoryId());
}

void AnyFromCorba(AnyReader &in, ZppValue &target)
{
    // The nil type passed on makes FromCorba go by the TypeCode the inner any carries. If the read
    // fails, the target is left as it was.
    CORBA::Any inner;
    if (in.get_any(inner))
        FromCorba(inner, target, CORBA::TypeCode::_nil());
}

void AnyToCorba(ZppValue &value, AnyWriter &out)
{
    CORBA::TypeCode_var type = inferredType(value);
    ZppValue content(value.get());
    if (isClass(value, "TessarinAny")) {
        TessarinAny *wrapper = ZppClassStatic<TessarinAny>::get(value);
        // A wrapper with a type name can still lack a value, since typeCode() fills in a null only
        // when it has to infer.
        if (wrapper->value().empty())
            wrapper->value() = ZppValue::adopt(newValue());
        content = wrapper->value().get();
    }
    // A null any is the default one: no data.
    CORBA::Any inner;
    if (type->kind() != CORBA::tk_null)
        ToCorba(content, inner, type.in());
    out.put_any(inner);
}
