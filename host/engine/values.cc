// The value record: destruction, copying, arrays, objects and properties.
#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessarin_engine {

using tessarin::host::detail::noteWrite;

namespace {

// Each element is a zval pointer, and the wrapper destructor drops one reference when it leaves
// the table, so whoever stores a pointer hands its reference over. If the initialisation throws,
// the raw block is freed before the exception goes on.
HashTable *newTable()
{
    auto *ht = static_cast<HashTable *>(_emalloc(sizeof(HashTable)));
    try {
        zend_hash_init(ht, 0, nullptr, zval_ptr_dtor_wrapper, 0);
    } catch (...) {
        _efree(ht);
        throw;
    }
    return ht;
}

void destroyTable(HashTable *ht)
{
    // A record may carry a null table, which counts as nothing to free.
    if (!ht)
        return;
    zend_hash_destroy(ht);
    _efree(ht);
}

// Deep beyond this, elements are shared instead of copied, so that a table
// that holds itself cannot recurse without end.
constexpr int kMaxCopyDepth = 256;

// Declared ahead because the copy is mutually recursive: copyTable calls copyElements, which calls
// copyElement, which calls copyTable for nested arrays and objects.
HashTable *copyTable(HashTable *src, int depth);
void copyElements(HashTable *src, HashTable *dst, int depth);

// Gives `z`, a value copied bit for bit, content of its own: strings, the
// tables of arrays and objects copied `depth` levels down, one more
// reference on a resource. The one deep-copy switch.
void copyContent(zval *z, int depth)
{
    switch (z->type) {
    case IS_STRING:
        if (!z->value.str.val || z->value.str.len == 0) {
            z->value.str.val = empty_string;
            z->value.str.len = 0;
        } else {
            z->value.str.val = _estrndup(z->value.str.val, z->value.str.len);
        }
        break;
    case IS_ARRAY:
        z->value.ht = copyTable(z->value.ht, depth);
        break;
    case IS_OBJECT:
        z->value.obj.properties = copyTable(z->value.obj.properties, depth);
        tessarin::host::detail::countProxy(z, 1);
        break;
    case IS_RESOURCE:
        zend_list_addref(static_cast<int>(z->value.lval));
        break;
    default:
        break;
    }
}

zval *copyElement(zval *src, int depth)
{
    if (depth > kMaxCopyDepth) {
        ++src->refcount;
        return src;
    }
    auto *z = static_cast<zval *>(_emalloc(sizeof(zval)));
    *z = *src;
    z->refcount = 1;
    z->is_ref = 0;
    try {
        copyContent(z, depth + 1);
    } catch (...) {
        // Failed allocation: the record still shares the source's content.
        _efree(z);
        throw;
    }
    return z;
}

HashTable *copyTable(HashTable *src, int depth)
{
    // Made before the null test, so a null source still gives the copy an empty table of its own.
    HashTable *dst = newTable();
    if (!src)
        return dst;
    try {
        copyElements(src, dst, depth);
    } catch (...) {
        destroyTable(dst);
        throw;
    }
    // Inserting the elements cannot restore this when the highest ones were removed: with keys 0
    // and 1 left of 0 to 2, the source still appends at 3, and the copy must too.
    dst->nNextFreeElement = src->nNextFreeElement;
    return dst;
}

void copyElements(HashTable *src, HashTable *dst, int depth)
{
    // A position of our own leaves the source's internal pointer where the script had it.
    HashPosition pos;
    zend_hash_internal_pointer_reset_ex(src, &pos);
    void *data;
    while (zend_hash_get_current_data_ex(src, &data, &pos) == SUCCESS) {
        char *key;
        uint keyLength;
        ulong index;
        zval *copy = copyElement(*static_cast<zval **>(data), depth);
        try {
            if (zend_hash_get_current_key_ex(src, &key, &keyLength, &index, 0, &pos) ==
                HASH_KEY_IS_STRING)
                zend_hash_add_or_update(dst, key, keyLength, &copy, sizeof(zval *), nullptr,
                                        HASH_UPDATE);
            else
                zend_hash_index_update_or_next_insert(dst, index, &copy, sizeof(zval *), nullptr,
                                                      HASH_UPDATE);
        } catch (...) {
            // Until the insert succeeds the copy belongs to nobody else, so its reference is
            // dropped here; copies already stored go when copyTable destroys the table.
            _zval_ptr_dtor(&copy);
            throw;
        }
        zend_hash_move_forward_ex(src, &pos);
    }
}

// With `duplicate` zero the value takes over `str`, which must then be a block that _efree
// accepts, as _zval_dtor will free it. The length comes from strlen, so bytes after an embedded
// zero are not counted.
zval *newStringValue(const char *str, int duplicate)
{
    auto *z = static_cast<zval *>(_emalloc(sizeof(zval)));
    z->type = IS_STRING;
    z->refcount = 1;
    z->is_ref = 0;
    z->value.str.len = static_cast<int>(std::strlen(str));
    z->value.str.val = duplicate ? _estrndup(str, z->value.str.len) : const_cast<char *>(str);
    return z;
}

HashTable *propertiesOf(zval *arg)
{
    return arg && arg->type == IS_OBJECT ? arg->value.obj.properties : nullptr;
}

} // namespace

void _zval_dtor(zval *zvalue)
{
    noteWrite(zvalue, false);
    switch (zvalue->type) {
    case IS_STRING:
        if (zvalue->value.str.val && zvalue->value.str.val != empty_string)
            _efree(zvalue->value.str.val);
        break;
    case IS_ARRAY:
        destroyTable(zvalue->value.ht);
        break;
    case IS_OBJECT:
        tessarin::host::detail::countProxy(zvalue, -1);
        destroyTable(zvalue->value.obj.properties);
        break;
    case IS_RESOURCE:
        zend_list_delete(static_cast<int>(zvalue->value.lval));
        break;
    default:
        break;
    }
    zvalue->type = IS_NULL;
}

void _zval_ptr_dtor(zval **zval_ptr)
{
    zval *z = *zval_ptr;
    // Tested before the decrement, since a count taken below zero would miss the last-owner test.
    if (z->refcount == 0) {
        std::fprintf(stderr, "tessarin host: reference dropped from a value with none\n");
        std::abort();
    }
    if (--z->refcount == 0) {
        _zval_dtor(z);
        _efree(z);
    } else if (z->refcount == 1) {
        // A single holder is no longer a reference set, so the value goes back to being an
        // ordinary one.
        z->is_ref = 0;
    }
}

void zval_ptr_dtor_wrapper(void *zval_pp)
{
    _zval_ptr_dtor(static_cast<zval **>(zval_pp));
}

void _zval_copy_ctor(zval *zvalue)
{
    copyContent(zvalue, 0);
}

int _array_init(zval *arg)
{
    noteWrite(arg, false);
    arg->value.ht = newTable();
    // The type is set only once the table exists, so an allocation that throws leaves the record
    // as it was. Earlier content is not released here; the caller must have done that.
    arg->type = IS_ARRAY;
    return SUCCESS;
}

int _object_init_ex(zval *arg, zend_class_entry *class_type, void ***)
{
    if (!class_type)
        return FAILURE;
    noteWrite(arg, false);
    // Only the class pointer and an empty property table are set; no constructor runs.
    arg->value.obj.ce = class_type;
    arg->value.obj.properties = newTable();
    arg->type = IS_OBJECT;
    return SUCCESS;
}

int add_property_string_ex(zval *arg, const char *key, uint key_len, const char *str, int duplicate)
{
    HashTable *props = propertiesOf(arg);
    if (!props || !str)
        return FAILURE;
    zval *z = newStringValue(str, duplicate);
    if (zend_hash_add_or_update(props, key, key_len, &z, sizeof(zval *), nullptr, HASH_UPDATE) !=
        SUCCESS) {
        // Dropping the value also frees its bytes, even when `str` was handed over with
        // `duplicate` zero. After the earlier FAILURE return, `str` is still the caller's.
        _zval_ptr_dtor(&z);
        return FAILURE;
    }
    return SUCCESS;
}

int add_property_zval_ex(zval *arg, const char *key, uint key_len, zval *value)
{
    // The table takes over the caller's reference on `value`.
    HashTable *props = propertiesOf(arg);
    if (!props || !value)
        return FAILURE;
    return zend_hash_add_or_update(props, key, key_len, &value, sizeof(zval *), nullptr,
                                   HASH_UPDATE);
}

int add_next_index_string(zval *arg, const char *str, int duplicate)
{
    if (!arg || arg->type != IS_ARRAY || !str)
        return FAILURE;
    zval *z = newStringValue(str, duplicate);
    if (zend_hash_next_index_insert(arg->value.ht, &z, sizeof(zval *), nullptr) != SUCCESS) {
        _zval_ptr_dtor(&z);
        return FAILURE;
    }
    return SUCCESS;
}

namespace {

// `scalar` must own nothing and have refcount 1, as it is copied bit by bit. Storing it in the
// table's cell saves a separate record; other tables get an allocated one.
int appendScalar(zval *arg, const zval &scalar)
{
    if (!arg || arg->type != IS_ARRAY)
        return FAILURE;
    if (tessarin::host::detail::appendInPlace(arg->value.ht, scalar))
        return SUCCESS;
    auto *z = static_cast<zval *>(_emalloc(sizeof(zval)));
    *z = scalar;
    if (zend_hash_next_index_insert(arg->value.ht, &z, sizeof(zval *), nullptr) != SUCCESS) {
        _zval_ptr_dtor(&z);
        return FAILURE;
    }
    return SUCCESS;
}

} // namespace

int add_next_index_long(zval *arg, long n)
{
    zval z = {};
    z.value.lval = n;
    z.type = IS_LONG;
    z.refcount = 1;
    return appendScalar(arg, z);
}

int tessarin_add_next_index_int32s(zval *arg, const int32_t *src, uint n)
{
    if (!arg || arg->type != IS_ARRAY)
        return FAILURE;
    if (tessarin::host::detail::appendInt32sInPlace(arg->value.ht, src, n))
        return SUCCESS;
    // The bulk append did nothing when it returned false, so starting at 0 repeats no element. A
    // failure at i = 3 leaves the first three appended.
    for (uint i = 0; i < n; ++i)
        if (add_next_index_long(arg, src[i]) != SUCCESS)
            return FAILURE;
    return SUCCESS;
}

int add_next_index_double(zval *arg, double d)
{
    zval z = {};
    z.value.dval = d;
    z.type = IS_DOUBLE;
    z.refcount = 1;
    return appendScalar(arg, z);
}

} // namespace tessarin_engine

namespace tessarin::host::detail {

void initArray(BorrowedZval z, std::size_t capacity)
{
    auto *ht = static_cast<e::HashTable *>(e::_emalloc(sizeof(e::HashTable)));
    e::zend_hash_init(ht, static_cast<e::uint>(capacity), nullptr, e::zval_ptr_dtor_wrapper, 0);
    z->value.ht = ht;
    z->type = e::IS_ARRAY;
}

} // namespace tessarin::host::detail
