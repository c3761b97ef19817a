#include "convert/fromcorba.h"
#include "orb/exceptions.h"

#include <cstdio>
#include <memory>
#include <string>

#include "convert/extended.h"
#include "convert/references.h"
#include "convert/sharedvalues.h"
#include "convert/struct.h"
#include "convert/typecodes.h"
#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "orb/anystream.h"

using tessarin::convert::isScalar;
using tessarin::convert::unaliased;
using tessarin::orb::AnyReader;

namespace {

// Through stdio, not std::cerr: the host loads the module with RTLD_DEEPBIND,
// which binds the module's std::cerr to a stream object that was never
// constructed when the program has a copy of its own.
void reportUnsupported(CORBA::TCKind kind)
{
    std::string line = "Conversion from this CORBA data type (" +
                       std::to_string(static_cast<int>(kind)) + ") is not yet supported\n";
    std::fputs(line.c_str(), stderr);
}

// Stores into a value that holds null: there is no content to release.
void storeLong(BorrowedZval v, long n)
{
    v->value.lval = n;
    v->type = IS_LONG;
}

void storeDouble(BorrowedZval v, double d)
{
    v->value.dval = d;
    v->type = IS_DOUBLE;
}

// One scalar into `v`, which holds null. A failed extraction leaves it null.
void ScalarFromCorba(AnyReader &in, BorrowedZval v, CORBA::TCKind kind)
{
    switch (kind) {
    case CORBA::tk_short: {
        CORBA::Short x;
        if (in.get(x))
            storeLong(v, x);
        return;
    }
    case CORBA::tk_long: {
        CORBA::Long x;
        if (in.get(x))
            storeLong(v, x);
        return;
    }
    case CORBA::tk_ushort: {
        CORBA::UShort x;
        if (in.get(x))
            storeLong(v, x);
        return;
    }
    case CORBA::tk_ulong: {
        // As in the old engine, whose integers were 32 bits wide: the same
        // bits, so values above 2147483647 come out negative.
        CORBA::ULong x;
        if (in.get(x))
            storeLong(v, static_cast<CORBA::Long>(x));
        return;
    }
    case CORBA::tk_float: {
        CORBA::Float x;
        if (in.get(x))
            storeDouble(v, static_cast<double>(x));
        return;
    }
    case CORBA::tk_double: {
        CORBA::Double x;
        if (in.get(x))
            storeDouble(v, x);
        return;
    }
    case CORBA::tk_boolean: {
        CORBA::Boolean x;
        if (in.to_boolean(x)) {
            v->value.lval = x ? 1 : 0;
            v->type = IS_BOOL;
        }
        return;
    }
    case CORBA::tk_char: {
        CORBA::Char x;
        if (in.to_char(x))
            storeLong(v, static_cast<signed char>(x));
        return;
    }
    case CORBA::tk_octet: {
        CORBA::Octet x;
        if (in.to_octet(x))
            storeLong(v, x);
        return;
    }
    default:
        return;
    }
}

struct RequestMemoryFree {
    void operator()(char *p) const { _efree(p); }
};

// The octets become the bytes of a string, embedded NULs kept.
void OctetsFromCorba(AnyReader &in, ZppValue &target)
{
    CORBA::ULong n = 0;
    // The reader has checked n against the data that remains.
    if (!in.seq_get_begin(n))
        return;
    std::unique_ptr<char, RequestMemoryFree> bytes(tessarin_string_buffer(n));
    if (!in.get_octets(bytes.get(), n))
        return;
    bytes.get()[n] = '\0';
    in.seq_get_end();
    zval *v = target.setNull();
    v->value.str.len = static_cast<int>(n);
    v->value.str.val = bytes.release();
    v->type = IS_STRING;
}

// The table of a new empty array, made for n elements, so that filling it
// never regrows it.
void reserveElements(HashTable *table, CORBA::ULong n)
{
    zend_hash_destroy(table);
    zend_hash_init(table, n, nullptr, zval_ptr_dtor_wrapper, 0);
}

void appendElement(HashTable *table, BorrowedZval raw)
{
    // The table takes `raw` only when the insert succeeds.
    ZppValue owned = ZppValue::adopt(raw);
    if (zend_hash_next_index_insert(table, &raw, sizeof(raw), nullptr) == SUCCESS)
        owned.detach();
}

// long and unsigned long elements are read in bulk, a block at a time, and
// appended a block at a time (the engine keeps them in its table's own
// cells); unsigned values keep their bits, as single ones do.
void LongsFromCorba(AnyReader &in, BorrowedZval array, CORBA::ULong n)
{
    static_assert(sizeof(CORBA::Long) == sizeof(int32_t), "a CORBA long is 32 bits");
    constexpr CORBA::ULong kBlock = 1024;
    CORBA::Long block[kBlock];
    for (CORBA::ULong done = 0; done < n;) {
        CORBA::ULong count = n - done < kBlock ? n - done : kBlock;
        if (!in.get_longs(block, count))
            return;
        if (tessarin_add_next_index_int32s(array, block, count) != SUCCESS)
            return;
        done += count;
    }
}

void ArrayFromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr elementType)
{
    CORBA::ULong n = 0;
    // Read first, so that an Any holding no sequence leaves the target null.
    if (!in.seq_get_begin(n))
        return;
    target.setEmptyArray();
    ZppValue array(target.get());
    HashTable *table = array.array()->table();
    reserveElements(table, n);
    // What is per sequence is done once: aliases resolved, the element kind
    // dispatched on.
    CORBA::TypeCode_var holder;
    elementType = unaliased(elementType, holder);
    CORBA::TCKind elementKind = elementType->kind();
    if (elementKind == CORBA::tk_long || elementKind == CORBA::tk_ulong) {
        LongsFromCorba(in, array.get(), n);
    } else {
        bool scalar = isScalar(elementKind);
        for (CORBA::ULong i = 0; i < n; ++i) {
            ZppValue element = ZppValue::adopt(newValue());
            if (scalar)
                ScalarFromCorba(in, element.get(), elementKind);
            else
                FromCorba(in, element, elementType);
            appendElement(table, element.detach());
        }
    }
    in.seq_get_end();
}

void SequenceFromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type)
{
    CORBA::TypeCode_var elementType = type->content_type();
    if (target.type() != IS_NULL)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    // Only a plain octet element makes a string: an alias of octet gives an
    // array of integers.
    if (elementType->kind() == CORBA::tk_octet)
        OctetsFromCorba(in, target);
    else
        ArrayFromCorba(in, target, elementType);
}

void EnumFromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type)
{
    CORBA::ULong ordinal = 0;
    if (!in.enum_get(ordinal))
        return;
    // An ordinal beyond the enumerators is broken data, not a name to invent.
    if (ordinal >= type->member_count())
        tessarin::orb::raise(tessarin::orb::Fault::EnumOutOfRange, CORBA::COMPLETED_NO);
    target.setString(type->member_name(ordinal));
}

// Values nest through structs, sequences and aliases, each a level of
// recursion here: a recursive type from a peer could nest them deep enough
// to overflow the stack.
constexpr int kMaxNesting = 256;
// Static TLS: dynamic TLS in a library the host dlopens makes
// LeakSanitizer's tracer crash at exit (GCC 12, glibc 2.36).
thread_local int nesting __attribute__((tls_model("initial-exec"))) = 0;

class NestingLevel {
public:
    NestingLevel()
    {
        if (nesting >= kMaxNesting)
            tessarin::orb::raise(tessarin::orb::Fault::NestedTooDeep, CORBA::COMPLETED_NO);
        ++nesting;
    }
    ~NestingLevel() { --nesting; }
    NestingLevel(const NestingLevel &) = delete;
    NestingLevel &operator=(const NestingLevel &) = delete;
};

} // namespace

void FromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type)
{
    NestingLevel level;
    zval *v = target.setNull();
    CORBA::TCKind kind = type->kind();
    if (isScalar(kind)) {
        ScalarFromCorba(in, v, kind);
        return;
    }
    switch (kind) {
    case CORBA::tk_null:
    case CORBA::tk_void:
        return;
    case CORBA::tk_objref:
        ObjectFromCorba(in, target, type);
        return;
    case CORBA::tk_struct:
    case CORBA::tk_except:
        StructFromCorba(in, target, type);
        return;
    case CORBA::tk_enum:
        EnumFromCorba(in, target, type);
        return;
    case CORBA::tk_string: {
        std::string text;
        if (in.to_string(text, type->length()))
            target.setString(text.c_str());
        return;
    }
    case CORBA::tk_sequence:
        SequenceFromCorba(in, target, type);
        return;
    case CORBA::tk_alias: {
        CORBA::TypeCode_var aliased = type->content_type();
        FromCorba(in, target, aliased.in());
        return;
    }
    case CORBA::tk_any:
    case CORBA::tk_TypeCode:
    case CORBA::tk_Principal:
    case CORBA::tk_union:
    case CORBA::tk_array:
    case CORBA::tk_longlong:
    case CORBA::tk_ulonglong:
    case CORBA::tk_longdouble:
    case CORBA::tk_wchar:
    case CORBA::tk_wstring:
    case CORBA::tk_fixed:
    case CORBA::tk_value:
    case CORBA::tk_value_box:
    case CORBA::tk_native:
    case CORBA::tk_abstract_interface:
    case CORBA::tk_local_interface:
        if (extendedTypesEnabled() && ExtendedFromCorba(in, target, type))
            return;
        reportUnsupported(kind);
        // Read past it all the same: the values after it in a struct or
        // sequence must not be read from its bytes.
        in.skip(type);
        return;
    default:
        return;
    }
}

void FromCorba(const CORBA::Any &any, ZppValue &target, CORBA::TypeCode_ptr type)
{
    CORBA::TypeCode_var own;
    if (CORBA::is_nil(type)) {
        own = any.type();
        type = own.in();
    }
    AnyReader in(any);
    StructConversionScope structs;
    SharedValueScope values;
    FromCorba(in, target, type);
    values.finish(target.get());
}

void FromCorba(CORBA::NamedValue_ptr nv, ZppValue &target)
{
    FromCorba(*nv->value(), target, CORBA::TypeCode::_nil());
}
