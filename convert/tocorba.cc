#include "convert/tocorba.h"
#include "orb/exceptions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "convert/extended.h"
#include "convert/references.h"
#include "convert/strict.h"
#include "convert/struct.h"
#include "convert/typecodes.h"
#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "orb/anystream.h"
#include "orb/lentoctets.h"

using tessarin::convert::isScalar;
using tessarin::convert::unaliased;
using tessarin::orb::AnyWriter;

namespace {

[[noreturn]] void notSupported(CORBA::TCKind kind)
{
    throw ZppError("Conversion to this CORBA data type (" + std::to_string(static_cast<int>(kind)) +
                       ") is not yet supported",
                   __FILE__, __LINE__);
}

long asLong(BorrowedZval v)
{
    // An integer already is what the conversion would leave; not writing it
    // again spares the memory traffic on large arrays.
    if (v->type == IS_LONG)
        return v->value.lval;
    convert_to_long(v);
    return v->value.lval;
}

double asDouble(BorrowedZval v)
{
    convert_to_double(v);
    return v->value.dval;
}

// The nearest float; beyond the float range that is an infinity (a plain
// cast would be undefined there).
CORBA::Float nearestFloat(double d)
{
    if (d > FLT_MAX)
        return HUGE_VALF;
    if (d < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<CORBA::Float>(d);
}

CORBA::ULong enumOrdinal(BorrowedZval v, CORBA::TypeCode_ptr type)
{
    CORBA::ULong count = type->member_count();
    if (v->type == IS_STRING) {
        for (CORBA::ULong i = 0; i < count; ++i) {
            if (std::string(type->member_name(i)) == v->value.str.val)
                return i;
        }
        // A name that is no enumerator has no ordinal to send.
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    }
    long ordinal = asLong(v);
    if (ordinal < 0 || static_cast<unsigned long>(ordinal) >= count)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    return static_cast<CORBA::ULong>(ordinal);
}

void checkBound(CORBA::TypeCode_ptr type, std::size_t count)
{
    CORBA::ULong bound = type->length();
    if (bound != 0 && count > bound)
        tessarin::orb::raise(tessarin::orb::Fault::SequenceTooLong, CORBA::COMPLETED_NO);
}

// The kinds that one script value converted in place gives.
void ScalarToCorba(BorrowedZval v, AnyWriter &out, CORBA::TCKind kind)
{
    switch (kind) {
    case CORBA::tk_short:
        out.put(static_cast<CORBA::Short>(asLong(v)));
        return;
    case CORBA::tk_long:
        out.put(static_cast<CORBA::Long>(asLong(v)));
        return;
    case CORBA::tk_ushort:
        out.put(static_cast<CORBA::UShort>(asLong(v)));
        return;
    case CORBA::tk_ulong:
        out.put(static_cast<CORBA::ULong>(asLong(v)));
        return;
    case CORBA::tk_float:
        out.put(nearestFloat(asDouble(v)));
        return;
    case CORBA::tk_double:
        out.put(static_cast<CORBA::Double>(asDouble(v)));
        return;
    case CORBA::tk_boolean:
        convert_to_boolean(v);
        out.from_boolean(v->value.lval != 0);
        return;
    case CORBA::tk_char:
        if (v->type == IS_STRING)
            out.from_char(v->value.str.len > 0 ? v->value.str.val[0] : '\0');
        else
            out.from_char(static_cast<CORBA::Char>(asLong(v) & 0xff));
        return;
    case CORBA::tk_octet:
        out.from_octet(static_cast<CORBA::Octet>(asLong(v) & 0xff));
        return;
    default:
        notSupported(kind);
    }
}

// The element at index i of a list: a gap has no element, so a table that
// is no list (keys 0 to n - 1) is no sequence.
zval *listElement(HashTable *table, CORBA::ULong i)
{
    void *data = nullptr;
    if (zend_hash_index_find(table, i, &data) != SUCCESS || !data || !*static_cast<zval **>(data))
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    return *static_cast<zval **>(data);
}

struct RequestMemoryFree {
    void operator()(CORBA::Long *p) const { _efree(p); }
};

// The element at position i of a list. The table's order is tried first:
// in a list made by appending, the element at position i has key i, and
// walking the order spares a lookup per element.
zval *nextListElement(HashTable *table, HashPosition &pos, CORBA::ULong i)
{
    void *data = nullptr;
    ulong index = 0;
    zval *found = nullptr;
    if (zend_hash_get_current_key_ex(table, nullptr, nullptr, &index, 0, &pos) ==
            HASH_KEY_IS_LONG &&
        index == i && zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS && data)
        found = *static_cast<zval **>(data);
    zend_hash_move_forward_ex(table, &pos);
    return found ? found : listElement(table, i);
}

// long and unsigned long elements. A list of integers is read in bulk, a
// block at a time, into room made once in the Any; from the first element
// that is no integer on, the rest is converted in place one by one, as
// single values are, and written at once.
void LongsToCorba(HashTable *table, AnyWriter &out, CORBA::ULong n)
{
    if (n == 0)
        return;
    out.reserve_longs(n);
    constexpr CORBA::ULong kBlock = 1024;
    CORBA::Long block[kBlock];
    CORBA::ULong done = 0;
    while (done < n) {
        CORBA::ULong count = n - done < kBlock ? n - done : kBlock;
        if (tessarin_hash_copy_int32s(table, done, count, block) != SUCCESS)
            break;
        out.put_longs(block, count);
        done += count;
    }
    if (done == n)
        return;
    CORBA::ULong rest = n - done;
    std::unique_ptr<CORBA::Long, RequestMemoryFree> longs(
        static_cast<CORBA::Long *>(_emalloc(sizeof(CORBA::Long) * rest)));
    HashPosition pos;
    zend_hash_internal_pointer_reset_ex(table, &pos);
    for (CORBA::ULong i = 0; i < done; ++i)
        zend_hash_move_forward_ex(table, &pos);
    for (CORBA::ULong i = done; i < n; ++i)
        longs.get()[i - done] = static_cast<CORBA::Long>(asLong(nextListElement(table, pos, i)));
    out.put_longs(longs.get(), rest);
}

void ArrayToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr elementType,
                  CORBA::TypeCode_ptr type)
{
    ZppValue array(value.get());
    ZvalHash view(array.get()->value.ht);
    auto n = static_cast<CORBA::ULong>(zend_hash_num_elements(view.table()));
    checkBound(type, n);
    // What is per sequence is done once: aliases resolved, the element kind
    // dispatched on. Scalar elements are written straight from the values
    // the held array keeps alive.
    CORBA::TypeCode_var holder;
    elementType = unaliased(elementType, holder);
    CORBA::TCKind elementKind = elementType->kind();
    bool scalar = isScalar(elementKind);
    out.seq_put_begin(n);
    if (elementKind == CORBA::tk_long || elementKind == CORBA::tk_ulong) {
        LongsToCorba(view.table(), out, n);
        out.seq_put_end();
        return;
    }
    for (CORBA::ULong i = 0; i < n; ++i) {
        zval *raw = listElement(view.table(), i);
        if (scalar) {
            ScalarToCorba(raw, out, elementKind);
            continue;
        }
        ZppValue element(raw);
        ToCorba(element, out, elementType);
    }
    out.seq_put_end();
}

void SequenceToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    CORBA::TypeCode_var elementType = type->content_type();
    zval *v = value.get();
    if (v->type == IS_STRING && elementType->kind() == CORBA::tk_octet) {
        auto length = static_cast<CORBA::ULong>(v->value.str.len);
        checkBound(type, length);
        out.seq_put_begin(length);
        out.put_octets(v->value.str.val, length);
        out.seq_put_end();
        return;
    }
    if (v->type != IS_ARRAY)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    ArrayToCorba(value, out, elementType, type);
}

} // namespace

void ToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    if (value.empty())
        value.setNull();
    zval *v = value.get();
    CORBA::TCKind kind = type->kind();
    if (kind != CORBA::tk_alias && strictTypesEnabled())
        requireLossless(v, type);
    if (isScalar(kind)) {
        ScalarToCorba(v, out, kind);
        return;
    }
    switch (kind) {
    case CORBA::tk_objref:
        ObjectToCorba(value, out, type);
        return;
    case CORBA::tk_struct:
    case CORBA::tk_except:
        StructToCorba(value, out, type);
        return;
    case CORBA::tk_enum:
        out.enum_put(enumOrdinal(v, type));
        return;
    case CORBA::tk_string:
        if (v->type == IS_NULL) {
            out.from_string("", type->length());
            return;
        }
        convert_to_string(v);
        // A CORBA string ends at its first NUL: the bytes after it would be
        // lost without a word.
        if (std::memchr(v->value.str.val, '\0', static_cast<std::size_t>(v->value.str.len)))
            tessarin::orb::raise(tessarin::orb::Fault::NulInString, CORBA::COMPLETED_NO);
        out.from_string(v->value.str.val, type->length());
        return;
    case CORBA::tk_sequence:
        SequenceToCorba(value, out, type);
        return;
    case CORBA::tk_alias: {
        CORBA::TypeCode_var aliased = type->content_type();
        ToCorba(value, out, aliased.in());
        return;
    }
    default:
        if (extendedTypesEnabled() && ExtendedToCorba(value, out, type))
            return;
        notSupported(kind);
    }
}

void ToCorba(ZppValue &value, CORBA::Any &any, CORBA::TypeCode_ptr type)
{
    CORBA::TypeCode_var own;
    if (CORBA::is_nil(type)) {
        own = any.type();
        type = own.in();
    }
    AnyWriter out(any, type);
    ToCorba(value, out, type);
}

namespace {

// The element type of the sequence `any` holds (aliases of the sequence seen
// through); nil when it holds no sequence.
CORBA::TypeCode_ptr sequenceElement(const CORBA::Any &any)
{
    CORBA::TypeCode_var own = any.type();
    CORBA::TypeCode_var holder;
    CORBA::TypeCode_ptr type = unaliased(own.in(), holder);
    if (type->kind() != CORBA::tk_sequence)
        return CORBA::TypeCode::_nil();
    return type->content_type();
}

} // namespace

bool IsOctetsString(ZppValue &value, const CORBA::Any &any)
{
    zval *v = value.get();
    if (!v || v->type != IS_STRING)
        return false;
    CORBA::TypeCode_var elementType = sequenceElement(any);
    return !CORBA::is_nil(elementType) && elementType->kind() == CORBA::tk_octet;
}

bool IsLong(ZppValue &value, CORBA::Long &out)
{
    const zval *v = value.get();
    if (!v || v->type != IS_LONG || v->value.lval != static_cast<CORBA::Long>(v->value.lval))
        return false;
    out = static_cast<CORBA::Long>(v->value.lval);
    return true;
}

bool IsCompactLongs(ZppValue &value, const CORBA::Any &any, const int32_t *&values, CORBA::ULong &n)
{
    zval *v = value.get();
    if (!v || v->type != IS_ARRAY)
        return false;
    // The type first: reading the integers walks the whole array.
    CORBA::TypeCode_var elementType = sequenceElement(any);
    if (CORBA::is_nil(elementType))
        return false;
    CORBA::TypeCode_var elementHolder;
    if (unaliased(elementType.in(), elementHolder)->kind() != CORBA::tk_long)
        return false;
    values = tessarin_hash_int32s(v->value.ht);
    if (!values)
        return false;
    n = static_cast<CORBA::ULong>(zend_hash_num_elements(v->value.ht));
    return true;
}

void LendLongsToCorba(const int32_t *values, CORBA::ULong n, CORBA::Any &any)
{
    CORBA::TypeCode_var own = any.type();
    CORBA::TypeCode_var holder;
    checkBound(unaliased(own.in(), holder), n);
    static_assert(sizeof(CORBA::Long) == sizeof(int32_t), "CORBA longs are 32 bits");
    tessarin::orb::lendLongs(any, reinterpret_cast<const CORBA::Long *>(values), n);
}

void LendOctetsToCorba(ZppValue &value, CORBA::Any &any)
{
    zval *v = value.get();
    if (!v || v->type != IS_STRING)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    CORBA::TypeCode_var own = any.type();
    CORBA::TypeCode_var holder;
    auto length = static_cast<CORBA::ULong>(v->value.str.len);
    checkBound(unaliased(own.in(), holder), length);
    tessarin::orb::lendOctets(any, v->value.str.val, length);
}
