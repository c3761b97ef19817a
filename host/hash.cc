// Ordered hash tables: buckets chained per slot and linked in insertion
// order. String keys are compared with their stored length (which counts
// the NUL); integer keys have length 0.
#include "state.h"

#include <cstdlib>
#include <cstring>

namespace tessarin_engine {

// 56 bytes, so that with its allocator header a bucket takes 64.
struct bucket {
    // The full hash of a string key, or the integer key itself; rehash finds new slots from it
    // without reading the key.
    ulong h;
    uint nKeyLength; // 0: integer key
    uint separate;   // 1: the data is in a block of its own, pointed to by pDataPtr
    void *pDataPtr;  // else it holds pointer-sized data in place
    // Two chains run through a bucket: pListNext and pListLast keep insertion order across the
    // table, pNext links the buckets of one slot.
    bucket *pListNext;
    bucket *pListLast;
    bucket *pNext; // same slot
    char *arKey;
};

static_assert(sizeof(bucket) == 56, "a bucket fills one 64-byte block");

namespace {

// Both branches return zeroed memory and callers depend on it: new slots read as empty, a new
// bucket has null links, and insertBucket can tell from a null arKey that no key was allocated
// yet.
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

// Picks the allocator by the same flag as tableAlloc, so persistent must not change while the
// table owns memory.
void tableFree(const HashTable *ht, void *p)
{
    if (ht->persistent)
        std::free(p);
    else
        _efree(p);
}

// Wraps on overflow. The key "a" has length 2 with its NUL: 5381 * 33 + 97 = 177670, then 177670 *
// 33 + 0 = 5863110. The cast keeps bytes above 127 positive whatever the sign of char.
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

// Overwrites pDataPtr without freeing what it held, which is why updateBucket copies the bucket
// first. The allocation comes before the bucket is touched, so a throw leaves the old data in
// place.
void storeData(HashTable *ht, bucket *b, const void *data, uint size)
{
    if (size == sizeof(void *)) {
        std::memcpy(&b->pDataPtr, data, size);
        b->separate = 0;
    } else {
        // Zero-sized data still gets a one-byte block, so dataOf has a real address to return.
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

// For length 0 an equal h is already a full match and key may be null. The length test also keeps
// a string from matching an integer key that happens to equal its hash.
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

// The new array is allocated before the old one is freed, so a throw changes nothing. Buckets do
// not move: just their pNext links are rebuilt, and data addresses and insertion order survive.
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

// The caller must have found no bucket with this key, as duplicates are not checked here. The
// ninth element of a table of 8 doubles it to 16 first.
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
        // arKey is null if its own allocation threw. A throwing storeData leaves no block behind,
        // so key and bucket are all there is to free.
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
    // The copy keeps the old data reachable once storeData overwrites the bucket. For in-place
    // data the destructor gets an address inside this local copy, while the table already shows
    // the new value.
    bucket old = *b;
    storeData(ht, b, data, size);
    void *oldData = dataOf(&old);
    if (ht->pDestructor)
        ht->pDestructor(oldData);
    if (old.separate)
        tableFree(ht, old.pDataPtr);
}

// The bucket must be in this table, since the slot walk has no end test. Its own fields stay
// unchanged for destroyBucket to read.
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
    // Rounds up to a power of two so that size - 1 works as a mask: nSize 20 goes 8, 16, 32 and
    // gives mask 31.
    uint size = 8;
    while (size < nSize && size < (1u << 30))
        size <<= 1;
    ht->nNumOfElements = 0;
    ht->nNextFreeElement = 0;
    ht->pDestructor = pDestructor;
    // Must be set before the tableAlloc below, which chooses the allocator from it.
    ht->persistent = persistent ? 1 : 0;
    ht->nTableSize = size;
    ht->nTableMask = size - 1;
    ht->pInternalPointer = nullptr;
    ht->pListHead = nullptr;
    ht->pListTail = nullptr;
    ht->arBuckets = static_cast<bucket **>(tableAlloc(ht, size * sizeof(bucket *)));
    return SUCCESS;
}

int zend_hash_find(HashTable *ht, const char *arKey, uint nKeyLength, void **pData)
{
    // Length 0 is refused because findBucket would take it as an integer key.
    if (!ht || nKeyLength == 0)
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
    if (!ht)
        return FAILURE;
    bucket *b = findBucket(ht, nullptr, 0, h);
    if (!b)
        return FAILURE;
    if (pData)
        *pData = dataOf(b);
    return SUCCESS;
}

// With HASH_ADD an existing key is a failure and keeps its data. pDest receives the address of the
// stored copy, not pData.
int zend_hash_add_or_update(HashTable *ht, const char *arKey, uint nKeyLength, void *pData,
                            uint nDataSize, void **pDest, int flag)
{
    if (!ht || nKeyLength == 0)
        return FAILURE;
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
    if (!ht)
        return FAILURE;
    if (flag & HASH_NEXT_INSERT)
        h = ht->nNextFreeElement;
    bucket *b = findBucket(ht, nullptr, 0, h);
    if (b) {
        if (flag & (HASH_NEXT_INSERT | HASH_ADD))
            return FAILURE;
        updateBucket(ht, b, pData, nDataSize);
    } else {
        b = insertBucket(ht, nullptr, 0, h, pData, nDataSize);
        // The comparison is signed, so negative keys do not move the counter: key 7 sets it to 8,
        // and adding -5 then leaves it at 8.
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
    if (!ht)
        return FAILURE;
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
    // Unlinked first, so that a destructor looking into this table no longer finds the element.
    unlinkBucket(ht, b);
    destroyBucket(ht, b);
    return SUCCESS;
}

int zend_hash_num_elements(HashTable *ht)
{
    return ht ? static_cast<int>(ht->nNumOfElements) : 0;
}

void zend_hash_destroy(HashTable *ht)
{
    if (!ht || !ht->arBuckets)
        return;
    // Each bucket leaves the table before its destructor runs.
    while (bucket *b = ht->pListHead) {
        unlinkBucket(ht, b);
        destroyBucket(ht, b);
    }
    tableFree(ht, ht->arBuckets);
    // The null array makes a second destroy return at the top.
    ht->arBuckets = nullptr;
    ht->nTableSize = 0;
}

// A null pos selects the table's own pointer, here and in the functions below. In an empty table
// the position becomes null.
void zend_hash_internal_pointer_reset_ex(HashTable *ht, HashPosition *pos)
{
    HashPosition &p = pos ? *pos : ht->pInternalPointer;
    p = ht->pListHead;
}

int zend_hash_move_forward_ex(HashTable *ht, HashPosition *pos)
{
    HashPosition &p = pos ? *pos : ht->pInternalPointer;
    // Stepping off the last element succeeds and leaves a null position; it is the next call that
    // fails.
    if (!p)
        return FAILURE;
    p = p->pListNext;
    return SUCCESS;
}

int zend_hash_get_current_data_ex(HashTable *ht, void **pData, HashPosition *pos)
{
    HashPosition p = pos ? *pos : ht->pInternalPointer;
    if (!p)
        return FAILURE;
    *pData = dataOf(p);
    return SUCCESS;
}

int zend_hash_get_current_key_ex(HashTable *ht, char **str_index, uint *str_length,
                                 ulong *num_index, zend_bool duplicate, HashPosition *pos)
{
    HashPosition p = pos ? *pos : ht->pInternalPointer;
    if (!p)
        return HASH_KEY_NON_EXISTANT;
    if (p->nKeyLength) {
        // The stored length counts the NUL, so "ab" has length 3 and 2 characters are duplicated.
        // Without duplicate the caller gets the bucket's own key, which lives no longer than the
        // bucket.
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
