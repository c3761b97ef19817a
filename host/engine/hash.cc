// Ordered hash tables. A list (pointer-sized data under keys 0 .. n-1,
// inserted in order) is packed: its data lie in one array, read by index,
// with no bucket per element. Any other table has buckets chained per slot
// and linked in insertion order; a packed table turns into one when a
// string key, an index out of order, other data or a removal comes. String
// keys are compared with their stored length (which counts the NUL);
// integer keys have length 0. A position in a packed table is the address
// of an element's slot. A list of 32-bit integers appended in bulk is kept
// compact, 4 bytes an element, until anything but a bulk read or its
// destruction asks for it: every other call makes its cells first.
#include "state.h"

#include <cstdlib>
#include <cstring>

namespace tessarin_engine {

using tessarin::host::detail::noteWrite;

// 56 bytes, so that with its allocator header a bucket takes 64.
struct bucket {
    ulong h;
    uint nKeyLength; // 0: integer key
    uint separate;   // 1: the data is in a block of its own, pointed to by pDataPtr
    void *pDataPtr;  // else it holds pointer-sized data in place
    bucket *pListNext;
    bucket *pListLast;
    bucket *pNext; // same slot
    char *arKey;
};

static_assert(sizeof(bucket) == 56, "a bucket fills one 64-byte block");

namespace {

void *tableAlloc(const HashTable *ht, size_t n)
{
    if (ht->persistent) {
        void *p = std::calloc(1, n);
        if (!p)
            std::abort();
        return p;
    }
    void *p = _emalloc(n);
    std::memset(p, 0, n);
    return p;
}

void tableFree(const HashTable *ht, void *p)
{
    if (ht->persistent)
        std::free(p);
    else
        _efree(p);
}

ulong hashKey(const char *key, uint length)
{
    ulong h = 5381;
    for (uint i = 0; i < length; ++i)
        h = h * 33 + static_cast<unsigned char>(key[i]);
    return h;
}

void *dataOf(bucket *b)
{
    return b->separate ? b->pDataPtr : &b->pDataPtr;
}

void storeData(HashTable *ht, bucket *b, const void *data, uint size)
{
    if (size == sizeof(void *)) {
        std::memcpy(&b->pDataPtr, data, size);
        b->separate = 0;
    } else {
        b->pDataPtr = tableAlloc(ht, size ? size : 1);
        b->separate = 1;
        if (size)
            std::memcpy(b->pDataPtr, data, size);
    }
}

void freeData(HashTable *ht, bucket *b)
{
    if (b->separate)
        tableFree(ht, b->pDataPtr);
    b->pDataPtr = nullptr;
    b->separate = 0;
}

void *rawAlloc(const HashTable *ht, size_t n)
{
    if (!ht->persistent)
        return _emalloc(n);
    void *p = std::malloc(n);
    if (!p)
        std::abort();
    return p;
}

// ------------------------------------------------------------ packed

// A packed cell is one script value record wide. It holds either the
// element's pointer-sized data (type kHeld, the data in its first bytes) or,
// in tables of script values, a scalar script value in place: refcount 1,
// never shared, owned by the table. Such a value gets a record of its own
// the first time anyone asks for the element's data, so every caller sees
// the usual zval* in a slot.
constexpr zend_uchar kHeld = 0xff;

zval *cellOf(HashPosition p)
{
    return reinterpret_cast<zval *>(p);
}

HashPosition positionOf(zval *cell)
{
    return reinterpret_cast<HashPosition>(cell);
}

bool holdsValueInPlace(const zval *cell)
{
    return cell->type != kHeld;
}

void hold(zval *cell, const void *data)
{
    std::memcpy(cell, data, sizeof(void *));
    cell->type = kHeld;
}

// The element's data: its own value record made for a value held in place,
// in the memory of the table's cells, so that reading a table never
// allocates in another request.
void *dataOfCell(const HashTable *ht, zval *cell)
{
    if (holdsValueInPlace(cell)) {
        auto *z =
            static_cast<zval *>(tessarin::host::detail::allocBeside(ht->arPacked, sizeof(zval)));
        *z = *cell;
        hold(cell, &z);
    }
    return cell;
}

uint slotsFor(uint nSize)
{
    uint size = 8;
    while (size < nSize && size < (1u << 30))
        size <<= 1;
    return size;
}

// Moves the cells to an array of `size` (none is read before it is
// written), keeping the internal pointer on its element.
void resizePacked(HashTable *ht, uint size)
{
    auto *cells = static_cast<zval *>(rawAlloc(ht, size * sizeof(zval)));
    if (ht->arPacked) {
        std::memcpy(cells, ht->arPacked, ht->nNumOfElements * sizeof(zval));
        if (ht->pInternalPointer)
            ht->pInternalPointer =
                positionOf(cells + (cellOf(ht->pInternalPointer) - ht->arPacked));
        tableFree(ht, ht->arPacked);
    }
    ht->arPacked = cells;
    ht->nTableSize = size;
}

bucket *insertBucket(HashTable *ht, const char *key, uint length, ulong h, void *data, uint size);

// A compact list's cells, each an integer held in place, in the memory of
// the table (as records made on reading are).
void makeCells(HashTable *ht)
{
    std::int32_t *ints = ht->arCompact;
    if (!ints)
        return;
    auto *cells = static_cast<zval *>(
        tessarin::host::detail::allocBeside(ints, ht->nTableSize * sizeof(zval)));
    for (uint i = 0; i < ht->nNumOfElements; ++i) {
        zval *cell = cells + i;
        cell->value.lval = ints[i];
        cell->type = IS_LONG;
        cell->is_ref = 0;
        cell->refcount = 1;
    }
    ht->arCompact = nullptr;
    ht->arPacked = cells;
    ht->pInternalPointer = ht->nNumOfElements ? positionOf(cells) : nullptr;
    tableFree(ht, ints);
}

// Turns a packed table into a chained one, element by element in order.
void unpack(HashTable *ht)
{
    zval *cells = ht->arPacked;
    uint n = ht->nNumOfElements;
    long internal = ht->pInternalPointer ? cellOf(ht->pInternalPointer) - cells : -1;
    for (uint i = 0; i < n; ++i)
        dataOfCell(ht, &cells[i]);
    uint size = slotsFor(n + 1);
    ht->packed = 0;
    ht->arPacked = nullptr;
    ht->nNumOfElements = 0;
    ht->pInternalPointer = nullptr;
    ht->nTableSize = size;
    ht->nTableMask = size - 1;
    ht->arBuckets = static_cast<bucket **>(tableAlloc(ht, size * sizeof(bucket *)));
    bucket *at = nullptr;
    for (uint i = 0; i < n; ++i) {
        bucket *b = insertBucket(ht, nullptr, 0, i, &cells[i], sizeof(void *));
        if (static_cast<long>(i) == internal)
            at = b;
    }
    ht->pInternalPointer = internal < 0 ? nullptr : at;
    if (cells)
        tableFree(ht, cells);
}

// The cell for index nNumOfElements, counted.
zval *appendCell(HashTable *ht)
{
    if (!ht->arPacked || ht->nNumOfElements == ht->nTableSize)
        resizePacked(ht, ht->arPacked ? ht->nTableSize * 2 : ht->nTableSize);
    zval *cell = ht->arPacked + ht->nNumOfElements;
    if (!ht->pInternalPointer)
        ht->pInternalPointer = positionOf(cell);
    ++ht->nNumOfElements;
    ht->nNextFreeElement = ht->nNumOfElements;
    return cell;
}

bool appendsInOrder(const HashTable *ht, ulong h)
{
    return ht->packed && h == ht->nNumOfElements && ht->nNextFreeElement == h;
}

// Destroys what a cell holds; the cell is no longer part of its table.
void destroyCell(HashTable *ht, zval *cell)
{
    if (!holdsValueInPlace(cell)) {
        if (ht->pDestructor)
            ht->pDestructor(cell);
    }
    // A scalar held in place owns nothing.
}

// ------------------------------------------------------------ chained

bucket *findBucket(HashTable *ht, const char *key, uint length, ulong h)
{
    for (bucket *b = ht->arBuckets[h & ht->nTableMask]; b; b = b->pNext) {
        if (b->h != h || b->nKeyLength != length)
            continue;
        if (length == 0 || std::memcmp(b->arKey, key, length) == 0)
            return b;
    }
    return nullptr;
}

void rehash(HashTable *ht)
{
    uint size = ht->nTableSize * 2;
    auto **slots = static_cast<bucket **>(tableAlloc(ht, size * sizeof(bucket *)));
    tableFree(ht, ht->arBuckets);
    ht->arBuckets = slots;
    ht->nTableSize = size;
    ht->nTableMask = size - 1;
    for (bucket *b = ht->pListHead; b; b = b->pListNext) {
        b->pNext = slots[b->h & ht->nTableMask];
        slots[b->h & ht->nTableMask] = b;
    }
}

bucket *insertBucket(HashTable *ht, const char *key, uint length, ulong h, void *data, uint size)
{
    // Every allocation comes before the table changes: one that fails (an
    // injected fault) leaves the table as it was and takes nothing.
    if (ht->nNumOfElements + 1 > ht->nTableSize)
        rehash(ht);
    auto *b = static_cast<bucket *>(tableAlloc(ht, sizeof(bucket)));
    try {
        b->h = h;
        b->nKeyLength = length;
        if (length) {
            b->arKey = static_cast<char *>(tableAlloc(ht, length));
            std::memcpy(b->arKey, key, length);
        }
        storeData(ht, b, data, size);
    } catch (...) {
        if (length && b->arKey)
            tableFree(ht, b->arKey);
        tableFree(ht, b);
        throw;
    }
    b->pListLast = ht->pListTail;
    if (ht->pListTail)
        ht->pListTail->pListNext = b;
    ht->pListTail = b;
    if (!ht->pListHead)
        ht->pListHead = b;
    if (!ht->pInternalPointer)
        ht->pInternalPointer = b;
    b->pNext = ht->arBuckets[h & ht->nTableMask];
    ht->arBuckets[h & ht->nTableMask] = b;
    ++ht->nNumOfElements;
    return b;
}

// Replaces a bucket's data; the old data is destroyed last, because its
// destructor may run code that reaches this table.
void updateBucket(HashTable *ht, bucket *b, void *data, uint size)
{
    bucket old = *b;
    storeData(ht, b, data, size);
    void *oldData = dataOf(&old);
    if (ht->pDestructor)
        ht->pDestructor(oldData);
    if (old.separate)
        tableFree(ht, old.pDataPtr);
}

void unlinkBucket(HashTable *ht, bucket *b)
{
    bucket **slot = &ht->arBuckets[b->h & ht->nTableMask];
    while (*slot != b)
        slot = &(*slot)->pNext;
    *slot = b->pNext;
    if (b->pListLast)
        b->pListLast->pListNext = b->pListNext;
    else
        ht->pListHead = b->pListNext;
    if (b->pListNext)
        b->pListNext->pListLast = b->pListLast;
    else
        ht->pListTail = b->pListLast;
    if (ht->pInternalPointer == b)
        ht->pInternalPointer = b->pListNext;
    --ht->nNumOfElements;
}

void destroyBucket(HashTable *ht, bucket *b)
{
    if (ht->pDestructor)
        ht->pDestructor(dataOf(b));
    freeData(ht, b);
    if (b->nKeyLength)
        tableFree(ht, b->arKey);
    tableFree(ht, b);
}

} // namespace

int zend_hash_init(HashTable *ht, uint nSize, void *, dtor_func_t pDestructor, int persistent)
{
    ht->nNumOfElements = 0;
    ht->nNextFreeElement = 0;
    ht->pDestructor = pDestructor;
    ht->persistent = persistent ? 1 : 0;
    // Packed until shown otherwise; the array is made at the first insert.
    ht->nTableSize = slotsFor(nSize);
    ht->nTableMask = ht->nTableSize - 1;
    ht->pInternalPointer = nullptr;
    ht->pListHead = nullptr;
    ht->pListTail = nullptr;
    ht->arBuckets = nullptr;
    ht->arPacked = nullptr;
    ht->arCompact = nullptr;
    ht->packed = 1;
    return SUCCESS;
}

int zend_hash_find(HashTable *ht, const char *arKey, uint nKeyLength, void **pData)
{
    if (!ht || nKeyLength == 0 || ht->packed)
        return FAILURE;
    bucket *b = findBucket(ht, arKey, nKeyLength, hashKey(arKey, nKeyLength));
    if (!b)
        return FAILURE;
    if (pData)
        *pData = dataOf(b);
    return SUCCESS;
}

int zend_hash_index_find(HashTable *ht, ulong h, void **pData)
{
    if (ht)
        makeCells(ht);
    if (!ht)
        return FAILURE;
    if (ht->packed) {
        if (h >= ht->nNumOfElements)
            return FAILURE;
        void *data = dataOfCell(ht, ht->arPacked + h);
        if (pData)
            *pData = data;
        return SUCCESS;
    }
    bucket *b = findBucket(ht, nullptr, 0, h);
    if (!b)
        return FAILURE;
    if (pData)
        *pData = dataOf(b);
    return SUCCESS;
}

int zend_hash_add_or_update(HashTable *ht, const char *arKey, uint nKeyLength, void *pData,
                            uint nDataSize, void **pDest, int flag)
{
    if (ht)
        makeCells(ht);
    if (!ht || nKeyLength == 0)
        return FAILURE;
    noteWrite(ht, arKey, nKeyLength, 0, pData, nDataSize);
    if (ht->packed)
        unpack(ht);
    ulong h = hashKey(arKey, nKeyLength);
    bucket *b = findBucket(ht, arKey, nKeyLength, h);
    if (b) {
        if (flag & HASH_ADD)
            return FAILURE;
        updateBucket(ht, b, pData, nDataSize);
    } else {
        b = insertBucket(ht, arKey, nKeyLength, h, pData, nDataSize);
    }
    if (pDest)
        *pDest = dataOf(b);
    return SUCCESS;
}

int zend_hash_index_update_or_next_insert(HashTable *ht, ulong h, void *pData, uint nDataSize,
                                          void **pDest, int flag)
{
    if (ht)
        makeCells(ht);
    if (!ht)
        return FAILURE;
    if (flag & HASH_NEXT_INSERT)
        h = ht->nNextFreeElement;
    noteWrite(ht, nullptr, 0, h, pData, nDataSize);
    if (ht->packed && nDataSize == sizeof(void *)) {
        if (appendsInOrder(ht, h)) {
            zval *cell = appendCell(ht);
            hold(cell, pData);
            if (pDest)
                *pDest = cell;
            return SUCCESS;
        }
        if (h < ht->nNumOfElements) {
            if (flag & (HASH_NEXT_INSERT | HASH_ADD))
                return FAILURE;
            // The old content is destroyed last, as for a bucket.
            zval *cell = ht->arPacked + h;
            zval old = *cell;
            hold(cell, pData);
            if (pDest)
                *pDest = cell;
            destroyCell(ht, &old);
            return SUCCESS;
        }
    }
    if (ht->packed)
        unpack(ht);
    bucket *b = findBucket(ht, nullptr, 0, h);
    if (b) {
        if (flag & (HASH_NEXT_INSERT | HASH_ADD))
            return FAILURE;
        updateBucket(ht, b, pData, nDataSize);
    } else {
        b = insertBucket(ht, nullptr, 0, h, pData, nDataSize);
        if (static_cast<long>(h) >= static_cast<long>(ht->nNextFreeElement))
            ht->nNextFreeElement = h + 1;
    }
    if (pDest)
        *pDest = dataOf(b);
    return SUCCESS;
}

int zend_hash_next_index_insert(HashTable *ht, void *pData, uint nDataSize, void **pDest)
{
    return zend_hash_index_update_or_next_insert(ht, 0, pData, nDataSize, pDest, HASH_NEXT_INSERT);
}

int zend_hash_del_key_or_index(HashTable *ht, const char *arKey, uint nKeyLength, ulong h, int flag)
{
    if (ht)
        makeCells(ht);
    if (!ht)
        return FAILURE;
    noteWrite(ht);
    if (ht->packed) {
        if (flag == HASH_DEL_KEY || h >= ht->nNumOfElements)
            return FAILURE;
        unpack(ht);
    }
    bucket *b = nullptr;
    if (flag == HASH_DEL_KEY) {
        if (nKeyLength == 0)
            return FAILURE;
        b = findBucket(ht, arKey, nKeyLength, hashKey(arKey, nKeyLength));
    } else {
        b = findBucket(ht, nullptr, 0, h);
    }
    if (!b)
        return FAILURE;
    unlinkBucket(ht, b);
    destroyBucket(ht, b);
    return SUCCESS;
}

int zend_hash_num_elements(HashTable *ht)
{
    return ht ? static_cast<int>(ht->nNumOfElements) : 0;
}

int tessarin_hash_copy_int32s(HashTable *ht, uint first, uint n, int32_t *dst)
{
    if (!ht || ht->pDestructor != zval_ptr_dtor_wrapper)
        return FAILURE;
    return tessarin::host::detail::copyListInt32s(ht, first, n, dst) == n ? SUCCESS : FAILURE;
}

const int32_t *tessarin_hash_int32s(HashTable *ht)
{
    if (!ht || ht->pDestructor != zval_ptr_dtor_wrapper || !ht->packed)
        return nullptr;
    return ht->arCompact;
}

void zend_hash_destroy(HashTable *ht)
{
    if (!ht)
        return;
    noteWrite(ht);
    if (ht->arCompact) {
        // Integers own nothing.
        std::int32_t *ints = ht->arCompact;
        ht->arCompact = nullptr;
        ht->nNumOfElements = 0;
        ht->nNextFreeElement = 0;
        ht->pInternalPointer = nullptr;
        tableFree(ht, ints);
    }
    // Each element leaves the table before its destructor runs: a packed
    // table hands its whole array over first (and again for anything the
    // destructors put in).
    while (ht->packed && ht->arPacked) {
        zval *cells = ht->arPacked;
        uint n = ht->nNumOfElements;
        ht->arPacked = nullptr;
        ht->nNumOfElements = 0;
        ht->nNextFreeElement = 0;
        ht->pInternalPointer = nullptr;
        bool values = ht->pDestructor == zval_ptr_dtor_wrapper;
        for (uint i = 0; i < n; ++i) {
            // Values held apart lie wherever they were allocated.
            if (values && i + 16 < n && !holdsValueInPlace(&cells[i + 16]))
                __builtin_prefetch(*reinterpret_cast<void **>(&cells[i + 16]), 1);
            destroyCell(ht, &cells[i]);
        }
        tableFree(ht, cells);
    }
    if (ht->arBuckets) {
        while (bucket *b = ht->pListHead) {
            unlinkBucket(ht, b);
            destroyBucket(ht, b);
        }
        tableFree(ht, ht->arBuckets);
    }
    ht->arBuckets = nullptr;
    ht->packed = 0;
    ht->nTableSize = 0;
}

void zend_hash_internal_pointer_reset_ex(HashTable *ht, HashPosition *pos)
{
    makeCells(ht);
    HashPosition &p = pos ? *pos : ht->pInternalPointer;
    if (ht->packed)
        p = ht->nNumOfElements ? positionOf(ht->arPacked) : nullptr;
    else
        p = ht->pListHead;
}

int zend_hash_move_forward_ex(HashTable *ht, HashPosition *pos)
{
    makeCells(ht);
    HashPosition &p = pos ? *pos : ht->pInternalPointer;
    if (!p)
        return FAILURE;
    if (ht->packed) {
        zval *next = cellOf(p) + 1;
        p = next < ht->arPacked + ht->nNumOfElements ? positionOf(next) : nullptr;
        return SUCCESS;
    }
    p = p->pListNext;
    return SUCCESS;
}

int zend_hash_get_current_data_ex(HashTable *ht, void **pData, HashPosition *pos)
{
    makeCells(ht);
    HashPosition p = pos ? *pos : ht->pInternalPointer;
    if (!p)
        return FAILURE;
    *pData = ht->packed ? dataOfCell(ht, cellOf(p)) : dataOf(p);
    return SUCCESS;
}

int zend_hash_get_current_key_ex(HashTable *ht, char **str_index, uint *str_length,
                                 ulong *num_index, zend_bool duplicate, HashPosition *pos)
{
    makeCells(ht);
    HashPosition p = pos ? *pos : ht->pInternalPointer;
    if (!p)
        return HASH_KEY_NON_EXISTANT;
    if (ht->packed) {
        if (num_index)
            *num_index = static_cast<ulong>(cellOf(p) - ht->arPacked);
        return HASH_KEY_IS_LONG;
    }
    if (p->nKeyLength) {
        if (str_index)
            *str_index = duplicate ? _estrndup(p->arKey, p->nKeyLength - 1) : p->arKey;
        if (str_length)
            *str_length = p->nKeyLength;
        return HASH_KEY_IS_STRING;
    }
    if (num_index)
        *num_index = p->h;
    return HASH_KEY_IS_LONG;
}

} // namespace tessarin_engine

namespace tessarin::host::detail {

namespace {

// Values are held in place only in lists of script values in a request's
// memory: reading such a value writes its record into the table, which
// tables shared by threads outside requests must not see.
bool canHoldInPlace(const e::HashTable *ht)
{
    return e::appendsInOrder(ht, ht->nNextFreeElement) && !ht->persistent &&
           ht->pDestructor == e::zval_ptr_dtor_wrapper &&
           (ht->arPacked    ? inRequestMemory(ht->arPacked)
            : ht->arCompact ? inRequestMemory(ht->arCompact)
                            : currentRequest() != nullptr);
}

} // namespace

bool appendInPlace(e::HashTable *ht, const e::zval &scalar)
{
    if (!canHoldInPlace(ht))
        return false;
    noteWrite(ht);
    e::makeCells(ht);
    e::zval *cell = e::appendCell(ht);
    *cell = scalar;
    cell->refcount = 1;
    cell->is_ref = 0;
    return true;
}

namespace {

// Integers of type T read at a stride, each widened to a long as a cast does.
template <typename T>
bool appendIntegersInPlace(e::HashTable *ht, const char *from, std::size_t stride, std::size_t n)
{
    if (!canHoldInPlace(ht) || n > (1u << 30) - ht->nNumOfElements)
        return false;
    noteWrite(ht);
    if (n == 0)
        return true;
    e::makeCells(ht);
    e::uint need = ht->nNumOfElements + static_cast<e::uint>(n);
    if (!ht->arPacked || need > ht->nTableSize)
        e::resizePacked(ht, e::slotsFor(need > ht->nTableSize ? need : ht->nTableSize));
    e::zval *cell = ht->arPacked + ht->nNumOfElements;
    if (!ht->pInternalPointer)
        ht->pInternalPointer = e::positionOf(cell);
    for (std::size_t i = 0; i < n; ++i, ++cell, from += stride) {
        T x;
        std::memcpy(&x, from, sizeof x);
        cell->value.lval = static_cast<long>(x);
        cell->type = e::IS_LONG;
        cell->is_ref = 0;
        cell->refcount = 1;
    }
    ht->nNumOfElements = need;
    ht->nNextFreeElement = need;
    return true;
}

// Elements first .. first + n - 1, each integer narrowed to T as a cast
// does; 0 unless the table has them and every one is an integer.
template <typename T>
std::size_t copyListIntegers(e::HashTable *ht, char *to, std::size_t stride, std::size_t first,
                             std::size_t n)
{
    if (!ht->packed || first > ht->nNumOfElements || n > ht->nNumOfElements - first)
        return 0;
    std::size_t end = first + n;
    if (const std::int32_t *ints = ht->arCompact) {
        for (std::size_t i = first; i < end; ++i, to += stride) {
            auto x = static_cast<T>(ints[i]);
            std::memcpy(to, &x, sizeof x);
        }
        return n;
    }
    for (std::size_t i = first; i < end; ++i, to += stride) {
        e::zval *cell = ht->arPacked + i;
        e::zval *v = e::holdsValueInPlace(cell) ? cell : *reinterpret_cast<e::zval **>(cell);
        if (v->type != e::IS_LONG)
            return 0;
        auto x = static_cast<T>(v->value.lval);
        std::memcpy(to, &x, sizeof x);
    }
    return n;
}

} // namespace

// Kept compact when the list has no cells and every integer fits 32 bits.
bool appendLongsInPlace(e::HashTable *ht, const long *src, std::size_t stride, std::size_t n)
{
    const char *from = reinterpret_cast<const char *>(src);
    constexpr std::size_t kBlock = 1024;
    // Short lists are cells; a compact one stays compact for a short tail.
    if (ht->arPacked || (n < kBlock && !ht->arCompact) || !canHoldInPlace(ht) ||
        n > (1u << 30) - ht->nNumOfElements)
        return appendIntegersInPlace<long>(ht, from, stride, n);
    // Narrowed and checked in one pass, a block at a time; the first integer
    // out of range makes cells of the list, and the rest go in as they are.
    std::int32_t block[kBlock];
    for (std::size_t done = 0; done < n;) {
        std::size_t count = n - done < kBlock ? n - done : kBlock;
        const char *at = from;
        bool narrow = true;
        for (std::size_t i = 0; i < count; ++i, at += stride) {
            long x;
            std::memcpy(&x, at, sizeof x);
            block[i] = static_cast<std::int32_t>(x);
            narrow &= x == block[i];
        }
        if (!narrow)
            return appendIntegersInPlace<long>(ht, from, stride, n - done);
        if (!appendInt32sInPlace(ht, block, count))
            return false;
        from = at;
        done += count;
    }
    return true;
}

// Kept compact while the list has no cells.
bool appendInt32sInPlace(e::HashTable *ht, const std::int32_t *src, std::size_t n)
{
    if (ht->arPacked || !canHoldInPlace(ht) || n > (1u << 30) - ht->nNumOfElements)
        return appendIntegersInPlace<std::int32_t>(ht, reinterpret_cast<const char *>(src),
                                                   sizeof(std::int32_t), n);
    noteWrite(ht);
    if (n == 0)
        return true;
    e::uint need = ht->nNumOfElements + static_cast<e::uint>(n);
    if (!ht->arCompact || need > ht->nTableSize) {
        e::uint size = e::slotsFor(need > ht->nTableSize ? need : ht->nTableSize);
        auto *ints = static_cast<std::int32_t *>(e::rawAlloc(ht, size * sizeof(std::int32_t)));
        if (ht->arCompact) {
            std::memcpy(ints, ht->arCompact, ht->nNumOfElements * sizeof(std::int32_t));
            e::tableFree(ht, ht->arCompact);
        }
        ht->arCompact = ints;
        ht->nTableSize = size;
    }
    std::memcpy(ht->arCompact + ht->nNumOfElements, src, n * sizeof(std::int32_t));
    ht->nNumOfElements = need;
    ht->nNextFreeElement = need;
    return true;
}

std::size_t copyListLongs(e::HashTable *ht, long *dst, std::size_t stride)
{
    return copyListIntegers<long>(ht, reinterpret_cast<char *>(dst), stride, 0, ht->nNumOfElements);
}

std::size_t copyListLongsRange(e::HashTable *ht, std::size_t first, std::size_t n, long *dst)
{
    return copyListIntegers<long>(ht, reinterpret_cast<char *>(dst), sizeof(long), first, n);
}

std::size_t copyListInt32s(e::HashTable *ht, std::size_t first, std::size_t n, std::int32_t *dst)
{
    return copyListIntegers<std::int32_t>(ht, reinterpret_cast<char *>(dst), sizeof(std::int32_t),
                                          first, n);
}

void forEachListElement(e::HashTable *ht, void (*fn)(void *context, e::zval *value, bool inPlace),
                        void *context)
{
    e::makeCells(ht);
    constexpr e::uint kAhead = 16;
    for (e::uint i = 0; i < ht->nNumOfElements; ++i) {
        e::zval *cell = ht->arPacked + i;
        bool inPlace = e::holdsValueInPlace(cell);
        if (i + kAhead < ht->nNumOfElements && !e::holdsValueInPlace(cell + kAhead))
            __builtin_prefetch(*reinterpret_cast<void **>(cell + kAhead));
        fn(context, inPlace ? cell : *reinterpret_cast<e::zval **>(cell), inPlace);
    }
}

bool isList(const e::HashTable *ht)
{
    if (ht->packed)
        return true;
    ulong next = 0;
    for (const e::bucket *b = ht->pListHead; b; b = b->pListNext, ++next)
        if (b->nKeyLength || b->h != next)
            return false;
    return true;
}

} // namespace tessarin::host::detail
