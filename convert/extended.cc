/*
 * Converts the IDL kinds beyond the simplest ones between CORBA streams and script values: 64-bit
 * integers, long double, wide text, fixed, arrays, unions, anys, value boxes and value types.
 * ExtendedFromCorba and ExtendedToCorba switch on the TypeCode's kind and return false for a kind
 * they do not handle; containers go back through FromCorba and ToCorba for their contents, so
 * conversion is recursive. Fixed values, and unsigned integers too large for a script integer,
 * reach scripts as decimal text. Script text is UTF-8, which decodeUtf8 checks strictly, while
 * encodeUtf8 replaces what it cannot express.
 */
#include "convert/extended.h"
#include "orb/exceptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/anyvalue.h"
#include "convert/fromcorba.h"
#include "convert/sharedvalues.h"
#include "convert/tocorba.h"
#include "convert/union.h"
#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "orb/anystream.h"
#include "orb/valuebox.h"
#include "state/globals.h"

using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;

namespace {

[[noreturn]] void outOfRange(const char *typeName)
{
    throw ZppError(std::string("Value out of range for ") + typeName, __FILE__, __LINE__);
}

// An optional sign and decimal digits, nothing else (PHP's own leading and
// trailing whitespace allowed).
bool isIntegerText(const char *s, std::size_t length)
{
    // Decides whether a string can be parsed exactly as an integer or has to go through a double.
    // " -12 " qualifies; "1.0", "1e3" and "0x10" do not.
    std::size_t i = 0, end = length;
    while (i < end && std::strchr(" \t\n\r\v\f", s[i]))
        ++i;
    while (end > i && std::strchr(" \t\n\r\v\f", s[end - 1]))
        --end;
    if (i < end && (s[i] == '-' || s[i] == '+'))
        ++i;
    // Nothing left after the blanks and the sign, as in "-", is not a number.
    if (i == end)
        return false;
    for (; i < end; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// A double that is a whole number within [low, high), else out of range.
double wholeWithin(BorrowedZval v, double low, double high, const char *typeName)
{
    convert_to_double(v);
    // The fraction is cut before the range check, so -0.5 becomes zero and passes for an unsigned
    // type, while -1 does not. NaN compares false with both bounds, so the isfinite test is what
    // stops it.
    double d = std::trunc(v->value.dval);
    if (!std::isfinite(d) || d < low || d >= high)
        outOfRange(typeName);
    return d;
}

// Integer text is parsed directly because a double has 53 bits of precision: "9007199254740993"
// would come back as 9007199254740992. Other text, such as "1.5e3", goes through a double and
// gives 1500.
CORBA::LongLong toLongLong(BorrowedZval v)
{
    if (v->type == IS_LONG)
        return v->value.lval;
    if (v->type == IS_STRING && isIntegerText(v->value.str.val, v->value.str.len)) {
        // strtoll reports overflow only through errno and does not reset it on success, so a value
        // left by an earlier call has to be cleared first.
        errno = 0;
        long long n = std::strtoll(v->value.str.val, nullptr, 10);
        if (errno == ERANGE)
            outOfRange("long long");
        return n;
    }
    // The upper bound is exclusive because 2^63 is exact as a double, while the largest long long,
    // 2^63 - 1, would round up to it.
    if (v->type == IS_DOUBLE || v->type == IS_STRING)
        return static_cast<CORBA::LongLong>(wholeWithin(v, -0x1p63, 0x1p63, "long long"));
    convert_to_long(v);
    return v->value.lval;
}

// Follows toLongLong, but refuses negative input instead of letting it wrap to a huge value.
// Integer text is the way for a script to pass values above its own integer range, up to
// 18446744073709551615.
CORBA::ULongLong toULongLong(BorrowedZval v)
{
    const char *name = "unsigned long long";
    if (v->type == IS_LONG) {
        if (v->value.lval < 0)
            outOfRange(name);
        return static_cast<CORBA::ULongLong>(v->value.lval);
    }
    if (v->type == IS_STRING && isIntegerText(v->value.str.val, v->value.str.len)) {
        // strtoull accepts "-1" as the largest value: the sign is refused here.
        if (std::strchr(v->value.str.val, '-')) {
            // "-0" is accepted as zero and "-5" is refused. Text too low for strtoll yields its
            // minimum, which is not zero and so is refused as well.
            if (std::strtoll(v->value.str.val, nullptr, 10) != 0)
                outOfRange(name);
            return 0;
        }
        errno = 0;
        unsigned long long n = std::strtoull(v->value.str.val, nullptr, 10);
        if (errno == ERANGE)
            outOfRange(name);
        return n;
    }
    if (v->type == IS_DOUBLE || v->type == IS_STRING)
        return static_cast<CORBA::ULongLong>(wholeWithin(v, 0, 0x1p64, name));
    convert_to_long(v);
    return static_cast<CORBA::ULongLong>(v->value.lval);
}

void storeLong(ZppValue &target, long n)
{
    target.setLong(n);
}

void storeDouble(ZppValue &target, double d)
{
    // Setting null first replaces the old contents, after which the number and its type tag are
    // written directly into the zval.
    zval *v = target.setNull();
    v->value.dval = d;
    v->type = IS_DOUBLE;
}

// A text's code points; a script null is the empty text.
std::wstring wideText(BorrowedZval v)
{
    if (v->type == IS_NULL)
        return std::wstring();
    convert_to_string(v);
    std::wstring text = decodeUtf8(v->value.str.val, static_cast<std::size_t>(v->value.str.len));
    // As for strings: a wide string ends at its first NUL.
    if (text.find(L'\0') != std::wstring::npos)
        tessarin::orb::raise(tessarin::orb::Fault::NulInString, CORBA::COMPLETED_NO);
    return text;
}

// A string stands for its first code point, so "é" gives U+00E9; empty text gives the NUL
// character. The whole string is decoded, so malformed UTF-8 after the first character is an error
// too. Other types are read as a code point number, 65 for "A".
CORBA::WChar toWChar(BorrowedZval v)
{
    if (v->type == IS_STRING) {
        std::wstring text =
            decodeUtf8(v->value.str.val, static_cast<std::size_t>(v->value.str.len));
        return text.empty() ? L'\0' : text[0];
    }
    long code = v->type == IS_LONG ? v->value.lval : (convert_to_long(v), v->value.lval);
    if (code < 0 || code > 0x10FFFF)
        outOfRange("wchar");
    return static_cast<CORBA::WChar>(code);
}

std::string fixedText(BorrowedZval v, CORBA::UShort scale)
{
    switch (v->type) {
    case IS_NULL:
        return "0";
    case IS_LONG:
        return std::to_string(v->value.lval);
    case IS_DOUBLE: {
        // Infinity and NaN would print as words rather than digits.
        if (!std::isfinite(v->value.dval))
            outOfRange("fixed");
        // The largest double has 309 digits before the point; with a sign, a point and the at most
        // 31 decimals of an IDL fixed, it still fits.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(scale), v->value.dval);
        return buffer;
    }
    default:
        convert_to_string(v);
        return std::string(v->value.str.val, static_cast<std::size_t>(v->value.str.len));
    }
}

void putFixed(BorrowedZval v, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    CORBA::UShort digits = type->fixed_digits();
    CORBA::Short scale = type->fixed_scale();
    std::string text = fixedText(v, static_cast<CORBA::UShort>(scale < 0 ? 0 : scale));
    try {
        out.put_fixed(text.c_str(), digits, static_cast<CORBA::UShort>(scale));
    } catch (const CORBA::DATA_CONVERSION &) {
        // Turns the ORB's conversion failure into a script error that names the type and the
        // offending text.
        throw ZppError("Value does not fit fixed<" + std::to_string(digits) + "," +
                           std::to_string(scale) + ">: " + text,
                       __FILE__, __LINE__);
    }
}

// IDL arrays: exactly `length` elements, no count in the data.
void ArrayFromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type)
{
    if (!in.array_get_begin())
        return;
    // The length comes from the TypeCode, since the data has no count to read.
    CORBA::ULong length = type->length();
    CORBA::TypeCode_var elementType = type->content_type();
    target.setEmptyArray();
    ZppValue array(target.get());
    HashTable *table = array.array()->table();
    for (CORBA::ULong i = 0; i < length; ++i) {
        ZppValue element = ZppValue::adopt(newValue());
        FromCorba(in, element, elementType.in());
        // The table takes over the element's reference, so it is detached from its wrapper; if the
        // insert fails, nobody else would free it. Elements get the keys 0 to length - 1, which is
        // the form ArrayToCorba expects back.
        zval *raw = element.detach();
        if (zend_hash_next_index_insert(table, &raw, sizeof(raw), nullptr) != SUCCESS)
            releaseValue(raw);
    }
    in.array_get_end();
}

void ArrayToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    zval *v = value.get();
    if (v->type != IS_ARRAY)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    ZppValue array(v);
    HashTable *table = array.array()->table();
    CORBA::ULong length = type->length();
    // Checked before anything is written. Together with the lookup of each index below, it means
    // the keys are exactly 0 to length - 1: keys 0, 1 and 3 pass this test for length 3 but fail
    // at index 2.
    if (static_cast<CORBA::ULong>(zend_hash_num_elements(table)) != length)
        throw ZppError("An array of " + std::to_string(length) + " elements is expected", __FILE__,
                       __LINE__);
    CORBA::TypeCode_var elementType = type->content_type();
    out.array_put_begin();
    for (CORBA::ULong i = 0; i < length; ++i) {
        void *data = nullptr;
        if (zend_hash_index_find(table, i, &data) != SUCCESS || !data)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        ZppValue element(*static_cast<zval **>(data));
        ToCorba(element, out, elementType.in());
    }
    out.array_put_end();
}

// A value type's state members, by name, from the struct AnyBox keeps them in.
void ValueStateFromCorba(const CORBA::Any &state, ZppValue &target)
{
    AnyReader in(state);
    if (!in.struct_get_begin())
        return;
    CORBA::TypeCode_var type = state.type();
    target.setEmptyArray();
    ZppValue array(target.get());
    HashTable *table = array.array()->table();
    for (CORBA::ULong i = 0; i < type->member_count(); ++i) {
        CORBA::TypeCode_var memberType = type->member_type(i);
        ZppValue member = ZppValue::adopt(newValue());
        FromCorba(in, member, memberType.in());
        const char *name = type->member_name(i);
        zval *raw = member.detach();
        // Zend's string keys count their terminating NUL in the length, hence the + 1 above;
        // without it, scripts could not find the member by name.
        if (zend_hash_add_or_update(table, name, static_cast<uint>(std::strlen(name) + 1), &raw,
                                    sizeof raw, nullptr, HASH_UPDATE) != SUCCESS)
            releaseValue(raw);
    }
    in.struct_get_end();
}

// An array of state members by name (a missing one is sent as null).
void ValueStateToCorba(ZppValue &value, CORBA::Any &state, CORBA::TypeCode_ptr type)
{
    if (value.type() != IS_ARRAY)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    ZppValue array(value.get());
    HashTable *table = array.array()->table();
    AnyWriter out(state, type);
    out.struct_put_begin();
    // Members are written in the TypeCode's order, whatever the order in the script's array. Keys
    // that name no member are ignored.
    for (CORBA::ULong i = 0; i < type->member_count(); ++i) {
        CORBA::TypeCode_var memberType = type->member_type(i);
        const char *name = type->member_name(i);
        void *data = nullptr;
        bool found = zend_hash_find(table, name, static_cast<uint>(std::strlen(name) + 1), &data) ==
                         SUCCESS &&
                     data;
        ZppValue member =
            found ? ZppValue(*static_cast<zval **>(data)) : ZppValue::adopt(newValue());
        ToCorba(member, out, memberType.in());
    }
    out.struct_put_end();
}

} // namespace

bool extendedTypesEnabled()
{
    return tessarinOptions().extendedTypes;
}

// True means that the kind is handled here, not that a value was stored: when a read fails, the
// target keeps what it held. False leaves both the stream and the target untouched.
bool ExtendedFromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type)
{
    switch (type->kind()) {
    case CORBA::tk_longlong: {
        CORBA::LongLong x;
        if (in.get(x))
            storeLong(target, static_cast<long>(x));
        return true;
    }
    case CORBA::tk_ulonglong: {
        // Beyond the script's integers: the exact decimal text.
        CORBA::ULongLong x;
        if (!in.get(x))
            return true;
        // On a platform with 64-bit long, 9223372036854775807 stays an integer and
        // 9223372036854775808 becomes text, which toULongLong parses back exactly.
        if (x <= static_cast<CORBA::ULongLong>(LONG_MAX))
            storeLong(target, static_cast<long>(x));
        else
            target.setString(std::to_string(x).c_str());
        return true;
    }
    case CORBA::tk_longdouble: {
        CORBA::LongDouble x;
        // Narrowed to the script's double, so any extra precision is lost.
        if (in.get(x))
            storeDouble(target, static_cast<double>(x));
        return true;
    }
    case CORBA::tk_wchar: {
        CORBA::WChar x;
        if (in.to_wchar(x))
            target.setString(encodeUtf8(std::wstring(1, x)).c_str());
        return true;
    }
    case CORBA::tk_wstring: {
        std::wstring text;
        if (in.to_wstring(text, type->length()))
            target.setString(encodeUtf8(text).c_str());
        return true;
    }
    case CORBA::tk_fixed: {
        std::string text;
        // Delivered as text because a double could not hold all digits of a large fixed exactly.
        if (in.get_fixed(text, type->fixed_digits(),
                         static_cast<CORBA::UShort>(type->fixed_scale())))
            target.setString(text.c_str());
        return true;
    }
    case CORBA::tk_array:
        ArrayFromCorba(in, target, type);
        return true;
    case CORBA::tk_union:
        UnionFromCorba(in, target, type);
        return true;
    case CORBA::tk_any:
        AnyFromCorba(in, target);
        return true;
    case CORBA::tk_value_box: {
        // The boxed value, or null for a null box.
        CORBA::Any content;
        bool present = false;
        // The nil type makes FromCorba use the TypeCode that the content carries.
        if (in.get_value_box(type, content, present) && present)
            FromCorba(content, target, CORBA::TypeCode::_nil());
        return true;
    }
    case CORBA::tk_value: {
        // Its state members as an array by name, or null; a value met
        // before in this graph is the array it became then.
        CORBA::ValueBase_var value, identity;
        // The tests run in this order because identity is meaningful only after a successful read,
        // and a null value has no state to convert.
        if (!in.get_value(type, value, identity) || !value.in() ||
            metBefore(identity.in(), target.get()))
            return true;
        // Both are announced before the state is converted, because a member may itself be a value
        // and lead back here. The array is remembered only after its members are filled in.
        reading(identity.in());
        reading(value.in());
        // The reference form of dynamic_cast throws std::bad_cast if the value is not an AnyBox,
        // rather than reading some other class as one.
        ValueStateFromCorba(dynamic_cast<tessarin::orb::AnyBox &>(*value.in()).value(), target);
        remember(identity.in(), target.get());
        return true;
    }
    default:
        return false;
    }
}

// Mirrors ExtendedFromCorba: false means that the kind is not handled here and nothing was
// written. Values that do not convert raise an exception.
bool ExtendedToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    zval *v = value.get();
    switch (type->kind()) {
    case CORBA::tk_longlong:
        out.put(static_cast<CORBA::LongLong>(toLongLong(v)));
        return true;
    case CORBA::tk_ulonglong:
        out.put(static_cast<CORBA::ULongLong>(toULongLong(v)));
        return true;
    case CORBA::tk_longdouble:
        convert_to_double(v);
        out.put(static_cast<CORBA::LongDouble>(v->value.dval));
        return true;
    case CORBA::tk_wchar:
        out.from_wchar(toWChar(v));
        return true;
    case CORBA::tk_wstring:
        out.from_wstring(wideText(v), type->length());
        return true;
    case CORBA::tk_fixed:
        putFixed(v, out, type);
        return true;
    case CORBA::tk_array:
        ArrayToCorba(value, out, type);
        return true;
    case CORBA::tk_union:
        UnionToCorba(value, out, type);
        return true;
    case CORBA::tk_any:
        AnyToCorba(value, out);
        return true;
    case CORBA::tk_value_box: {
        if (v->type == IS_NULL) {
            out.put_value_box(type, nullptr);
            return true;
        }
        CORBA::TypeCode_var boxed = type->content_type();
        CORBA::Any content;
        // The content is built in an Any of its own, so a failed conversion throws before any part
        // of the box is put on the stream.
        ToCorba(value, content, boxed.in());
        out.put_value_box(type, &content);
        return true;
    }
    case CORBA::tk_value: {
        if (v->type == IS_NULL) {
            out.put_value_box(type, nullptr);
            return true;
        }
        // The state travels as the content of a box whose type is derived from the value type;
        // ValueStateToCorba fills it like a struct.
        CORBA::TypeCode_var stateType = tessarin::orb::valueContentType(type);
        CORBA::Any state;
        ValueStateToCorba(value, state, stateType.in());
        out.put_value_box(type, &state);
        return true;
    }
    default:
        return false;
    }
}

// The caller owns the result. An id containing a NUL is treated as not found, since c_str() would
// end there and look up a different, shorter id.
CORBA::TypeCode_ptr typeForRepositoryId(const std::string &id)
{
    CORBA::Repository_ptr repository = TessarinGlobals::current()->repository();
    CORBA::Contained_var found = id.find('\0') == std::string::npos
                                     ? repository->lookup_id(id.c_str())
                                     : CORBA::Contained::_nil();
    // The repository also holds definitions that are no types, such as modules and constants;
    // these narrow to nil and get the same error as an unknown id.
    CORBA::IDLType_var typed = CORBA::IDLType::_narrow(found.in());
    if (CORBA::is_nil(typed))
        throw ZppError("Could not find type " + id, __FILE__, __LINE__);
    return typed->type();
}

std::wstring decodeUtf8(const char *bytes, std::size_t length)
{
    std::wstring out;
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < length;) {
        unsigned char c = s[i];
        // Stays -1 for a byte that cannot start a character: a continuation byte (0x80 to 0xBF) or
        // anything from 0xF8 up.
        int extra = -1;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0)
            extra = 3;
        // The lead byte and its continuation bytes must all lie within length. E2 82 at the end of
        // the text leaves 2 bytes where 3 are needed, and is refused before the loop could read
        // past the end.
        if (extra < 0 || length - i <= static_cast<std::size_t>(extra))
            throw ZppError("Invalid UTF-8 text", __FILE__, __LINE__);
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes.
        // Each of those adds six bits, so E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
        unsigned long code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                throw ZppError("Invalid UTF-8 text", __FILE__, __LINE__);
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are no text.
        static const unsigned long minimum[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused as overlong.
        if (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            throw ZppError("Invalid UTF-8 text", __FILE__, __LINE__);
        out.push_back(static_cast<wchar_t>(code));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Does not reject odd input as decodeUtf8 does: a code that is no character becomes U+FFFD, so one
// bad character from a peer does not lose the whole text.
std::string encodeUtf8(const std::wstring &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned long>(text[i]);
        // A UTF-16 peer's surrogate pair is one character; a lone half is none.
        auto next = i + 1 < text.size() ? static_cast<unsigned long>(text[i + 1]) : 0;
        if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // second half is then skipped, or it would be encoded again as a lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The lead byte announces the length and the rest carry six bits each: 0x20AC takes the
        // three-byte branch and becomes E2 82 AC.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // The UTF-8 form of U+FFFD, for codes above the Unicode range. A negative wchar_t also
            // ends up here, as the cast to unsigned long makes it huge.
            out.append("\xEF\xBF\xBD");
        }
    }
    return out;
}
