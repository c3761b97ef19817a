/*
 * Holds a CORBA union for scripts as a discriminator number, the index of the member it selects
 * and that member's value, and moves it to and from Any data. Binding to a TypeCode comes first,
 * through init or initFromType; the instance methods that use the type throw until then. A
 * discriminator set by script, constructor, wakeup or incoming data goes through setDiscriminator,
 * which finds the member, while writing a member's name goes the other way through selectMember.
 * Member values are converted by FromCorba and ToCorba, so a union may nest other types.
 */
#include "convert/union.h"

#include <cstring>

#include "convert/extended.h"
#include "convert/fromcorba.h"
#include "convert/tocorba.h"
#include "convert/typecodes.h"
#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zppproxy.h"
#include "framework/zval_array.h"
#include "orb/anystream.h"
#include "orb/exceptions.h"
#include "state/corba_guard.h"

using tessarin::convert::unaliased;
using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;
using Label = TessarinUnion::Label;

namespace {

// Null until registerTessarinUnionClass runs. The pointer stays valid because ZppClass::make keeps
// descriptors in a container that is not destroyed.
ZppClass *unionClass = nullptr;

// The new object has no type yet, so requireType throws until construct, wakeup or initFromType
// binds it.
ZppObject *makeTessarinUnion()
{
    return new TessarinUnion();
}

zend_function_entry unionMethods[] = {ZPP_SERIALIZE_METHODS};

// One discriminator of kind `kind` from the data.
bool readLabel(AnyReader &in, CORBA::TCKind kind, Label &out)
{
    // In these cases the comma expression assigns `out` only after a successful read, so a failed
    // read returns false and leaves the caller's label as it was.
    switch (kind) {
    case CORBA::tk_short: {
        CORBA::Short x;
        return in.get(x) && ((out = x), true);
    }
    case CORBA::tk_long: {
        CORBA::Long x;
        return in.get(x) && ((out = x), true);
    }
    case CORBA::tk_ushort: {
        CORBA::UShort x;
        return in.get(x) && ((out = x), true);
    }
    case CORBA::tk_ulong: {
        CORBA::ULong x;
        return in.get(x) && ((out = x), true);
    }
    case CORBA::tk_longlong: {
        CORBA::LongLong x;
        return in.get(x) && ((out = x), true);
    }
    case CORBA::tk_ulonglong: {
        CORBA::ULongLong x;
        // Values from 2^63 up turn negative in the signed Label: 2^64-1 is held as -1. Comparisons
        // between labels still work because both sides pass through the same cast, and writeLabel
        // casts back to the same bits.
        return in.get(x) && ((out = static_cast<Label>(x)), true);
    }
    case CORBA::tk_boolean: {
        CORBA::Boolean x;
        return in.to_boolean(x) && ((out = x ? 1 : 0), true);
    }
    case CORBA::tk_char: {
        CORBA::Char x;
        // Going through unsigned char keeps the code in 0 to 255 where char is signed: byte 0xE9
        // becomes 233, not -23. labelFromScript yields the same range, so the two compare equal.
        return in.to_char(x) && ((out = static_cast<unsigned char>(x)), true);
    }
    case CORBA::tk_wchar: {
        CORBA::WChar x;
        return in.to_wchar(x) && ((out = x), true);
    }
    case CORBA::tk_enum: {
        CORBA::ULong x;
        return in.enum_get(x) && ((out = x), true);
    }
    default:
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    }
}

void writeLabel(AnyWriter &out, CORBA::TCKind kind, Label label)
{
    // Mirrors the cases of readLabel. A kind added to one switch needs its counterpart in the
    // other, or a union could be read but not written back.
    switch (kind) {
    case CORBA::tk_short:
        out.put(static_cast<CORBA::Short>(label));
        return;
    case CORBA::tk_long:
        out.put(static_cast<CORBA::Long>(label));
        return;
    case CORBA::tk_ushort:
        out.put(static_cast<CORBA::UShort>(label));
        return;
    case CORBA::tk_ulong:
        out.put(static_cast<CORBA::ULong>(label));
        return;
    case CORBA::tk_longlong:
        out.put(static_cast<CORBA::LongLong>(label));
        return;
    case CORBA::tk_ulonglong:
        out.put(static_cast<CORBA::ULongLong>(label));
        return;
    case CORBA::tk_boolean:
        out.from_boolean(label != 0);
        return;
    case CORBA::tk_char:
        out.from_char(static_cast<CORBA::Char>(label));
        return;
    case CORBA::tk_wchar:
        out.from_wchar(static_cast<CORBA::WChar>(label));
        return;
    case CORBA::tk_enum:
        out.enum_put(static_cast<CORBA::ULong>(label));
        return;
    default:
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    }
}

// The label of member i; false for the default member's.
bool memberLabel(CORBA::TypeCode_ptr type, CORBA::ULong i, CORBA::TCKind kind, Label &out)
{
    // Returns before reading, since the default member has no label of the discriminator's kind to
    // decode. `out` is left untouched, and selectMember relies on that when it starts its search
    // from 0.
    if (type->default_index() == static_cast<CORBA::Long>(i))
        return false;
    CORBA::Any_var label = type->member_label(i);
    AnyReader in(label.in());
    return readLabel(in, kind, out);
}

// The member that a discriminator selects: the one with that label, else
// the default member, else none (-1).
CORBA::Long memberFor(CORBA::TypeCode_ptr type, CORBA::TCKind kind, Label d)
{
    for (CORBA::ULong i = 0; i < type->member_count(); ++i) {
        Label label = 0;
        // The default member fails the first test and is skipped here, so an explicit label wins
        // wherever the default stands in the declaration.
        if (memberLabel(type, i, kind, label) && label == d)
            return static_cast<CORBA::Long>(i);
    }
    // default_index() is itself -1 for a union without a default, which gives the "none" result
    // directly.
    return type->default_index();
}

// A script value as a discriminator of `type` (aliases resolved).
Label labelFromScript(zval *v, CORBA::TypeCode_ptr type)
{
    // The conversions below change `v` in place, so callers pass a value of their own and not the
    // script's variable.
    switch (type->kind()) {
    case CORBA::tk_enum:
        // A string is matched against enumerator names and not parsed as a number. With
        // enumerators RED and GREEN, "GREEN" gives 1, while "1" throws.
        if (v->type == IS_STRING) {
            for (CORBA::ULong i = 0; i < type->member_count(); ++i) {
                if (std::strcmp(type->member_name(i), v->value.str.val) == 0)
                    return i;
            }
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        }
        convert_to_long(v);
        // An ordinal beyond the enumerators names no value to send.
        if (v->value.lval < 0 || static_cast<unsigned long>(v->value.lval) >= type->member_count())
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        return v->value.lval;
    case CORBA::tk_boolean:
        convert_to_boolean(v);
        return v->value.lval ? 1 : 0;
    case CORBA::tk_char:
        // The first byte counts and an empty string gives 0. Integers are cut to one byte below:
        // 321 & 0xff is 65, the code of 'A'.
        if (v->type == IS_STRING)
            return v->value.str.len > 0 ? static_cast<unsigned char>(v->value.str.val[0]) : 0;
        convert_to_long(v);
        return v->value.lval & 0xff;
    case CORBA::tk_wchar:
        if (v->type == IS_STRING) {
            // Decoding comes first because one character may take several UTF-8 bytes; the label
            // is the first decoded element, not the first byte.
            std::wstring text = decodeUtf8(v->value.str.val, v->value.str.len);
            return text.empty() ? 0 : text[0];
        }
        convert_to_long(v);
        return v->value.lval;
    default:
        if (v->type == IS_STRING) {
            // The number is parsed from a second value, so `v` itself remains a string here.
            ZppValue copy = ZppValue::adopt(ZppValue::copyValue(v));
            convert_to_long(copy.get());
            return copy.get()->value.lval;
        }
        convert_to_long(v);
        return v->value.lval;
    }
}

// Host hash keys count the terminating NUL.
zval *findProperty(HashTable *table, const char *name)
{
    void *data = nullptr;
    if (zend_hash_find(table, name, static_cast<uint>(std::strlen(name) + 1), &data) != SUCCESS ||
        !data)
        return nullptr;
    // The table stores zval pointers, so `data` points to a pointer. The result is borrowed from
    // the table and must not be used once its entry is deleted.
    return *static_cast<zval **>(data);
}

} // namespace

void registerTessarinUnionClass()
{
    unionClass =
        &ZppClass::make("TessarinUnion", makeTessarinUnion, ZPP_CLASS_PROPERTIES, unionMethods);
}

ZppClass *TessarinUnion::zppClass()
{
    if (!unionClass)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return unionClass;
}

TessarinUnion::~TessarinUnion() = default;

// Aliases are resolved first, so a typedef of a union binds as the union itself, under the union's
// own repository id. Calling it again discards the previous discriminator and value.
void TessarinUnion::initFromType(CORBA::TypeCode_ptr type)
{
    CORBA::TypeCode_var holder;
    CORBA::TypeCode_ptr resolved = unaliased(type, holder);
    if (resolved->kind() != CORBA::tk_union)
        throw ZppError("Not a union type", __FILE__, __LINE__);
    repositoryId_ = resolved->id();
    // `holder` and `resolvedHolder` release their references when this function returns; the
    // duplicates keep both TypeCodes alive as long as the object.
    type_ = CORBA::TypeCode::_duplicate(resolved);
    CORBA::TypeCode_var discriminator = resolved->discriminator_type();
    CORBA::TypeCode_var resolvedHolder;
    discriminatorType_ = CORBA::TypeCode::_duplicate(unaliased(discriminator.in(), resolvedHolder));
    // A union with no members stays in this state: none active and a null value.
    active_ = -1;
    value_ = ZppValue::adopt(newValue());
    if (resolved->member_count() == 0)
        return;
    ZppValue none = ZppValue::adopt(newValue());
    // selectMember uses type_ and discriminatorType_, so this has to follow their assignment. It
    // also sets the discriminator to one that fits the first member.
    selectMember(resolved->member_name(0), none);
}

void TessarinUnion::init(const std::string &repositoryId)
{
    // initFromType replaces this with the id of the resolved type, which differs if the given id
    // names an alias.
    repositoryId_ = repositoryId;
    TESSARIN_CORBA_GUARD([&] {
        CORBA::TypeCode_var type = typeForRepositoryId(repositoryId);
        initFromType(type.in());
    });
}

void TessarinUnion::requireType() const
{
    if (CORBA::is_nil(type_))
        throw ZppNullPointerException(__FILE__, __LINE__);
}

void TessarinUnion::setDiscriminator(Label label)
{
    requireType();
    // The lookup may throw, so it runs before any field changes and a failure leaves the object as
    // it was.
    CORBA::Long member = memberFor(type_.in(), discriminatorType_->kind(), label);
    discriminator_ = label;
    // The value survives if the new discriminator selects the same member index. If 5 and 6 both
    // fall to the default member, going from 5 to 6 keeps it; moving to another member resets it
    // to null, as the old value belongs to another type.
    if (member != active_)
        value_ = ZppValue::adopt(newValue());
    active_ = member;
}

void TessarinUnion::selectMember(const char *name, ZppValue &value)
{
    requireType();
    CORBA::TCKind kind = discriminatorType_->kind();
    // The first entry with the name wins. A member declared under `case 3: case 5:` appears once
    // per label, so writing it by name sets the discriminator to 3.
    for (CORBA::ULong i = 0; i < type_->member_count(); ++i) {
        if (std::strcmp(type_->member_name(i), name) != 0)
            continue;
        Label label = 0;
        if (!memberLabel(type_.in(), i, kind, label)) {
            // The default member: a discriminator that no label names. IDL
            // allows a default only where one is left, so the search ends.
            while (memberFor(type_.in(), kind, label) != static_cast<CORBA::Long>(i)) {
                // Candidates go upward from 0. With labels 0, 1 and 3 taken, 0 and 1 are passed
                // over and 2 is chosen. The limit ends the loop after 65536 candidates.
                if (++label > 0xffff)
                    throw ZppError("No discriminator selects the default member", __FILE__,
                                   __LINE__);
            }
        }
        discriminator_ = label;
        active_ = static_cast<CORBA::Long>(i);
        // An empty value is stored as null, and the member is selected all the same.
        value_ = ZppValue::adopt(value.empty() ? newValue() : ZppValue::copyValue(value.get()));
        return;
    }
    throw ZppError(std::string("The union has no member ") + name, __FILE__, __LINE__);
}

void TessarinUnion::discriminatorValue(ZppValue &out) const
{
    // Does not check the type, so callers run requireType first. An enum comes out as its name and
    // a wchar as UTF-8 text, but a char as its code, 65 for 'A'; labelFromScript accepts these
    // forms back.
    switch (discriminatorType_->kind()) {
    case CORBA::tk_enum:
        out.setString(discriminatorType_->member_name(static_cast<CORBA::ULong>(discriminator_)));
        return;
    case CORBA::tk_boolean:
        out.setBool(discriminator_ ? 1 : 0);
        return;
    case CORBA::tk_wchar:
        out.setString(encodeUtf8(std::wstring(1, static_cast<wchar_t>(discriminator_))).c_str());
        return;
    default:
        out.setLong(static_cast<long>(discriminator_));
    }
}

void TessarinUnion::construct(ZvalArray &args)
{
    if (args.count < 1 || args.count > 3)
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    ZppValue id = ZppValue::adopt(ZppValue::copyValue(args.at(0)));
    convert_to_string(id.get());
    init(std::string(id.get()->value.str.val, static_cast<std::size_t>(id.get()->value.str.len)));
    // The order matters: init selects the first member, the discriminator may then select another
    // and clear the value, so the value argument is stored last.
    if (args.count >= 2) {
        ZppValue d = ZppValue::adopt(ZppValue::copyValue(args.at(1)));
        setDiscriminator(labelFromScript(d.get(), discriminatorType_.in()));
    }
    if (args.count == 3)
        value_ = ZppValue::adopt(ZppValue::copyValue(args.at(2)));
}

void TessarinUnion::getProperty(const char *name, ZppValue &value)
{
    requireType();
    value = ZppValue::adopt(newValue());
    if (std::strcmp(name, "_d") == 0) {
        discriminatorValue(value);
        return;
    }
    // A name other than the active member's, even an unknown one, reads as null and raises no
    // error.
    bool activeName = active_ >= 0 && std::strcmp(type_->member_name(active_), name) == 0;
    if ((std::strcmp(name, "_v") == 0 || activeName) && !value_.empty())
        value = ZppValue::adopt(ZppValue::copyValue(value_.get()));
}

void TessarinUnion::setProperty(const char *name, ZppValue &value)
{
    requireType();
    if (std::strcmp(name, "_d") == 0) {
        ZppValue d = ZppValue::adopt(value.empty() ? newValue() : ZppValue::copyValue(value.get()));
        setDiscriminator(labelFromScript(d.get(), discriminatorType_.in()));
        return;
    }
    if (std::strcmp(name, "_v") == 0) {
        // Leaves the discriminator alone and does not check the value against the member's type;
        // the conversion happens in toAny.
        value_ = ZppValue::adopt(value.empty() ? newValue() : ZppValue::copyValue(value.get()));
        return;
    }
    // Also recomputes the discriminator. If `_d` is 7 and selects the default member, writing that
    // member by name moves `_d` to the lowest free label, while writing `_v` keeps 7.
    selectMember(name, value);
}

void TessarinUnion::sleep(ZppValue &self, ZppValue &names)
{
    requireType();
    self.addProperty("RepositoryId", repositoryId_.c_str());
    names.append("RepositoryId");
    ZppValue d = ZppValue::adopt(newValue());
    discriminatorValue(d);
    self.addProperty("Discriminator", d);
    names.append("Discriminator");
    // For readers: the discriminator alone selects the member.
    ZppValue member = ZppValue::adopt(newValue());
    if (active_ >= 0)
        member.setString(type_->member_name(active_));
    self.addProperty("Member", member);
    names.append("Member");
    self.addProperty("Value", value_);
    names.append("Value");
}

void TessarinUnion::wakeup(ZppValue &self)
{
    HashTable *properties = self.properties()->table();
    zval *id = findProperty(properties, "RepositoryId");
    // Nothing can be restored without the id, as it leads to the TypeCode; a missing discriminator
    // or value just leaves what init set.
    if (!id || id->type != IS_STRING)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    init(std::string(id->value.str.val, static_cast<std::size_t>(id->value.str.len)));
    if (zval *d = findProperty(properties, "Discriminator")) {
        ZppValue copy = ZppValue::adopt(ZppValue::copyValue(d));
        setDiscriminator(labelFromScript(copy.get(), discriminatorType_.in()));
    }
    // Must follow setDiscriminator, which would reset the value to null on a change of member.
    if (zval *v = findProperty(properties, "Value"))
        value_ = ZppValue::adopt(ZppValue::copyValue(v));
    // The pointers found above refer to values the table owns, so the entries are removed only
    // after their last use.
    for (const char *name : {"RepositoryId", "Discriminator", "Value"})
        zend_hash_del_key_or_index(properties, name, static_cast<uint>(std::strlen(name) + 1), 0,
                                   HASH_DEL_KEY);
}

void TessarinUnion::fromAny(AnyReader &in, CORBA::TypeCode_ptr type)
{
    requireType();
    if (!in.union_get_begin())
        return;
    Label label = 0;
    readLabel(in, discriminatorType_->kind(), label);
    // An ordinal beyond the enumerators is broken data, as for any enum.
    if (discriminatorType_->kind() == CORBA::tk_enum &&
        static_cast<CORBA::ULongLong>(label) >= discriminatorType_->member_count())
        tessarin::orb::raise(tessarin::orb::Fault::EnumOutOfRange, CORBA::COMPLETED_NO);
    // Runs after the range check because discriminatorValue uses an enum's ordinal as an index for
    // member_name. It also sets active_, which decides below whether a member value follows in the
    // data.
    setDiscriminator(label);
    if (active_ >= 0) {
        CORBA::TypeCode_var memberType = type->member_type(static_cast<CORBA::ULong>(active_));
        // setDiscriminator keeps the old value when the member is unchanged, so FromCorba is given
        // a fresh one to fill.
        value_ = ZppValue::adopt(newValue());
        FromCorba(in, value_, memberType.in());
    }
    in.union_get_end();
}

void TessarinUnion::toAny(AnyWriter &out, CORBA::TypeCode_ptr type)
{
    requireType();
    // Repository ids are compared, not TypeCode objects, so a separate TypeCode for the same union
    // is accepted.
    if (repositoryId_ != type->id())
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    // The index is looked up in the caller's TypeCode because it is used with that TypeCode below.
    // With no member selected, only the discriminator is written.
    CORBA::Long member = memberFor(type, discriminatorType_->kind(), discriminator_);
    out.union_put_begin();
    writeLabel(out, discriminatorType_->kind(), discriminator_);
    if (member >= 0) {
        CORBA::TypeCode_var memberType = type->member_type(static_cast<CORBA::ULong>(member));
        ZppValue held = value_.empty() ? ZppValue::adopt(newValue()) : ZppValue(value_.get());
        ToCorba(held, out, memberType.in());
    }
    out.union_put_end();
}

void UnionFromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type)
{
    // The store owns the object from its construction on.
    auto *object = new TessarinUnion();
    target.setObject(object);
    // Binding must precede fromAny, which requires the type. If either call throws, `target`
    // already holds the object.
    object->initFromType(type);
    object->fromAny(in, type);
}

void UnionToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    ZppClassStatic<TessarinUnion>::get(value)->toAny(out, type);
}
