// PHP values to the layer's values and back.
#include "frontend.h"

#include <algorithm>
#include <unordered_map>

#include <stdexcept>

namespace tessarin::php {
namespace {

constexpr int kMaxDepth = 256;
// Strings from this size on cross without a copy where they can.
constexpr std::size_t kLargeString = 1u << 20;

Handle toHostAt(BorrowedZval value, int depth);

// Integers of a list, a block at a time: each block's types are checked
// while it is in the cache, then appended in bulk.
constexpr uint32_t kLongsBlock = 1024;

// The first elements of a packed PHP array without holes, as long as they
// are integers: how many were appended.
uint32_t appendLongsFrom(FrontEnd *d, HostValue &out, HashTable *ht)
{
    static_assert(sizeof(zend_long) == sizeof(long), "PHP integers are the layer's");
    if (!HT_IS_PACKED(ht) || ht->nNumUsed != ht->nNumOfElements)
        return 0;
    uint32_t done = 0;
    while (done < ht->nNumUsed) {
        const uint32_t count = std::min(kLongsBlock, ht->nNumUsed - done);
        for (uint32_t i = done; i < done + count; ++i)
            if (Z_TYPE(ht->arPacked[i]) != IS_LONG)
                return done;
        d->appendLongs(out, &Z_LVAL(ht->arPacked[done]), sizeof(zval), count);
        done += count;
    }
    return done;
}

// One element into the layer's array.
void addElement(FrontEnd *d, HostValue &out, zend_ulong index, zend_string *key, zval *element,
                int depth)
{
    host::Entry e;
    if (key) {
        e.keyIsString = true;
        e.name = ZSTR_VAL(key); // NUL-terminated, as add() needs
        e.nameLength = ZSTR_LEN(key);
    } else {
        e.index = static_cast<long>(index);
    }
    zval *v = element;
    ZVAL_DEREF(v);
    // Scalars and strings go in by content, without a handle of their own.
    switch (Z_TYPE_P(v)) {
    case IS_NULL:
        break;
    case IS_FALSE:
    case IS_TRUE:
        e.type = host::Type::Bool;
        e.integer = Z_TYPE_P(v) == IS_TRUE;
        break;
    case IS_LONG:
        e.type = host::Type::Long;
        e.integer = Z_LVAL_P(v);
        break;
    case IS_DOUBLE:
        e.type = host::Type::Double;
        e.real = Z_DVAL_P(v);
        break;
    case IS_STRING:
        e.type = host::Type::String;
        e.bytes = Z_STRVAL_P(v);
        e.length = Z_STRLEN_P(v);
        break;
    default: {
        Handle nested = toHostAt(element, depth + 1);
        e.value = nested.get();
        d->add(out, e);
        return;
    }
    }
    d->add(out, e);
}

// One pass over the PHP table; the layer's array is made at its final size.
Handle arrayToHost(HashTable *ht, int depth)
{
    FrontEnd *d = driver();
    Handle out(d->newArrayFor(zend_hash_num_elements(ht)));
    // A list that is integers up to some element goes on from there one by one.
    const uint32_t longs = appendLongsFrom(d, *out, ht);
    if (longs) {
        for (uint32_t i = longs; i < ht->nNumUsed; ++i)
            addElement(d, *out, i, nullptr, &ht->arPacked[i], depth);
        return out;
    }
    zend_ulong index;
    zend_string *key;
    zval *element;
    ZEND_HASH_FOREACH_KEY_VAL(ht, index, key, element)
    {
        addElement(d, *out, index, key, element, depth);
    }
    ZEND_HASH_FOREACH_END();
    return out;
}

Handle toHostAt(BorrowedZval value, int depth)
{
    if (depth > kMaxDepth)
        throw NestingError("value nested too deep");
    ZVAL_DEREF(value);
    FrontEnd *d = driver();
    switch (Z_TYPE_P(value)) {
    case IS_FALSE:
        return Handle(d->ofBool(false));
    case IS_TRUE:
        return Handle(d->ofBool(true));
    case IS_LONG:
        return Handle(d->ofLong(Z_LVAL_P(value)));
    case IS_DOUBLE:
        return Handle(d->ofDouble(Z_DVAL_P(value)));
    case IS_STRING: {
        zend_string *s = Z_STR_P(value);
        if (ZSTR_LEN(s) < kLargeString)
            return Handle(d->ofBytes(ZSTR_VAL(s), ZSTR_LEN(s)));
        // Lent, not copied: the reference taken keeps PHP from changing the
        // bytes in place (a write separates a shared string) until the layer
        // gives them back.
        zend_string_addref(s);
        return Handle(d->ofLentBytes(ZSTR_VAL(s), ZSTR_LEN(s), s));
    }
    case IS_ARRAY:
        return arrayToHost(Z_ARRVAL_P(value), depth);
    case IS_OBJECT:
        if (isForwarded(Z_OBJCE_P(value))) {
            Object *o = objectOf(Z_OBJ_P(value));
            return Handle(o->handle ? d->copy(*o->handle) : d->null());
        }
        return Handle(d->copy(*servedObject(Z_OBJ_P(value))));
    default:
        return Handle(d->null());
    }
}

void entryToPhp(const host::Entry &e, BorrowedZval out);

// The arrays of the conversion under way that the layer holds in several
// places, by the layer's value (borrowed: each is in the result).
// Initial-exec: LeakSanitizer's tracer dies reading a dlopened library's
// dynamic TLS at exit.
thread_local std::unordered_map<const void *, zend_array *> *sharedArrays
    __attribute__((tls_model("initial-exec"))) = nullptr;

void stringToPhp(const char *bytes, std::size_t length, BorrowedZval out)
{
    if (length < kLargeString) {
        ZVAL_STRINGL_FAST(out, bytes, length);
        return;
    }
    // A string the layer received into a PHP string is shared, not copied.
    if (auto *lent = static_cast<zend_string *>(driver()->lentString(bytes, length))) {
        ZVAL_STR_COPY(out, lent);
        return;
    }
    zend_string *s = zend_string_alloc(length, 0);
    adviseHugePages(s, _ZSTR_STRUCT_SIZE(length));
    memcpy(ZSTR_VAL(s), bytes, length);
    ZSTR_VAL(s)[length] = '\0';
    ZVAL_NEW_STR(out, s);
}

// Fills a PHP array from the layer's table in one pass: a list straight
// into a packed array, other tables by key.
class ArrayFill final : public host::Visitor {
public:
    ArrayFill(const host::Entry &array, BorrowedZval out) : list_(array.isList)
    {
        array_init_size(out, static_cast<uint32_t>(array.count));
        ht_ = Z_ARRVAL_P(out);
        if (list_) {
            zend_hash_real_init_packed(ht_);
            adviseHugePages(ht_->arPacked, array.count * sizeof(zval));
        }
    }
    void entry(const host::Entry &e) override
    {
        if (list_) {
            // The table was made for every element; counted as each lands so
            // that the array stays whole if a conversion throws.
            zval *slot = ht_->arPacked + ht_->nNumUsed;
            entryToPhp(e, slot);
            ht_->nNumUsed++;
            ht_->nNumOfElements++;
            ht_->nNextFreeElement = ht_->nNumUsed;
            return;
        }
        zval converted;
        entryToPhp(e, &converted);
        if (e.keyIsString)
            zend_symtable_str_update(ht_, e.name, e.nameLength, &converted);
        else
            zend_hash_index_update(ht_, static_cast<zend_ulong>(e.index), &converted);
    }

    // A list of integers in bulk, a block at a time so that each slot is
    // written once; false, the array still empty, when the list holds
    // anything else.
    bool takeLongs(const host::Entry &array)
    {
        zval *slots = ht_->arPacked;
        std::size_t n = array.count;
        constexpr std::size_t kBlock = 1024;
        long block[kBlock];
        for (std::size_t done = 0; done < n;) {
            std::size_t count = n - done < kBlock ? n - done : kBlock;
            if (driver()->copyLongsRange(array.node, done, count, block) != count)
                return false;
            for (std::size_t i = 0; i < count; ++i)
                ZVAL_LONG(&slots[done + i], block[i]);
            done += count;
        }
        ht_->nNumUsed = ht_->nNumOfElements = static_cast<uint32_t>(n);
        ht_->nNextFreeElement = static_cast<zend_long>(n);
        return true;
    }

private:
    bool list_;
    HashTable *ht_;
};

void entryToPhp(const host::Entry &e, BorrowedZval out)
{
    switch (e.type) {
    case host::Type::Null:
        ZVAL_NULL(out);
        return;
    case host::Type::Bool:
        ZVAL_BOOL(out, e.integer != 0);
        return;
    case host::Type::Long:
        ZVAL_LONG(out, e.integer);
        return;
    case host::Type::Double:
        ZVAL_DOUBLE(out, e.real);
        return;
    case host::Type::String:
        stringToPhp(e.bytes, e.length, out);
        return;
    case host::Type::Array: {
        // An array the layer holds in several places (a value shared inside
        // a graph of values) becomes one PHP array, shared as PHP shares
        // arrays, not one copy for every place.
        if (e.shared && sharedArrays) {
            auto known = sharedArrays->find(e.node);
            if (known != sharedArrays->end()) {
                GC_ADDREF(known->second);
                ZVAL_ARR(out, known->second);
                return;
            }
        }
        ArrayFill fill(e, out);
        if (!e.isList || e.count == 0 || !fill.takeLongs(e))
            driver()->visit(e.node, fill);
        if (e.shared && sharedArrays)
            sharedArrays->emplace(e.node, Z_ARRVAL_P(out));
        return;
    }
    case host::Type::Object: {
        FrontEnd *d = driver();
        Handle object(d->shareNode(e.node));
        if (zend_object *served = servedTarget(*object)) {
            ZVAL_OBJ_COPY(out, served);
            return;
        }
        if (zend_class_entry *ce = phpClassFor(d->className(*object))) {
            wrapObject(ce, object.release(), out);
            return;
        }
        ZVAL_NULL(out);
        return;
    }
    }
    ZVAL_NULL(out);
}

} // namespace

Handle toHost(BorrowedZval value)
{
    return toHostAt(value, 0);
}

void toPhp(HostValue &value, BorrowedZval out)
{
    if (sharedArrays) {
        entryToPhp(driver()->describe(value), out);
        return;
    }
    std::unordered_map<const void *, zend_array *> arrays;
    sharedArrays = &arrays;
    struct Reset {
        ~Reset() { sharedArrays = nullptr; }
    } reset;
    entryToPhp(driver()->describe(value), out);
}

} // namespace tessarin::php
