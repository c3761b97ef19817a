// Every use of omniORB's private Any hooks (PR_streamToRead, PR_streamToWrite,
// NP_unmarshalDataOnly, PR_(un)marshalExceptionRepoId) is in this file.
#include "orb/anystream.h"
#include "orb/exceptions.h"
#include "orb/valuebox.h"

#include <omniORB4/anyStream.h>
#include <omniORB4/valueType.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>

namespace tessarin::orb {
namespace {

// A zero-copy read view of an Any's data that can tell how much is left.
class ReadView : public cdrAnyMemoryStream {
public:
    explicit ReadView(const cdrAnyMemoryStream &data) : cdrAnyMemoryStream(data, 1) {}
    CORBA::ULong left() const
    {
        return static_cast<CORBA::ULong>(static_cast<const char *>(pd_inb_end) -
                                         static_cast<const char *>(pd_inb_mkr));
    }
    // The length that the code set converter reads alongside the text,
    // which cdrStream::unmarshalString drops.
    CORBA::ULong unmarshalString(CORBA::ULong bound, char *&text)
    {
        return pd_ncs_c->unmarshalString(*this, pd_tcs_c, bound, text);
    }
    CORBA::ULong unmarshalWString(CORBA::ULong bound, CORBA::WChar *&text)
    {
        return pd_ncs_w->unmarshalWString(*this, pd_tcs_w, bound, text);
    }
};

ReadView &view(const std::unique_ptr<cdrAnyMemoryStream> &in)
{
    // The cast holds because AnyReader's constructor puts a ReadView into the pointer; any other
    // stream type there would make it undefined.
    return static_cast<ReadView &>(*in);
}

// omniORB sets up its char code sets in ORB_init; before that, marshalling
// any char or string (ours or a stub's, when an Any is streamed) would
// follow a null converter.
void requireInitialisedOrb()
{
    static std::atomic<bool> ready{false};
    if (ready.load(std::memory_order_relaxed))
        return;
    cdrMemoryStream probe;
    if (!probe.TCS_C())
        raise(Fault::OrbNotStarted, CORBA::COMPLETED_NO);
    ready.store(true, std::memory_order_relaxed);
}

// An Any given a type with replace(tc, 0) has no data, and omniORB refuses to
// stream it (BAD_PARAM_InvalidAny): it reads as empty.
const cdrAnyMemoryStream &dataOf(const CORBA::Any &any)
{
    try {
        return any.PR_streamToRead();
    } catch (const CORBA::BAD_PARAM &) {
        // Static because a reference to it is returned and the reader's view is built from it
        // afterwards.
        static const cdrAnyMemoryStream empty;
        return empty;
    }
}

[[noreturn]] void throwOrder()
{
    raise(Fault::OutOfOrder, CORBA::COMPLETED_NO);
}

} // namespace

// Follows a chain of aliases to the kind beneath: an alias of an alias of long gives tk_long. A
// nil TypeCode gives tk_null. content_type returns a new reference each time, and assigning it to
// the _var releases the one before.
CORBA::TCKind unaliasedKind(CORBA::TypeCode_ptr tc)
{
    if (CORBA::is_nil(tc))
        return CORBA::tk_null;
    CORBA::TCKind kind = tc->kind();
    if (kind != CORBA::tk_alias)
        return kind;
    CORBA::TypeCode_var content = tc->content_type();
    while (content->kind() == CORBA::tk_alias)
        content = content->content_type();
    return content->kind();
}

// ---- reading ----

AnyReader::AnyReader(const CORBA::Any &any) : kind_(unaliasedKind(any.NP_type()))
{
    // Checked before any data is touched, since reading a char or string needs the converters that
    // ORB_init sets up.
    requireInitialisedOrb();
    in_ = std::make_unique<ReadView>(dataOf(any));
    // Every value has at least one byte of data; an Any made with
    // replace(tc, 0), or one of type void, has none.
    hasData_ = view(in_).left() > 0;
}

AnyReader::~AnyReader() = default;

CORBA::ULong AnyReader::remaining() const
{
    return view(in_).left();
}

// At the outermost level the Any's own type decides; inside a container the
// caller follows the TypeCode.
bool AnyReader::enter(CORBA::TCKind kind)
{
    // A mismatch at the outermost level consumes nothing, so the caller may try another kind: on
    // an Any holding a long, get(Short &) returns false and get(Long &) then reads the value.
    // Inside an open container every kind passes, and a wrong choice would misread the bytes that
    // follow.
    return !open_.empty() || (hasData_ && kind_ == kind);
}

bool AnyReader::open(CORBA::TCKind kind)
{
    if (!enter(kind))
        return false;
    open_.push_back(kind);
    return true;
}

bool AnyReader::close(CORBA::TCKind kind)
{
    // Containers close from the inside out: with a struct and then a sequence open, closing the
    // struct returns false until the sequence is closed. Unread elements are not skipped, so the
    // caller must read or skip them all first.
    if (open_.empty() || open_.back() != kind)
        return false;
    open_.pop_back();
    return true;
}

// The scalar readers share one pattern: enter checks the kind, then the stream takes care of
// alignment and byte order. When they return false, the output is left as it was.
bool AnyReader::get(CORBA::Short &v)
{
    if (!enter(CORBA::tk_short))
        return false;
    v = in_->unmarshalShort();
    return true;
}

bool AnyReader::get(CORBA::Long &v)
{
    if (!enter(CORBA::tk_long))
        return false;
    v = in_->unmarshalLong();
    return true;
}

bool AnyReader::get(CORBA::UShort &v)
{
    if (!enter(CORBA::tk_ushort))
        return false;
    v = in_->unmarshalUShort();
    return true;
}

bool AnyReader::get(CORBA::ULong &v)
{
    if (!enter(CORBA::tk_ulong))
        return false;
    v = in_->unmarshalULong();
    return true;
}

bool AnyReader::get(CORBA::Float &v)
{
    if (!enter(CORBA::tk_float))
        return false;
    v = in_->unmarshalFloat();
    return true;
}

bool AnyReader::get(CORBA::Double &v)
{
    if (!enter(CORBA::tk_double))
        return false;
    v = in_->unmarshalDouble();
    return true;
}

bool AnyReader::get(CORBA::LongLong &v)
{
    if (!enter(CORBA::tk_longlong))
        return false;
    v = in_->unmarshalLongLong();
    return true;
}

bool AnyReader::get(CORBA::ULongLong &v)
{
    if (!enter(CORBA::tk_ulonglong))
        return false;
    v = in_->unmarshalULongLong();
    return true;
}

bool AnyReader::get(CORBA::LongDouble &v)
{
    if (!enter(CORBA::tk_longdouble))
        return false;
    v = in_->unmarshalLongDouble();
    return true;
}

bool AnyReader::to_boolean(CORBA::Boolean &v)
{
    if (!enter(CORBA::tk_boolean))
        return false;
    // Read as an octet so that every nonzero byte counts as true.
    v = in_->unmarshalOctet() != 0;
    return true;
}

bool AnyReader::to_char(CORBA::Char &v)
{
    if (!enter(CORBA::tk_char))
        return false;
    v = in_->unmarshalChar();
    return true;
}

bool AnyReader::to_octet(CORBA::Octet &v)
{
    if (!enter(CORBA::tk_octet))
        return false;
    v = in_->unmarshalOctet();
    return true;
}

bool AnyReader::to_string(std::string &out, CORBA::ULong bound)
{
    if (!enter(CORBA::tk_string))
        return false;
    // omniORB checks the length against the data left and the bound before
    // it allocates, and throws MARSHAL.
    char *raw = nullptr;
    const CORBA::ULong length = view(in_).unmarshalString(bound, raw);
    CORBA::String_var text = raw;
    // A NUL inside would cut the text short unseen.
    if (std::strlen(text.in()) != length)
        raise(Fault::StringWithoutNul, CORBA::COMPLETED_NO);
    out.assign(text.in(), length);
    return true;
}

bool AnyReader::enum_get(CORBA::ULong &ordinal)
{
    if (!enter(CORBA::tk_enum))
        return false;
    // An enum travels as an unsigned long. The ordinal is returned as it was read, without
    // comparing it with the number of members in the TypeCode.
    ordinal = in_->unmarshalULong();
    return true;
}

bool AnyReader::to_wchar(CORBA::WChar &v)
{
    if (!enter(CORBA::tk_wchar))
        return false;
    v = in_->unmarshalWChar();
    return true;
}

bool AnyReader::to_wstring(std::wstring &out, CORBA::ULong bound)
{
    if (!enter(CORBA::tk_wstring))
        return false;
    CORBA::WChar *raw = nullptr;
    const CORBA::ULong length = view(in_).unmarshalWString(bound, raw);
    CORBA::WString_var text = raw;
    // A NUL inside would cut the text short unseen, as for strings.
    if (std::wcslen(text.in()) != length)
        raise(Fault::StringWithoutNul, CORBA::COMPLETED_NO);
    out.assign(text.in(), length);
    return true;
}

bool AnyReader::get_fixed(std::string &out, CORBA::UShort digits, CORBA::UShort scale)
{
    if (!enter(CORBA::tk_fixed))
        return false;
    CORBA::Fixed value;
    // The limits come first because the encoding carries neither digits nor scale, and they decide
    // how many bytes to read: fixed<5,2> has five digits and a sign, one half-byte each, so three
    // bytes.
    value.PR_setLimits(digits, scale);
    value <<= *in_;
    CORBA::String_var text = value.to_string();
    out.assign(text.in());
    return true;
}

bool AnyReader::array_get_begin()
{
    return open(CORBA::tk_array);
}

bool AnyReader::array_get_end()
{
    return close(CORBA::tk_array);
}

bool AnyReader::union_get_begin()
{
    return open(CORBA::tk_union);
}

bool AnyReader::union_get_end()
{
    return close(CORBA::tk_union);
}

bool AnyReader::get_any(CORBA::Any &out)
{
    if (!enter(CORBA::tk_any))
        return false;
    out <<= *in_;
    return true;
}

bool AnyReader::get_value(CORBA::TypeCode_ptr box, CORBA::ValueBase_var &value,
                          CORBA::ValueBase_var &identity)
{
    value = nullptr;
    identity = nullptr;
    if (!enter(box->kind()))
        return false;
    const char *id = box->id();
    CORBA::ValueBase *read = omniValueType::unmarshal(id, omniValueType::hash_id(id), box, *in_);
    if (!read)
        return true;
    read->_add_ref();
    identity = read;
    if (!dynamic_cast<AnyBox *>(read)) {
        // Read before its factory was there: omniORB kept the data aside
        // and remakes the value now that there is one.
        learnValueBox(box);
        read = omniValueType::handleIncompatibleValue(id, omniValueType::hash_id(id), read,
                                                      CORBA::COMPLETED_NO);
        if (!dynamic_cast<AnyBox *>(read)) {
            CORBA::remove_ref(read);
            raise(Fault::NotAValueBox, CORBA::COMPLETED_NO);
        }
    }
    value = read;
    return true;
}

bool AnyReader::get_value_box(CORBA::TypeCode_ptr box, CORBA::Any &content, bool &present)
{
    CORBA::ValueBase_var value, identity;
    if (!get_value(box, value, identity))
        return false;
    present = value.in() != nullptr;
    if (present)
        content = dynamic_cast<AnyBox &>(*value.in()).value();
    return true;
}

bool AnyReader::seq_get_begin(CORBA::ULong &count)
{
    if (!open(CORBA::tk_sequence))
        return false;
    const CORBA::ULong n = in_->unmarshalULong();
    // Every element takes at least one byte, so a larger count is a lie.
    if (n > view(in_).left())
        raise(Fault::DataEnds, CORBA::COMPLETED_NO);
    count = n;
    return true;
}

bool AnyReader::seq_get_end()
{
    return close(CORBA::tk_sequence);
}

bool AnyReader::struct_get_begin()
{
    return open(CORBA::tk_struct);
}

bool AnyReader::struct_get_end()
{
    return close(CORBA::tk_struct);
}

bool AnyReader::except_get_begin()
{
    if (!open(CORBA::tk_except))
        return false;
    return true;
}

bool AnyReader::except_get_end()
{
    return close(CORBA::tk_except);
}

bool AnyReader::to_object(CORBA::Object_out obj)
{
    if (!enter(CORBA::tk_objref))
        return false;
    obj = CORBA::Object_Helper::unmarshalObjRef(*in_);
    return true;
}

bool AnyReader::get_octets(char *buf, CORBA::ULong n)
{
    if (open_.empty() || open_.back() != CORBA::tk_sequence)
        return false;
    if (n > view(in_).left())
        raise(Fault::DataEnds, CORBA::COMPLETED_NO);
    in_->get_octet_array(reinterpret_cast<CORBA::Octet *>(buf), static_cast<int>(n));
    return true;
}

bool AnyReader::get_longs(CORBA::Long *buf, CORBA::ULong n)
{
    if (open_.empty() || open_.back() != CORBA::tk_sequence)
        return false;
    // Alignment padding comes first, so compare with what is left after it.
    if (n > view(in_).left() / 4 || (n != 0 && !in_->checkInputOverrun(4, n, omni::ALIGN_4)))
        raise(Fault::DataEnds, CORBA::COMPLETED_NO);
    in_->unmarshalArrayLong(buf, static_cast<int>(n));
    return true;
}

bool AnyReader::skip(CORBA::TypeCode_ptr tc)
{
    if (CORBA::is_nil(tc) || !enter(unaliasedKind(tc)))
        return false;
    // Unmarshalling into a scratch Any walks exactly one value of that type.
    CORBA::Any scratch;
    scratch.replace(tc, nullptr);
    // Reads the data alone, without a TypeCode in front, and leaves the stream just behind the
    // value.
    scratch.NP_unmarshalDataOnly(*in_);
    return true;
}

// ---- writing ----

AnyWriter::AnyWriter(CORBA::Any &any, CORBA::TypeCode_ptr tc) : kind_(unaliasedKind(tc))
{
    if (CORBA::is_nil(tc))
        raise(Fault::WrongKind, CORBA::COMPLETED_NO);
    requireInitialisedOrb();
    // The TypeCode may be the Any's own: hold it while the Any lets go of it.
    CORBA::TypeCode_var keep = CORBA::TypeCode::_duplicate(tc);
    any.replace(tc, nullptr);
    out_ = &any.PR_streamToWrite();
}

AnyWriter::~AnyWriter() = default;

// One value at the outermost level, of the Any's kind: a wrong conversion is
// refused here rather than sent as data the TypeCode does not describe.
void AnyWriter::enter(CORBA::TCKind kind)
{
    if (!open_.empty())
        return;
    if (wroteTop_)
        throwOrder();
    if (kind != kind_)
        raise(Fault::WrongKind, CORBA::COMPLETED_NO);
    wroteTop_ = true;
}

void AnyWriter::open(CORBA::TCKind kind)
{
    enter(kind);
    open_.push_back(kind);
}

void AnyWriter::close(CORBA::TCKind kind)
{
    // The innermost container must be of this kind. The writer does not check that all its
    // elements were written.
    if (open_.empty() || open_.back() != kind)
        throwOrder();
    open_.pop_back();
}

// In the scalar writers enter comes before the marshalling, so a refused value leaves no bytes in
// the Any.
void AnyWriter::put(CORBA::Short v)
{
    enter(CORBA::tk_short);
    out_->marshalShort(v);
}

void AnyWriter::put(CORBA::Long v)
{
    enter(CORBA::tk_long);
    out_->marshalLong(v);
}

void AnyWriter::put(CORBA::UShort v)
{
    enter(CORBA::tk_ushort);
    out_->marshalUShort(v);
}

void AnyWriter::put(CORBA::ULong v)
{
    enter(CORBA::tk_ulong);
    out_->marshalULong(v);
}

void AnyWriter::put(CORBA::Float v)
{
    enter(CORBA::tk_float);
    out_->marshalFloat(v);
}

void AnyWriter::put(CORBA::Double v)
{
    enter(CORBA::tk_double);
    out_->marshalDouble(v);
}

void AnyWriter::put(CORBA::LongLong v)
{
    enter(CORBA::tk_longlong);
    out_->marshalLongLong(v);
}

void AnyWriter::put(CORBA::ULongLong v)
{
    enter(CORBA::tk_ulonglong);
    out_->marshalULongLong(v);
}

void AnyWriter::put(CORBA::LongDouble v)
{
    enter(CORBA::tk_longdouble);
    out_->marshalLongDouble(v);
}

void AnyWriter::from_boolean(CORBA::Boolean v)
{
    enter(CORBA::tk_boolean);
    out_->marshalBoolean(v);
}

void AnyWriter::from_char(CORBA::Char v)
{
    enter(CORBA::tk_char);
    out_->marshalChar(v);
}

void AnyWriter::from_octet(CORBA::Octet v)
{
    enter(CORBA::tk_octet);
    out_->marshalOctet(v);
}

void AnyWriter::from_string(const char *text, CORBA::ULong bound)
{
    if (!text)
        raise(Fault::NullString, CORBA::COMPLETED_NO);
    if (bound != 0 && std::strlen(text) > bound)
        raise(Fault::StringTooLong, CORBA::COMPLETED_NO);
    enter(CORBA::tk_string);
    out_->marshalString(text, static_cast<int>(bound));
}

void AnyWriter::enum_put(CORBA::ULong ordinal)
{
    enter(CORBA::tk_enum);
    out_->marshalULong(ordinal);
}

void AnyWriter::from_wchar(CORBA::WChar v)
{
    enter(CORBA::tk_wchar);
    out_->marshalWChar(v);
}

void AnyWriter::from_wstring(const std::wstring &text, CORBA::ULong bound)
{
    // omniORB's native wide code set is UTF-16, one unit a WChar: a
    // character past U+FFFF goes as its surrogate pair, which a UTF-16
    // transmission code set carries as it is and another refuses. The bound
    // counts units, as the receiver's check does.
    std::wstring units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        const auto code = static_cast<unsigned long>(c);
        if (code > 0xFFFF && code <= 0x10FFFF) {
            units.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(c);
        }
    }
    if (bound != 0 && units.size() > bound)
        raise(Fault::StringTooLong, CORBA::COMPLETED_NO);
    enter(CORBA::tk_wstring);
    out_->marshalWString(units.c_str(), static_cast<int>(bound));
}

void AnyWriter::put_fixed(const char *text, CORBA::UShort digits, CORBA::UShort scale)
{
    // Parsed and checked before anything is written.
    CORBA::Fixed value(text);
    if (value.fixed_scale() > scale || value.fixed_digits() - value.fixed_scale() > digits - scale)
        raise(Fault::FixedOutOfRange, CORBA::COMPLETED_NO);
    value.PR_setLimits(digits, scale);
    enter(CORBA::tk_fixed);
    value >>= *out_;
}

void AnyWriter::array_put_begin()
{
    open(CORBA::tk_array);
}

void AnyWriter::array_put_end()
{
    close(CORBA::tk_array);
}

void AnyWriter::union_put_begin()
{
    open(CORBA::tk_union);
}

void AnyWriter::union_put_end()
{
    close(CORBA::tk_union);
}

void AnyWriter::put_any(const CORBA::Any &value)
{
    enter(CORBA::tk_any);
    // Writes the inner Any's TypeCode as well as its data, so a reader needs no outside knowledge
    // of its type.
    value >>= *out_;
}

void AnyWriter::put_value_box(CORBA::TypeCode_ptr box, const CORBA::Any *content)
{
    enter(box->kind());
    const char *id = box->id();
    // A null content pointer is written as a null value, which get_value_box reports as not
    // present.
    if (!content) {
        omniValueType::marshal(nullptr, id, *out_);
        return;
    }
    learnValueBox(box);
    CORBA::TypeCode_var boxed = valueContentType(box);
    // The _var owns the new box and releases it even when marshalling throws.
    CORBA::ValueBase_var value = new AnyBox(id, boxed.in(), box->kind() == CORBA::tk_value_box);
    dynamic_cast<AnyBox &>(*value.in()).value() = *content;
    omniValueType::marshal(value.in(), id, *out_);
}

void AnyWriter::seq_put_begin(CORBA::ULong count)
{
    open(CORBA::tk_sequence);
    // The count precedes the elements and is not checked against them, so the caller must write
    // exactly that many.
    out_->marshalULong(count);
}

void AnyWriter::seq_put_end()
{
    close(CORBA::tk_sequence);
}

void AnyWriter::struct_put_begin()
{
    open(CORBA::tk_struct);
}

void AnyWriter::struct_put_end()
{
    close(CORBA::tk_struct);
}

void AnyWriter::except_put_begin([[maybe_unused]] const char *id)
{
    open(CORBA::tk_except);
}

void AnyWriter::except_put_end()
{
    close(CORBA::tk_except);
}

void AnyWriter::from_object(CORBA::Object_ptr obj, const char *)
{
    enter(CORBA::tk_objref);
    CORBA::Object_Helper::marshalObjRef(obj, *out_);
}

void AnyWriter::put_octets(const char *buf, CORBA::ULong n)
{
    if (open_.empty() || open_.back() != CORBA::tk_sequence)
        throwOrder();
    if (n > static_cast<CORBA::ULong>(INT_MAX))
        raise(Fault::TooLarge, CORBA::COMPLETED_NO);
    out_->put_octet_array(reinterpret_cast<const CORBA::Octet *>(buf), static_cast<int>(n));
}

void AnyWriter::put_longs(const CORBA::Long *buf, CORBA::ULong n)
{
    if (open_.empty() || open_.back() != CORBA::tk_sequence)
        throwOrder();
    if (n > static_cast<CORBA::ULong>(INT_MAX / 4))
        raise(Fault::TooLarge, CORBA::COMPLETED_NO);
    if (n == 0)
        return;
    if (out_->marshal_byte_swap()) {
        for (CORBA::ULong i = 0; i < n; ++i)
            out_->marshalLong(buf[i]);
        return;
    }
    out_->put_octet_array(reinterpret_cast<const CORBA::Octet *>(buf), static_cast<int>(n * 4),
                          omni::ALIGN_4);
}

void AnyWriter::reserve_longs(CORBA::ULong n)
{
    if (open_.empty() || open_.back() != CORBA::tk_sequence)
        throwOrder();
    if (n > static_cast<CORBA::ULong>(INT_MAX / 4))
        raise(Fault::TooLarge, CORBA::COMPLETED_NO);
    out_->maybeReserveOutputSpace(omni::ALIGN_4, static_cast<std::size_t>(n) * 4);
}

} // namespace tessarin::orb
