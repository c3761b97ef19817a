#include "framework/zppvalue.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/zppclass.h"
#include "framework/zppexception.h"
#include "framework/zppobject.h"

zval *newValue()
{
    auto *v = static_cast<zval *>(_emalloc(sizeof(zval)));
    v->refcount = 1;
    v->is_ref = 0;
    v->type = IS_NULL;
    return v;
}

zval *addRef(BorrowedZval v)
{
    if (v)
        ++v->refcount;
    return v;
}

// The destructor function gets the address of the local parameter, so the caller's own pointer is
// left as it was.
void releaseValue(zval *v)
{
    if (v)
        _zval_ptr_dtor(&v);
}

ZppValue::ZppValue(BorrowedZval value) : value_(addRef(value)) {}

ZppValue::~ZppValue()
{
    release();
}

// The reference changes hands without touching the count, and the source is left empty.
ZppValue::ZppValue(ZppValue &&other) noexcept
    : value_(std::exchange(other.value_, nullptr)), view_(std::move(other.view_))
{
}

ZppValue &ZppValue::operator=(ZppValue &&other) noexcept
{
    if (this != &other) {
        // As below: the old value is dropped last, through a temporary.
        ZppValue old(std::move(*this));
        value_ = std::exchange(other.value_, nullptr);
        view_ = std::move(other.view_);
    }
    return *this;
}

// Adds a reference to the same record and does not duplicate it. The view is not copied; this
// handle makes its own on demand.
ZppValue &ZppValue::operator=(const ZppValue &other)
{
    if (this != &other)
        *this = other.value_;
    return *this;
}

ZppValue &ZppValue::operator=(BorrowedZval value)
{
    // The new value is installed first and the old one dropped last,
    // through a temporary: dropping it can run script code (a destructor)
    // that reaches this handle, which then holds the new value already; and
    // assigning the value already held never destroys it on the way.
    ZppValue old(std::move(*this));
    value_ = addRef(value);
    return *this;
}

// No reference is added, so the caller must not release the one it passed in.
ZppValue ZppValue::adopt(zval *value)
{
    ZppValue held;
    held.value_ = value;
    return held;
}

zval *ZppValue::copyValue(BorrowedZval v)
{
    auto *copy = static_cast<zval *>(_emalloc(sizeof(zval)));
    *copy = *v;
    try {
        _zval_copy_ctor(copy);
    } catch (...) {
        _efree(copy); // still shares the source's content
        throw;
    }
    copy->refcount = 1;
    copy->is_ref = 0;
    return copy;
}

int ZppValue::type() const
{
    return value_ ? static_cast<int>(value_->type) : static_cast<int>(IS_NULL);
}

void ZppValue::release()
{
    view_.reset();
    if (value_) {
        // The handle is emptied before the reference is dropped, so script code run by a
        // destructor finds it empty rather than holding a dying value.
        zval *v = std::exchange(value_, nullptr);
        _zval_ptr_dtor(&v);
    }
}

zval *ZppValue::detach()
{
    // The view goes too, since this handle no longer keeps the table alive.
    view_.reset();
    return std::exchange(value_, nullptr);
}

// No conversion takes place, and an empty handle fails for every type, even IS_NULL. Callers pass
// their own line so that the exception names the accessor.
void ZppValue::requireType(int type, int line) const
{
    if (!value_ || value_->type != type)
        throw ZppTypeMismatchException(__FILE__, line);
}

const char *ZppValue::className() const
{
    requireType(IS_OBJECT, __LINE__);
    return value_->value.obj.ce->name;
}

// The type is checked on every call, also when a view exists. The returned view belongs to this
// handle and ends with the next release, reset, detach or assignment.
ZvalHash *ZppValue::properties()
{
    HashTable *table = propertyTable();
    if (!view_)
        view_ = std::make_unique<ZvalHashView>(table);
    return view_.get();
}

ZvalHash *ZppValue::array()
{
    HashTable *table = arrayTable();
    if (!view_)
        view_ = std::make_unique<ZvalHashView>(table);
    return view_.get();
}

HashTable *ZppValue::propertyTable() const
{
    requireType(IS_OBJECT, __LINE__);
    return value_->value.obj.properties;
}

HashTable *ZppValue::arrayTable() const
{
    requireType(IS_ARRAY, __LINE__);
    return value_->value.ht;
}

const char *ZppValue::string() const
{
    requireType(IS_STRING, __LINE__);
    return value_->value.str.val;
}

void ZppValue::reset()
{
    view_.reset();
    if (value_) {
        // In place: every other holder of this record sees the new content.
        _zval_dtor(value_);
    } else {
        value_ = static_cast<zval *>(_emalloc(sizeof(zval)));
        value_->refcount = 1;
        value_->is_ref = 0;
    }
    // Set before the setters add content, so one that fails midway leaves a null and no pointer to
    // freed content.
    value_->type = IS_NULL;
}

zval *ZppValue::setNull()
{
    reset();
    return value_;
}

void ZppValue::setBool(unsigned char b)
{
    reset();
    value_->type = IS_BOOL;
    value_->value.lval = b;
}

void ZppValue::setLong(long n)
{
    reset();
    value_->type = IS_LONG;
    value_->value.lval = n;
}

// The old content is freed before `s` is read, so `s` must not point into this value's own string.
// For "abc" the stored length is 3, without the terminator.
void ZppValue::setString(const char *s)
{
    reset();
    if (s) {
        auto length = static_cast<uint>(std::strlen(s));
        value_->value.str.val = _estrndup(s, length);
        value_->value.str.len = static_cast<int>(length);
    } else {
        value_->value.str.val = empty_string;
        value_->value.str.len = 0;
    }
    value_->type = IS_STRING;
}

void ZppValue::setEmptyArray()
{
    reset();
    _array_init(value_);
}

void ZppValue::setObject(ZppObject *object)
{
    // Checked before reset, so a null object leaves the old value untouched. The bind comes last
    // because it needs the property table of the new script object.
    if (!object)
        throw ZppNullPointerException(__FILE__, __LINE__);
    TSRMLS_FETCH();
    reset();
    value_->is_ref = 1;
    _object_init_ex(value_, object->getClass()->classEntry() TSRMLS_CC);
    object->bind(*this);
}

bool ZppValue::addProperty(const char *name, const char *s)
{
    requireType(IS_OBJECT, __LINE__);
    // Property names are counted with their terminator: "name" gives 5.
    auto length = static_cast<uint>(std::strlen(name) + 1);
    return add_property_string_ex(value_, name, length, s, 1) == SUCCESS;
}

bool ZppValue::addProperty(const char *name, const ZppValue &other)
{
    requireType(IS_OBJECT, __LINE__);
    if (!other.value_)
        throw ZppNullPointerException(__FILE__, __LINE__);
    auto length = static_cast<uint>(std::strlen(name) + 1);
    // The property shares the record with `other`, so later in-place writes through either are
    // seen by both.
    addRef(other.value_);
    if (add_property_zval_ex(value_, name, length, other.value_) == SUCCESS)
        return true;
    // Refused: the table did not take the reference.
    releaseValue(other.value_);
    return false;
}

bool ZppValue::append(const char *s)
{
    requireType(IS_ARRAY, __LINE__);
    return add_next_index_string(value_, s, 1) == SUCCESS;
}
