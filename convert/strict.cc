/*
 * Decides whether a script value can become a given IDL type without loss, and throws a
 * TessarinTypeError when it cannot. requireLossless puts the question to lossless, which for lists
 * of scalars calls requireLossless again on each element, so a bad element raises its own error.
 * The error text joins the argument being converted, the IDL name of the type and the script's
 * name for what was given. The argument comes from a per-thread chain of ArgumentInConversion
 * objects, which must be destroyed in the reverse order of their construction.
 */
#include "convert/strict.h"

#include "convert/typecodes.h"
#include "framework/zppvalue.h"
#include "state/globals.h"

#include <climits>
#include <cstring>

using tessarin::convert::unaliased;

namespace {

// Initial-exec: LeakSanitizer's tracer dies reading a dlopened library's
// dynamic TLS at exit.
thread_local const ArgumentInConversion *current __attribute__((tls_model("initial-exec"))) =
    nullptr;

// Both bounds are included. The type is tested before lval is read because the value is a union: a
// double 3.0 or a string "3" is refused, not converted.
bool inRange(zval *v, long low, long high)
{
    return v->type == IS_LONG && v->value.lval >= low && v->value.lval <= high;
}

// "Demo::Pair" for IDL:Demo/Pair:1.0.
std::string scopedName(const char *id)
{
    // A null id becomes empty text, since a std::string must not be built from a null pointer.
    std::string text = id ? id : "";
    if (text.rfind("IDL:", 0) == 0)
        text.erase(0, 4);
    // The prefix has to be gone by now: in an id without a version, such as IDL:Demo/Pair, the
    // last colon would be the prefix's and only "IDL" would remain.
    if (std::size_t colon = text.rfind(':'); colon != std::string::npos)
        text.erase(colon);
    std::string out;
    for (char c : text)
        out += c == '/' ? std::string("::") : std::string(1, c);
    return out;
}

// Sequences and arrays recurse into their element type, giving for example
// "sequence<sequence<long>>". An alias is not resolved but named by its own id, so the message
// shows the name declared in the IDL.
std::string idlTypeName(CORBA::TypeCode_ptr type)
{
    switch (type->kind()) {
    case CORBA::tk_short:
        return "short";
    case CORBA::tk_long:
        return "long";
    case CORBA::tk_ushort:
        return "unsigned short";
    case CORBA::tk_ulong:
        return "unsigned long";
    case CORBA::tk_float:
        return "float";
    case CORBA::tk_double:
        return "double";
    case CORBA::tk_boolean:
        return "boolean";
    case CORBA::tk_char:
        return "char";
    case CORBA::tk_octet:
        return "octet";
    case CORBA::tk_longlong:
        return "long long";
    case CORBA::tk_ulonglong:
        return "unsigned long long";
    case CORBA::tk_longdouble:
        return "long double";
    case CORBA::tk_wchar:
        return "wchar";
    case CORBA::tk_string:
        return "string";
    case CORBA::tk_wstring:
        return "wstring";
    case CORBA::tk_fixed:
        return "fixed";
    case CORBA::tk_sequence: {
        CORBA::TypeCode_var element = type->content_type();
        return "sequence<" + idlTypeName(element.in()) + ">";
    }
    case CORBA::tk_array: {
        CORBA::TypeCode_var element = type->content_type();
        return idlTypeName(element.in()) + "[]";
    }
    case CORBA::tk_alias:
    case CORBA::tk_struct:
    case CORBA::tk_except:
    case CORBA::tk_union:
    case CORBA::tk_enum:
    case CORBA::tk_objref:
    case CORBA::tk_value:
    case CORBA::tk_value_box:
    case CORBA::tk_abstract_interface:
        return scopedName(type->id());
    default:
        return "kind " + std::to_string(static_cast<int>(type->kind()));
    }
}

bool isEnumerator(zval *v, CORBA::TypeCode_ptr type)
{
    CORBA::ULong count = type->member_count();
    if (v->type == IS_LONG)
        return v->value.lval >= 0 && static_cast<CORBA::ULong>(v->value.lval) < count;
    if (v->type != IS_STRING)
        return false;
    // Names must match exactly, case included.
    for (CORBA::ULong i = 0; i < count; ++i)
        if (std::strcmp(type->member_name(i), v->value.str.val) == 0)
            return true;
    return false;
}

// Digits only: an empty string, a sign, a space or a decimal point fails.
bool isDecimal(zval *v)
{
    if (v->type != IS_STRING || v->value.str.len == 0)
        return false;
    for (int i = 0; i < v->value.str.len; ++i)
        if (v->value.str.val[i] < '0' || v->value.str.val[i] > '9')
            return false;
    return true;
}

bool lossless(zval *v, CORBA::TypeCode_ptr type)
{
    // The kind is taken as given: only list elements have their aliases resolved below, while an
    // alias itself ends in the default case and passes.
    switch (type->kind()) {
    case CORBA::tk_short:
        return inRange(v, -32768, 32767);
    case CORBA::tk_long:
        return inRange(v, -2147483648L, 2147483647L);
    case CORBA::tk_ushort:
        return inRange(v, 0, 65535);
    case CORBA::tk_ulong:
        return inRange(v, 0, 4294967295L);
    case CORBA::tk_octet:
        return inRange(v, 0, 255);
    case CORBA::tk_longlong:
        return v->type == IS_LONG;
    case CORBA::tk_ulonglong:
        // Values above LONG_MAX do not fit a script integer, so they may come as digits, such as
        // "18446744073709551615".
        return inRange(v, 0, LONG_MAX) || isDecimal(v);
    case CORBA::tk_float:
    case CORBA::tk_double:
    case CORBA::tk_longdouble:
        // An integer widens, as PHP's strict mode lets it.
        return v->type == IS_DOUBLE || v->type == IS_LONG;
    case CORBA::tk_boolean:
        return v->type == IS_BOOL;
    case CORBA::tk_char:
        // The length counts bytes, so a character that takes two bytes in UTF-8 is refused.
        return v->type == IS_STRING && v->value.str.len == 1;
    case CORBA::tk_wchar:
    case CORBA::tk_string:
    case CORBA::tk_wstring:
        return v->type == IS_STRING;
    case CORBA::tk_fixed:
        return v->type == IS_STRING || v->type == IS_LONG;
    case CORBA::tk_enum:
        return isEnumerator(v, type);
    case CORBA::tk_sequence:
    case CORBA::tk_array: {
        CORBA::TypeCode_var content = type->content_type();
        CORBA::TypeCode_var holder;
        // `element` is a bare pointer that may belong to `content` or `holder`, so both must
        // outlive the loop below.
        CORBA::TypeCode_ptr element = unaliased(content.in(), holder);
        // The element is already unaliased, so a sequence of an alias of octet takes a string too;
        // an IDL array of octets still needs a list.
        if (type->kind() == CORBA::tk_sequence && element->kind() == CORBA::tk_octet &&
            v->type == IS_STRING)
            return true;
        if (v->type != IS_ARRAY)
            return false;
        // Lists of numbers go out in bulk, past the per-element conversion.
        if (tessarin::convert::isScalar(element->kind())) {
            HashTable *table = v->value.ht;
            // A position of its own leaves the script array's internal pointer where it was.
            HashPosition pos;
            zend_hash_internal_pointer_reset_ex(table, &pos);
            void *data = nullptr;
            for (; zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS;
                 zend_hash_move_forward_ex(table, &pos))
                if (data && *static_cast<zval **>(data))
                    requireLossless(*static_cast<zval **>(data), element);
        }
        return true;
    }
    case CORBA::tk_struct:
    case CORBA::tk_except:
        // Only the outer shape is checked; the members are not looked at here.
        return v->type == IS_OBJECT || v->type == IS_ARRAY;
    case CORBA::tk_union:
        return v->type == IS_OBJECT;
    case CORBA::tk_objref:
    case CORBA::tk_abstract_interface:
        // Null passes because a nil reference is a valid value.
        return v->type == IS_OBJECT || v->type == IS_NULL;
    default: // any, value types, TypeCode: what the conversion itself takes
        return true;
    }
}

} // namespace

// Only reports the setting. requireLossless does not consult it and checks either way, so whoever
// calls it decides.
bool strictTypesEnabled()
{
    return tessarinOptions().strictTypes;
}

// "add(): Argument #1 ($a)" while an argument converts, "Value" otherwise.
std::string valueDescription()
{
    if (!current)
        return "Value";
    return std::string(current->operation_) + "(): Argument #" + std::to_string(current->index_) +
           " ($" + current->parameter_ + ")";
}

std::string phpTypeName(zval *v)
{
    switch (v->type) {
    case IS_NULL:
        return "null";
    case IS_LONG:
        return "int";
    case IS_DOUBLE:
        return "float";
    case IS_BOOL:
        return "bool";
    case IS_STRING:
        return "string";
    case IS_ARRAY:
        return "array";
    case IS_OBJECT: {
        ZppValue object(v);
        // A script's own object reaches the module as a PhpObject.
        const char *name = object.className();
        // The name is copied into the returned string before `object` is destroyed. A missing
        // class name also gives "object".
        return name && std::strcmp(name, "PhpObject") != 0 ? name : "object";
    }
    default:
        return "resource";
    }
}

void requireLossless(zval *v, CORBA::TypeCode_ptr type)
{
    if (lossless(v, type))
        return;
    // An integer out of the type's range shows itself.
    std::string given = phpTypeName(v);
    // For 40000 given as a short the message ends "must be of IDL type short, int 40000 given";
    // without the number, "int" alone would not explain the refusal.
    if (v->type == IS_LONG)
        given += " " + std::to_string(v->value.lval);
    // The text is complete before unwinding destroys the ArgumentInConversion, so it still names
    // the right argument.
    throw TessarinTypeError(valueDescription() + " must be of IDL type " + idlTypeName(type) +
                                ", " + given + " given",
                            __FILE__, __LINE__);
}

// outer_ takes the previous argument before the body replaces it, so a conversion nested in
// another names its own argument.
ArgumentInConversion::ArgumentInConversion(const char *operation, unsigned index,
                                           const char *parameter)
    : outer_(current), operation_(operation), index_(index), parameter_(parameter)
{
    current = this;
}

// Runs on a throw as well, so no pointer to a dead object stays behind for the thread's next
// conversion.
ArgumentInConversion::~ArgumentInConversion()
{
    current = outer_;
}
