#include "convert/struct.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "convert/fromcorba.h"
#include "convert/strict.h"
#include "convert/tocorba.h"
#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zppproxy.h"
#include "framework/zval_array.h"
#include "orb/anystream.h"
#include "state/corba_guard.h"
#include "state/descriptions.h"
#include "state/globals.h"

using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;

namespace {

ZppClass *structClass = nullptr;

ZppObject *makeTessarinStruct()
{
    return new TessarinStruct();
}

zend_function_entry structMethods[] = {ZPP_SERIALIZE_METHODS};

// Host hash keys count the terminating NUL.
uint keyLength(const char *name)
{
    return static_cast<uint>(std::strlen(name) + 1);
}

// The value stored under `name`, or null when there is none.
zval *findEntry(HashTable *table, const char *name)
{
    void *data = nullptr;
    if (zend_hash_find(table, name, keyLength(name), &data) != SUCCESS || !data)
        return nullptr;
    return *static_cast<zval **>(data);
}

// Stores `value` under `name`, taking over its one reference; a replaced
// entry is released by the table.
void storeEntry(HashTable *table, const char *name, ZppValue value)
{
    zval *raw = value.detach();
    if (zend_hash_add_or_update(table, name, keyLength(name), &raw, sizeof raw, nullptr,
                                HASH_UPDATE) != SUCCESS)
        releaseValue(raw);
}

void deleteEntry(HashTable *table, const char *name)
{
    zend_hash_del_key_or_index(table, name, keyLength(name), 0, HASH_DEL_KEY);
}

// The text of a string value with its length, embedded NULs kept.
std::string bytesOf(zval *v)
{
    return std::string(v->value.str.val, static_cast<std::size_t>(v->value.str.len));
}

} // namespace

void registerTessarinStructClass()
{
    structClass =
        &ZppClass::registerWithAlias("TessarinStruct", TessarinStruct::zppAliasName(),
                                     makeTessarinStruct, ZPP_CLASS_PROPERTIES, structMethods);
}

ZppClass *TessarinStruct::zppClass()
{
    if (!structClass)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return structClass;
}

TessarinStruct::~TessarinStruct() = default;

namespace {

using Descriptions = TessarinGlobals::StructDescriptions;

// The descriptions of the conversion that runs on this thread, if any.
Descriptions *&conversionDescriptions()
{
    return TessarinGlobals::current()->conversionStructs();
}

// The definition the repository holds under `id`; the members only when
// asked for. Null when it names no struct or exception.
std::shared_ptr<const StructDescription> readStruct(const std::string &id, bool withMembers)
{
    CORBA::Repository_ptr repository = TessarinGlobals::current()->repository();
    // An id with a NUL byte would be looked up as its first part only, and
    // the type found would never match the id kept.
    CORBA::Contained_var found = id.find('\0') == std::string::npos
                                     ? repository->lookup_id(id.c_str())
                                     : CORBA::Contained::_nil();
    auto out = std::make_shared<StructDescription>();
    out->structDef = CORBA::StructDef::_narrow(found.in());
    if (CORBA::is_nil(out->structDef)) {
        out->exception = true;
        out->exceptionDef = CORBA::ExceptionDef::_narrow(found.in());
        if (CORBA::is_nil(out->exceptionDef))
            return nullptr;
    }
    if (withMembers) {
        CORBA::StructMemberSeq_var members =
            out->exception ? out->exceptionDef->members() : out->structDef->members();
        out->members = members.in();
        out->hasMembers = true;
    }
    return out;
}

std::shared_ptr<const StructDescription> describeStruct(const std::string &id, bool withMembers)
{
    Descriptions *seen = conversionDescriptions();
    if (seen) {
        auto it = seen->find(id);
        if (it != seen->end())
            return it->second;
        withMembers = true;
    }
    std::shared_ptr<const StructDescription> described =
        cachedStruct(id, [&] { return readStruct(id, descriptionCacheTtl() > 0 || withMembers); });
    if (seen && described)
        seen->emplace(id, described);
    return described;
}

} // namespace

StructConversionScope::StructConversionScope() : outermost_(conversionDescriptions() == nullptr)
{
    if (outermost_)
        conversionDescriptions() = new Descriptions();
}

StructConversionScope::~StructConversionScope()
{
    if (outermost_) {
        delete conversionDescriptions();
        conversionDescriptions() = nullptr;
    }
}

void TessarinStruct::init(std::string repositoryId, bool createMembers)
{
    repositoryId_ = std::move(repositoryId);
    withFailureContext(repositoryContext, [&] {
        description_ =
            TESSARIN_CORBA_GUARD([&] { return describeStruct(repositoryId_, createMembers); });
        // What is no struct is taken for an exception, one without a definition.
        exception_ = !description_ || description_->exception;
        if (!description_)
            throw ZppError("Could not find struct or exception", __FILE__, __LINE__);
        if (createMembers)
            this->createMembers();
    });
}

void TessarinStruct::initFromType(CORBA::TypeCode_ptr type)
{
    init(type->id(), true);
}

void TessarinStruct::createMembers()
{
    // A new array, not the old one cleared: a serialised copy may share it.
    members_ = ZppValue::adopt(newValue());
    members_.setEmptyArray();
    HashTable *table = members_.arrayTable();
    if (!description_ || !description_->hasMembers)
        throw ZppNullPointerException(__FILE__, __LINE__);
    const CORBA::StructMemberSeq &members = description_->members;
    for (CORBA::ULong i = 0; i < members.length(); ++i)
        storeEntry(table, members[i].name.in(), ZppValue::adopt(newValue()));
}

void TessarinStruct::construct(ZvalArray &args)
{
    if (args.count != 1)
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    zval *given = args.at(0);
    if (given->type == IS_STRING) {
        init(bytesOf(given), true);
        return;
    }
    // Converted as a copy: the script's own variable keeps its type.
    ZppValue id = ZppValue::adopt(ZppValue::copyValue(given));
    convert_to_string(id.get());
    init(bytesOf(id.get()), true);
}

void TessarinStruct::getProperty(const char *name, ZppValue &value)
{
    zval *stored = findEntry(members_.arrayTable(), name);
    // Never the stored value itself: changing what was read leaves the member.
    value = ZppValue::adopt(stored ? ZppValue::copyValue(stored) : newValue());
}

void TessarinStruct::setProperty(const char *name, ZppValue &value)
{
    HashTable *table = members_.arrayTable();
    if (strictTypesEnabled() && !findEntry(table, name))
        throw TessarinStrictError("Struct " + repositoryId_ + " has no member \"" + name + "\"",
                                  __FILE__, __LINE__);
    storeEntry(table, name,
               ZppValue::adopt(value.empty() ? newValue() : ZppValue::copyValue(value.get())));
}

void TessarinStruct::sleep(ZppValue &self, ZppValue &names)
{
    // Without a member array there is nothing that unserialising could give
    // back; refuse before the object is changed.
    if (members_.empty())
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    self.addProperty("RepositoryId", repositoryId_.c_str());
    names.append("RepositoryId");
    self.addProperty("Members", members_);
    names.append("Members");
}

void TessarinStruct::wakeup(ZppValue &self)
{
    HashTable *properties = self.properties()->table();
    zval *id = findEntry(properties, "RepositoryId");
    if (!id || id->type != IS_STRING)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    init(bytesOf(id), false);
    members_ = findEntry(properties, "Members");
    deleteEntry(properties, "RepositoryId");
    deleteEntry(properties, "Members");
}

void TessarinStruct::checkType(CORBA::TypeCode_ptr type) const
{
    const char *id = type->id();
    if (std::strlen(id) != repositoryId_.size() || repositoryId_.compare(id) != 0)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    // Same id, other kind: the repository and the TypeCode disagree, and the
    // data would be read or written as something it is not.
    if (type->kind() != (exception_ ? CORBA::tk_except : CORBA::tk_struct))
        throw ZppTypeMismatchException(__FILE__, __LINE__);
}

void TessarinStruct::fromAny(AnyReader &in, CORBA::TypeCode_ptr type)
{
    checkType(type);
    if (!(exception_ ? in.except_get_begin() : in.struct_get_begin()))
        return;
    ZppValue members(members_.get());
    HashTable *table = members.array()->table();
    for (CORBA::ULong i = 0; i < type->member_count(); ++i) {
        const char *name = type->member_name(i);
        CORBA::TypeCode_var memberType = type->member_type(i);
        zval *stored = findEntry(table, name);
        if (!stored) {
            // The repository's definition and the TypeCode disagree, or a
            // restored array lacks the member: the value still has to be
            // read, and it gets an entry of its own.
            storeEntry(table, name, ZppValue::adopt(newValue()));
            stored = findEntry(table, name);
        }
        ZppValue member(stored);
        FromCorba(in, member, memberType.in());
    }
    if (exception_)
        in.except_get_end();
    else
        in.struct_get_end();
}

void TessarinStruct::fromAny(const CORBA::Any &any, CORBA::TypeCode_ptr type)
{
    AnyReader in(any);
    fromAny(in, type);
}

void TessarinStruct::toAny(AnyWriter &out, CORBA::TypeCode_ptr type)
{
    checkType(type);
    if (writing_)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    writing_ = true;
    struct Written {
        bool &flag;
        ~Written() { flag = false; }
    } written{writing_};
    ZppValue members(members_.get());
    HashTable *table = members.array()->table();
    if (exception_)
        out.except_put_begin(repositoryId_.c_str());
    else
        out.struct_put_begin();
    for (CORBA::ULong i = 0; i < type->member_count(); ++i) {
        CORBA::TypeCode_var memberType = type->member_type(i);
        zval *stored = findEntry(table, type->member_name(i));
        // A member without an entry is sent as null converts to.
        ZppValue member = stored ? ZppValue(stored) : ZppValue::adopt(newValue());
        ToCorba(member, out, memberType.in());
    }
    if (exception_)
        out.except_put_end();
    else
        out.struct_put_end();
}

void TessarinStruct::toAny(CORBA::Any &any, CORBA::TypeCode_ptr type)
{
    AnyWriter out(any, type);
    toAny(out, type);
}

std::unique_ptr<CORBA::Any> TessarinStruct::toExceptionAny()
{
    if (!exception_)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    if (!description_ || CORBA::is_nil(description_->exceptionDef))
        throw ZppNullPointerException(__FILE__, __LINE__);
    CORBA::ORB_ptr orb = TessarinGlobals::current()->orb();
    // Read again unless the description cache keeps them.
    CORBA::StructMemberSeq_var members = descriptionCacheTtl() > 0 && description_->hasMembers
                                             ? new CORBA::StructMemberSeq(description_->members)
                                             : description_->exceptionDef->members();
    CORBA::TypeCode_var type =
        orb->create_exception_tc(repositoryId_.c_str(), "dummy", members.in());
    auto any = std::make_unique<CORBA::Any>();
    toAny(*any, type.in());
    return any;
}

void StructFromCorba(AnyReader &in, ZppValue &target, CORBA::TypeCode_ptr type)
{
    // The store owns the object from its construction on.
    auto *object = new TessarinStruct();
    target.setObject(object);
    object->initFromType(type);
    object->fromAny(in, type);
}

namespace {

// An array with exactly the struct's member names stands for the struct.
void ArrayAsStructToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    HashTable *table = value.arrayTable();
    CORBA::ULong count = type->member_count();
    bool matches = zend_hash_num_elements(table) == static_cast<int>(count);
    for (CORBA::ULong i = 0; matches && i < count; ++i)
        matches = findEntry(table, type->member_name(i)) != nullptr;
    if (!matches) {
        if (strictTypesEnabled())
            throw TessarinTypeError(valueDescription() + " must be of IDL type " + type->id() +
                                        ": an array for it has exactly its members",
                                    __FILE__, __LINE__);
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    }
    bool exception = type->kind() == CORBA::tk_except;
    if (exception)
        out.except_put_begin(type->id());
    else
        out.struct_put_begin();
    for (CORBA::ULong i = 0; i < count; ++i) {
        CORBA::TypeCode_var memberType = type->member_type(i);
        ZppValue member(findEntry(table, type->member_name(i)));
        ToCorba(member, out, memberType.in());
    }
    if (exception)
        out.except_put_end();
    else
        out.struct_put_end();
}

} // namespace

void StructToCorba(ZppValue &value, AnyWriter &out, CORBA::TypeCode_ptr type)
{
    if (value.type() == IS_ARRAY) {
        ArrayAsStructToCorba(value, out, type);
        return;
    }
    ZppClassStatic<TessarinStruct>::get(value)->toAny(out, type);
}
