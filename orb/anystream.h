// A cursor over the CDR data of a CORBA::Any, so that a value is read or
// written piece by piece in its type's order (scalars, sequence counts then
// elements, struct and exception members) without DynAny, which is far too
// slow for large sequences.
//
// Reading: at the outermost level every operation first checks that the
// Any's own TypeCode (aliases resolved) is of the kind asked for, and answers
// false when it is not or when the Any holds no data. Inside an opened
// sequence, struct or exception the caller follows the TypeCode and nothing
// is checked per element. Data that ends early, a count larger than the bytes
// that remain, or a string longer than its bound throws CORBA::MARSHAL.
//
// Writing: the constructor gives the Any the TypeCode and empty data; every
// put appends to it. The caller writes exactly what the TypeCode describes;
// the writer refuses an outermost value of another kind (BAD_PARAM), a
// second outermost value, an unmatched end, and bulk octets or longs outside
// a sequence (BAD_INV_ORDER).
//
// Both need an initialised ORB (omniORB's char code sets); without one the
// constructors throw CORBA::BAD_INV_ORDER.
#pragma once

#include "orb/corba.h"

#include <memory>
#include <string>
#include <vector>

class cdrAnyMemoryStream;

namespace tessarin::orb {

class AnyReader {
public:
    // The Any must outlive the reader and stay unchanged while it reads.
    explicit AnyReader(const CORBA::Any &any);
    ~AnyReader();
    AnyReader(const AnyReader &) = delete;
    AnyReader &operator=(const AnyReader &) = delete;

    bool get(CORBA::Short &v);
    bool get(CORBA::Long &v);
    bool get(CORBA::UShort &v);
    bool get(CORBA::ULong &v);
    bool get(CORBA::Float &v);
    bool get(CORBA::Double &v);
    bool get(CORBA::LongLong &v);
    bool get(CORBA::ULongLong &v);
    bool get(CORBA::LongDouble &v);
    bool to_boolean(CORBA::Boolean &v);
    bool to_char(CORBA::Char &v);
    bool to_octet(CORBA::Octet &v);
    // bound 0 means unbounded; a NUL inside the text throws CORBA::MARSHAL.
    bool to_string(std::string &out, CORBA::ULong bound);
    bool enum_get(CORBA::ULong &ordinal);
    bool to_wchar(CORBA::WChar &v);
    // The characters of a wide string; bound 0 means unbounded.
    bool to_wstring(std::wstring &out, CORBA::ULong bound);
    // A fixed<digits, scale> value as a decimal text with `scale` fraction
    // digits.
    bool get_fixed(std::string &out, CORBA::UShort digits, CORBA::UShort scale);
    // Arrays hold their elements without a count; unions their
    // discriminator, then the selected member, if any.
    bool array_get_begin();
    bool array_get_end();
    bool union_get_begin();
    bool union_get_end();
    // A nested any: its TypeCode and value, into `out`.
    bool get_any(CORBA::Any &out);
    // A value box or value type `box`: `present` false for a null value,
    // else into `content` its boxed value, or its state members as a
    // struct (valueContentType).
    bool get_value_box(CORBA::TypeCode_ptr box, CORBA::Any &content, bool &present);
    // The same as the value itself (an AnyBox; null for a null value), and
    // the value as the data holds it, which is the same each time the data
    // names one value (a value read before its factory was there is remade
    // into a new AnyBox every time).
    bool get_value(CORBA::TypeCode_ptr box, CORBA::ValueBase_var &value,
                   CORBA::ValueBase_var &identity);
    // count is checked against the data that remains before it is returned,
    // so a caller may allocate for it.
    bool seq_get_begin(CORBA::ULong &count);
    bool seq_get_end();
    bool struct_get_begin();
    bool struct_get_end();
    // The data of an exception holds its members only; the id is in the TypeCode.
    bool except_get_begin();
    bool except_get_end();
    // Nil for a nil reference in the data.
    bool to_object(CORBA::Object_out obj);
    // n raw octets, the elements of an opened sequence<octet>.
    bool get_octets(char *buf, CORBA::ULong n);
    // n longs at once, the elements of an opened sequence<long>.
    bool get_longs(CORBA::Long *buf, CORBA::ULong n);
    // Reads past one value of type tc, e.g. a value that is not converted,
    // so that the values after it are read from the right place.
    bool skip(CORBA::TypeCode_ptr tc);

    // Bytes of data not yet read.
    CORBA::ULong remaining() const;
    // Sequences, structs and exceptions opened and not yet closed.
    std::size_t depth() const { return open_.size(); }

private:
    bool enter(CORBA::TCKind kind);
    bool open(CORBA::TCKind kind);
    bool close(CORBA::TCKind kind);

    CORBA::TCKind kind_;
    bool hasData_;
    std::unique_ptr<cdrAnyMemoryStream> in_;
    std::vector<CORBA::TCKind> open_;
};

class AnyWriter {
public:
    // Replaces the Any's value with an empty one of type tc (duplicated).
    AnyWriter(CORBA::Any &any, CORBA::TypeCode_ptr tc);
    ~AnyWriter();
    AnyWriter(const AnyWriter &) = delete;
    AnyWriter &operator=(const AnyWriter &) = delete;

    void put(CORBA::Short v);
    void put(CORBA::Long v);
    void put(CORBA::UShort v);
    void put(CORBA::ULong v);
    void put(CORBA::Float v);
    void put(CORBA::Double v);
    void put(CORBA::LongLong v);
    void put(CORBA::ULongLong v);
    void put(CORBA::LongDouble v);
    void from_boolean(CORBA::Boolean v);
    void from_char(CORBA::Char v);
    void from_octet(CORBA::Octet v);
    // bound 0 means unbounded; a longer text or a null pointer throws
    // CORBA::BAD_PARAM and writes nothing.
    void from_string(const char *text, CORBA::ULong bound);
    void enum_put(CORBA::ULong ordinal);
    void from_wchar(CORBA::WChar v);
    // bound counts characters; a longer text throws CORBA::BAD_PARAM.
    void from_wstring(const std::wstring &text, CORBA::ULong bound);
    // `text` as a fixed<digits, scale>: CORBA::DATA_CONVERSION when it is
    // no decimal number, has more digits than the type or more fraction
    // digits than its scale (never rounded).
    void put_fixed(const char *text, CORBA::UShort digits, CORBA::UShort scale);
    void array_put_begin();
    void array_put_end();
    void union_put_begin();
    void union_put_end();
    // A nested any: the TypeCode and the value of `value`.
    void put_any(const CORBA::Any &value);
    // A value box or value type `box`: null when `content` is null, else
    // holding a copy of it (of valueContentType's type).
    void put_value_box(CORBA::TypeCode_ptr box, const CORBA::Any *content);
    void seq_put_begin(CORBA::ULong count);
    void seq_put_end();
    void struct_put_begin();
    void struct_put_end();
    // The id names the exception for the reader's benefit only: CDR data of
    // an exception value holds its members, the id travels in the TypeCode.
    void except_put_begin(const char *repoId);
    void except_put_end();
    // name is the interface name of the TypeCode; the reference carries its
    // own type id. A nil reference is written as such.
    void from_object(CORBA::Object_ptr obj, const char *name);
    void put_octets(const char *buf, CORBA::ULong n);
    void put_longs(const CORBA::Long *buf, CORBA::ULong n);
    // Room for n longs that put_longs calls then write a part at a time,
    // without the Any's data growing in steps.
    void reserve_longs(CORBA::ULong n);

    std::size_t depth() const { return open_.size(); }

private:
    void enter(CORBA::TCKind kind);
    void open(CORBA::TCKind kind);
    void close(CORBA::TCKind kind);

    CORBA::TCKind kind_;
    cdrAnyMemoryStream *out_;
    bool wroteTop_ = false;
    std::vector<CORBA::TCKind> open_;
};

// The kind of tc with aliases resolved (tk_null for a nil TypeCode).
CORBA::TCKind unaliasedKind(CORBA::TypeCode_ptr tc);

} // namespace tessarin::orb
