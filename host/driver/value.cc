// Value: one counted reference on a script value, listed in the context it
// was made in so that the end of that request can release it.
#include "state.h"

#include <cstdio>
#include <stdexcept>

namespace tessarin::host {

namespace e = ::tessarin_engine;
using detail::Context;

namespace detail {

// Empties a handle without deleting it, since the Value object belongs to whoever holds it. Its
// destructor later finds a null v_ and a null context_ and has nothing left to do.
struct ValueAccess {
    static void release(Value *v)
    {
        // Unlinking comes first because dropping the last reference may run module code, which can
        // make or destroy other Values and so needs a consistent list.
        v->unlink();
        if (v->v_)
            e::_zval_ptr_dtor(&v->v_);
        v->v_ = nullptr;
    }
};

void Context::releaseValues()
{
    // Takes the head anew each time instead of saving a next pointer: release() unlinks it, which
    // moves the head on, and destruction may remove other entries. Values added to this list
    // meanwhile are released as well.
    while (values)
        ValueAccess::release(values);
}

// Returns a null value with one reference, owned by the caller. The record comes from the engine's
// allocator, so it has to go back through _zval_ptr_dtor or _efree, not delete.
e::zval *newValue()
{
    auto *z = static_cast<e::zval *>(e::_emalloc(sizeof(e::zval)));
    z->value.lval = 0;
    z->type = e::IS_NULL;
    z->is_ref = 0;
    z->refcount = 1;
    return z;
}

e::zval *newString(const std::string &s)
{
    return newBytes(s.data(), s.size());
}

// Makes a string value that can point straight at the caller's bytes. Once they are listed, _efree
// on them is what hands them back, so the value can be destroyed like any other string.
e::zval *newLentBytes(const char *bytes, std::size_t length, void *token)
{
    if (!listLent(bytes, length + 1, token)) {
        giveBackToken(token);
        return newBytes(bytes, length);
    }
    e::zval *z;
    try {
        z = newValue();
    } catch (...) {
        e::_efree(const_cast<char *>(bytes)); // gives the bytes back
        throw;
    }
    z->value.str.len = static_cast<int>(length);
    z->value.str.val = const_cast<char *>(bytes);
    z->type = e::IS_STRING;
    return z;
}

e::zval *newBytes(const char *bytes, std::size_t length)
{
    // An empty string uses the engine's shared empty_string and allocates nothing, which is why
    // the failure path frees the text only when length is not zero.
    char *text = length ? e::_estrndup(bytes, static_cast<e::uint>(length)) : e::empty_string;
    e::zval *z;
    try {
        z = newValue();
    } catch (...) {
        if (length)
            e::_efree(text);
        throw;
    }
    z->value.str.len = static_cast<int>(length);
    z->value.str.val = text;
    z->type = e::IS_STRING;
    return z;
}

Type typeOf(BorrowedConstZval z)
{
    if (!z)
        return Type::Null;
    switch (z->type) {
    case e::IS_LONG:
    case e::IS_RESOURCE:
        return Type::Long;
    case e::IS_DOUBLE:
        return Type::Double;
    case e::IS_STRING:
        return Type::String;
    case e::IS_ARRAY:
        return Type::Array;
    case e::IS_OBJECT:
        return Type::Object;
    case e::IS_BOOL:
        return Type::Bool;
    default:
        return Type::Null;
    }
}

e::HashTable *tableOf(BorrowedConstZval z)
{
    if (!z)
        return nullptr;
    if (z->type == e::IS_ARRAY)
        return z->value.ht;
    if (z->type == e::IS_OBJECT)
        return z->value.obj.properties;
    return nullptr;
}

Entry describe(BorrowedZval z)
{
    Entry out;
    out.node = z;
    out.type = typeOf(z);
    switch (out.type) {
    case Type::Long:
    case Type::Bool:
        out.integer = z->value.lval;
        break;
    case Type::Double:
        out.real = z->value.dval;
        break;
    case Type::String:
        out.bytes = z->value.str.val;
        out.length = static_cast<std::size_t>(z->value.str.len);
        break;
    case Type::Array:
    case Type::Object:
        if (e::HashTable *ht = tableOf(z)) {
            out.count = ht->nNumOfElements;
            out.isList = out.type == Type::Array && isList(ht);
            out.shared = z->refcount > 1;
        }
        break;
    case Type::Null:
        break;
    }
    return out;
}

void visitTable(BorrowedZval z, Visitor &visitor)
{
    e::HashTable *ht = tableOf(z);
    if (!ht)
        return;
    if (ht->packed) {
        struct Walk {
            Visitor &visitor;
            long index;
            Entry scalar; // reused: only its content changes
        } walk{visitor, 0, {}};
        forEachListElement(
            ht,
            [](void *context, e::zval *value, bool inPlace) {
                auto *w = static_cast<Walk *>(context);
                if (inPlace) {
                    // A scalar in its table's cell: its content is all there
                    // is, and it is never shared (no node).
                    w->scalar.type = typeOf(value);
                    w->scalar.integer = value->value.lval;
                    w->scalar.real = value->value.dval;
                    w->scalar.index = w->index++;
                    w->visitor.entry(w->scalar);
                    return;
                }
                Entry entry = describe(value);
                entry.index = w->index++;
                w->visitor.entry(entry);
            },
            &walk);
        return;
    }
    e::HashPosition pos;
    e::zend_hash_internal_pointer_reset_ex(ht, &pos);
    void *data;
    while (e::zend_hash_get_current_data_ex(ht, &data, &pos) == SUCCESS) {
        Entry entry = describe(*static_cast<e::zval **>(data));
        char *key;
        e::uint length;
        e::ulong index;
        if (e::zend_hash_get_current_key_ex(ht, &key, &length, &index, 0, &pos) ==
            HASH_KEY_IS_STRING) {
            entry.keyIsString = true;
            entry.name = key;
            entry.nameLength = length - 1;
        } else {
            entry.index = static_cast<long>(index);
        }
        visitor.entry(entry);
        e::zend_hash_move_forward_ex(ht, &pos);
    }
}

namespace {

// These types fit wholly inside the value record. Strings are left out because their text needs
// memory of its own.
bool isScalar(Type t)
{
    return t == Type::Null || t == Type::Long || t == Type::Bool || t == Type::Double;
}

// The content of a scalar entry as a value record (refcount 1).
e::zval scalarOf(const Entry &entry)
{
    e::zval z = {};
    z.refcount = 1;
    z.type = e::IS_NULL;
    if (entry.type == Type::Long || entry.type == Type::Bool) {
        // Any non-zero integer becomes 1 for a Bool, so an entry holding 5 is stored as true with
        // lval 1.
        z.value.lval = entry.type == Type::Bool ? entry.integer != 0 : entry.integer;
        z.type = entry.type == Type::Bool ? e::IS_BOOL : e::IS_LONG;
    } else if (entry.type == Type::Double) {
        z.value.dval = entry.real;
        z.type = e::IS_DOUBLE;
    }
    return z;
}

// Text is copied, so the entry's bytes need not outlast the call. An array or object cannot be
// rebuilt from its description and is refused.
e::zval *newFromEntry(const Entry &entry)
{
    if (entry.type == Type::String)
        return newBytes(entry.bytes, entry.length);
    if (!isScalar(entry.type))
        throw std::invalid_argument("add: an array or object element needs a value to share");
    e::zval *z = newValue();
    *z = scalarOf(entry);
    return z;
}

} // namespace

void addElement(BorrowedZval array, const Entry &entry)
{
    e::HashTable *ht = tableOf(array);
    if (!ht)
        throw std::runtime_error("add: not an array or object");
    bool next = entry.append || (!entry.keyIsString && entry.index >= 0 &&
                                 static_cast<e::ulong>(entry.index) == ht->nNextFreeElement);
    if (next && !entry.value && isScalar(entry.type) && appendInPlace(ht, scalarOf(entry)))
        return;
    e::zval *element = entry.value ? entry.value->raw() : nullptr;
    if (element)
        ++element->refcount;
    else
        element = newFromEntry(entry);
    int rc;
    if (entry.append)
        rc = e::zend_hash_next_index_insert(ht, &element, sizeof element, nullptr);
    else if (entry.keyIsString)
        rc = e::zend_hash_add_or_update(ht, entry.name, static_cast<e::uint>(entry.nameLength + 1),
                                        &element, sizeof element, nullptr, HASH_UPDATE);
    else
        rc = e::zend_hash_index_update_or_next_insert(
            ht, static_cast<e::ulong>(entry.index), &element, sizeof element, nullptr, HASH_UPDATE);
    if (rc != SUCCESS) {
        e::_zval_ptr_dtor(&element);
        throw std::runtime_error("add: no next index");
    }
}

void moveContent(BorrowedZval from, BorrowedZval to)
{
    e::_zval_dtor(to);
    to->value = from->value;
    to->type = from->type;
    e::_efree(from);
}

} // namespace detail

namespace {

// Without a context, or with an arena that has no mutex, the returned lock is empty and holds
// nothing, so callers need no separate path.
std::unique_lock<std::mutex> lockFor(Context *c)
{
    return c && c->arena.lock ? std::unique_lock<std::mutex>(*c->arena.lock)
                              : std::unique_lock<std::mutex>();
}

// Adds the offending value to the message: asLong() on the string x gives: value is not an
// integer: string("x").
[[noreturn]] void wrongType(const char *wanted, const Value &v)
{
    throw std::runtime_error(std::string("value is not ") + wanted + ": " + v.dump());
}

using detail::tableOf;

// The table of an array or object value; a value of another type is an error.
e::HashTable *requireTable(e::zval *z, const Value &v)
{
    e::HashTable *ht = tableOf(z);
    if (!ht)
        wrongType("an array or object", v);
    return ht;
}

// A new reference on `shared` (a fresh null value when there is none), for
// an element that shares it.
e::zval *elementSharing(e::zval *shared)
{
    if (!shared)
        return detail::newValue();
    ++shared->refcount;
    return shared;
}

e::zval **findKey(e::HashTable *ht, const Key &key)
{
    void *data = nullptr;
    // The length passed includes the terminating zero, as in set() and remove(); a lookup with any
    // other length would miss the stored name. Negative indexes are cast the same way everywhere,
    // and keys() casts them back.
    int rc = key.isString ? e::zend_hash_find(ht, key.name.c_str(),
                                              static_cast<e::uint>(key.name.size() + 1), &data)
                          : e::zend_hash_index_find(ht, static_cast<e::ulong>(key.index), &data);
    return rc == SUCCESS ? static_cast<e::zval **>(data) : nullptr;
}

} // namespace

void Value::link()
{
    auto *c = &detail::current();
    auto g = lockFor(c);
    // Remembered so that unlink() works on the list the handle is really in, even if another
    // context is current by then.
    context_ = c;
    prev_ = nullptr;
    next_ = c->values;
    if (next_)
        next_->prev_ = this;
    c->values = this;
}

void Value::unlink()
{
    auto *c = static_cast<Context *>(context_);
    // A handle that is in no list has a null context_, so a second unlink() does nothing. That
    // happens when a handle emptied by releaseValues() is later destroyed.
    if (!c)
        return;
    auto g = lockFor(c);
    // Having no predecessor means this is the head, so the context's pointer must move on instead.
    if (prev_)
        prev_->next_ = next_;
    else
        c->values = next_;
    if (next_)
        next_->prev_ = prev_;
    prev_ = next_ = nullptr;
    context_ = nullptr;
}

Value::Value() : v_(detail::newValue())
{
    link();
}

Value::~Value()
{
    unlink();
    if (v_)
        e::_zval_ptr_dtor(&v_);
}

// A copy of an empty handle is empty and stays unlisted. Otherwise the copy is listed in the
// context current now, which need not be the one other is in.
Value::Value(const Value &other) : v_(other.v_)
{
    if (v_) {
        ++v_->refcount;
        link();
    }
}

Value &Value::operator=(const Value &other)
{
    if (this != &other) {
        // The new reference is taken before the old value is let go, so assigning from something
        // the old value contains still works.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The reference changes hands with no change in count. The list stores addresses of handles, so
// the old address must leave it and the new one be entered.
Value::Value(Value &&other) noexcept : v_(other.v_)
{
    other.unlink();
    other.v_ = nullptr;
    if (v_)
        link();
}

Value &Value::operator=(Value &&other) noexcept
{
    if (this != &other) {
        e::zval *old = v_;
        // This handle must leave its list before link() runs again; entering it twice would
        // corrupt the chain, and the current context may be a different one.
        unlink();
        v_ = other.v_;
        other.unlink();
        other.v_ = nullptr;
        if (v_)
            link();
        // The old value goes last: its destruction may run module code.
        if (old)
            e::_zval_ptr_dtor(&old);
    }
    return *this;
}

Value Value::null()
{
    return Value();
}

Value Value::of(long n)
{
    Value v;
    v.v_->type = e::IS_LONG;
    v.v_->value.lval = n;
    return v;
}

Value Value::of(double d)
{
    Value v;
    v.v_->type = e::IS_DOUBLE;
    v.v_->value.dval = d;
    return v;
}

Value Value::of(const char *s)
{
    return of(std::string(s ? s : ""));
}

Value Value::of(const std::string &s)
{
    return adopt(detail::newString(s));
}

Value Value::boolean(bool b)
{
    Value v;
    v.v_->type = e::IS_BOOL;
    v.v_->value.lval = b ? 1 : 0;
    return v;
}

Value Value::array()
{
    Value v;
    e::_array_init(v.v_);
    return v;
}

Value Value::object(const std::string &className)
{
    e::zend_class_entry *ce = detail::findClass(className);
    if (!ce)
        throw std::runtime_error("no class \"" + className + "\"");
    Value v;
    e::_object_init_ex(v.v_, ce, detail::threadResources());
    return v;
}

// For a borrowed pointer: the caller keeps its reference and the handle adds one. Contrast
// adopt(), which takes over the caller's reference and leaves the count alone.
Value Value::wrap(e::zval *raw)
{
    if (!raw)
        return Value();
    Value v; // allocates: may fail before anything is shared
    ++raw->refcount;
    // Drops the null value the default constructor made. The list entry stays valid because it
    // tracks the handle, not the script value.
    e::_zval_ptr_dtor(&v.v_);
    v.v_ = raw;
    return v;
}

Value Value::adopt(e::zval *raw)
{
    if (!raw)
        return Value();
    try {
        Value v;
        e::_zval_ptr_dtor(&v.v_);
        v.v_ = raw;
        return v;
    } catch (...) {
        // The reference was handed over: it goes even when the handle cannot be made.
        e::_zval_ptr_dtor(&raw);
        throw;
    }
}

e::zval *Value::raw() const
{
    return v_;
}

Type Value::type() const
{
    return detail::typeOf(v_);
}

long Value::asLong() const
{
    // Booleans are accepted and read as 0 or 1, but nothing is converted: a double or a numeric
    // string throws.
    if (type() != Type::Long && type() != Type::Bool)
        wrongType("an integer", *this);
    return v_->value.lval;
}

double Value::asDouble() const
{
    if (type() != Type::Double)
        wrongType("a double", *this);
    return v_->value.dval;
}

bool Value::asBool() const
{
    if (type() != Type::Bool)
        wrongType("a boolean", *this);
    return v_->value.lval != 0;
}

std::string Value::asString() const
{
    if (type() != Type::String)
        wrongType("a string", *this);
    // Built from the stored length, so zero bytes inside the text are kept.
    return std::string(v_->value.str.val, static_cast<std::size_t>(v_->value.str.len));
}

std::string Value::className() const
{
    if (type() != Type::Object)
        wrongType("an object", *this);
    return v_->value.obj.ce->name;
}

int Value::refcount() const
{
    return v_ ? v_->refcount : 0;
}

bool Value::isRef() const
{
    return v_ && v_->is_ref;
}

// Marks the script value itself, so all handles that share it see the change.
void Value::setRef(bool isRef)
{
    if (v_)
        v_->is_ref = isRef ? 1 : 0;
}

std::size_t Value::count() const
{
    e::HashTable *ht = tableOf(v_);
    return ht ? static_cast<std::size_t>(e::zend_hash_num_elements(ht)) : 0;
}

// Returns a snapshot in table order, so a caller can change the table while looping over the
// result. A value without a table gives an empty list.
std::vector<Key> Value::keys() const
{
    std::vector<Key> out;
    e::HashTable *ht = tableOf(v_);
    if (!ht)
        return out;
    e::HashPosition pos;
    e::zend_hash_internal_pointer_reset_ex(ht, &pos);
    void *data;
    while (e::zend_hash_get_current_data_ex(ht, &data, &pos) == SUCCESS) {
        char *key;
        e::uint length;
        e::ulong index;
        if (e::zend_hash_get_current_key_ex(ht, &key, &length, &index, 0, &pos) ==
            HASH_KEY_IS_STRING)
            out.push_back(Key::of(std::string(key, length - 1)));
        else
            out.push_back(Key::of(static_cast<long>(index)));
        e::zend_hash_move_forward_ex(ht, &pos);
    }
    return out;
}

bool Value::has(const Key &key) const
{
    e::HashTable *ht = tableOf(v_);
    return ht && findKey(ht, key);
}

Value Value::get(const Key &key) const
{
    e::HashTable *ht = requireTable(v_, *this);
    e::zval **found = findKey(ht, key);
    if (!found)
        throw std::runtime_error(
            "no element " + (key.isString ? "\"" + key.name + "\"" : std::to_string(key.index)));
    // The handle shares the element and holds its own reference, so it remains usable after the
    // element is removed from the table.
    return wrap(*found);
}

void Value::set(const Key &key, const Value &v)
{
    e::HashTable *ht = requireTable(v_, *this);
    // The element shares v's script value.
    e::zval *element = elementSharing(v.v_);
    // The table takes over the reference made above, and an existing element under the key is
    // replaced. A fresh value set into two arrays ends with a count of 3: one for its handle and
    // one for each table.
    if (key.isString)
        e::zend_hash_add_or_update(ht, key.name.c_str(), static_cast<e::uint>(key.name.size() + 1),
                                   &element, sizeof element, nullptr, HASH_UPDATE);
    else
        e::zend_hash_index_update_or_next_insert(ht, static_cast<e::ulong>(key.index), &element,
                                                 sizeof element, nullptr, HASH_UPDATE);
}

void Value::append(const Value &v)
{
    e::HashTable *ht = requireTable(v_, *this);
    e::zval *element = elementSharing(v.v_);
    if (e::zend_hash_next_index_insert(ht, &element, sizeof element, nullptr) != SUCCESS) {
        e::_zval_ptr_dtor(&element);
        throw std::runtime_error("append: no next index");
    }
}

// The result of the deletion is ignored, so removing a key that is not there is not an error.
void Value::remove(const Key &key)
{
    e::HashTable *ht = requireTable(v_, *this);
    if (key.isString)
        e::zend_hash_del_key_or_index(ht, key.name.c_str(),
                                      static_cast<e::uint>(key.name.size() + 1), 0, HASH_DEL_KEY);
    else
        e::zend_hash_del_key_or_index(ht, nullptr, 0, static_cast<e::ulong>(key.index),
                                      HASH_DEL_INDEX);
}

Value Value::copy() const
{
    if (!v_)
        return Value();
    e::zval *z = detail::newValue();
    *z = *v_;
    // The record was copied whole, including the source's count and reference mark. A source held
    // three times must still give a copy with a count of 1 that is not a reference.
    z->refcount = 1;
    z->is_ref = 0;
    try {
        e::_zval_copy_ctor(z);
    } catch (...) {
        e::_efree(z); // still shares the source's content
        throw;
    }
    return adopt(z);
}

std::string Value::dump() const
{
    char buf[64];
    switch (type()) {
    case Type::Null:
        return "NULL";
    case Type::Long:
        return "int(" + std::to_string(v_->value.lval) + ")";
    case Type::Double:
        // Seventeen digits are enough to tell any two doubles apart, so 0.1 prints as
        // float(0.10000000000000001).
        std::snprintf(buf, sizeof buf, "float(%.17G)", v_->value.dval);
        return buf;
    case Type::Bool:
        return v_->value.lval ? "bool(true)" : "bool(false)";
    case Type::String:
        return "string(\"" + asString() + "\")";
    case Type::Array:
    case Type::Object: {
        std::string out = type() == Type::Array ? "array(" : "object(" + className() + ")(";
        bool first = true;
        // Nested values are dumped by recursion, so an array with 1 at index 0 and null under a
        // gives array(0 => int(1), "a" => NULL).
        for (const Key &k : keys()) {
            out += first ? "" : ", ";
            first = false;
            out += (k.isString ? "\"" + k.name + "\"" : std::to_string(k.index)) + " => " +
                   get(k).dump();
        }
        return out + ")";
    }
    }
    return "?";
}

} // namespace tessarin::host
