// Counted handles on script values and views of their tables.
#pragma once

#include <memory>

#include "host/borrowed.h"
#include "host/engine.h"

class ZppObject;

// A script value that a parameter borrows: the callee takes no reference
// over (and adds its own to keep one). A plain zval* parameter is one whose
// reference the callee takes over, or an engine handler's fixed signature.
using BorrowedZval = tessarin::host::Borrowed<zval>;
using BorrowedConstZval = tessarin::host::Borrowed<const zval>;

// A script value record from the request allocator: refcount 1, not a
// reference, type null.
zval *newValue();
// Adds a reference (null is ignored); returns `v`.
zval *addRef(BorrowedZval v);
// Drops a reference (null is ignored); destroys the value at zero.
void releaseValue(zval *v);

// View of a host hash table: a script array's elements or a script object's
// properties. The value that holds the table owns it, never the view.
class ZvalHash {
public:
    explicit ZvalHash(HashTable *table) : table_(table) {}
    ZvalHash(const ZvalHash &) = delete;
    ZvalHash &operator=(const ZvalHash &) = delete;

    HashTable *table() const { return table_; }

private:
    HashTable *table_;
};

// The views that ZppValue hands out.
class ZvalHashView : public ZvalHash {
public:
    using ZvalHash::ZvalHash;
};

// One counted reference on a script value. Setters write in place, so every
// other holder of the same value sees the new content.
class ZppValue {
public:
    ZppValue() = default;
    explicit ZppValue(BorrowedZval value);
    ~ZppValue();
    ZppValue(const ZppValue &) = delete;
    ZppValue(ZppValue &&other) noexcept;
    // Takes over `other`'s reference; the one held before goes last.
    ZppValue &operator=(ZppValue &&other) noexcept;
    ZppValue &operator=(const ZppValue &other);
    ZppValue &operator=(BorrowedZval value);

    // Takes over one reference that the caller owns.
    static ZppValue adopt(zval *value);
    // A copy of `v` (strings and arrays duplicated) with one reference,
    // owned by the caller.
    static zval *copyValue(BorrowedZval v);

    zval *get() const { return value_; }
    bool empty() const { return value_ == nullptr; }
    // IS_NULL when empty.
    int type() const;

    void release();
    // Hands the value and this handle's reference to the caller.
    zval *detach();

    // Strict reads: the value must be of exactly that type, else
    // ZppTypeMismatchException.
    const char *className() const;
    ZvalHash *properties();
    ZvalHash *array();
    // The tables those views show, without making a view (for hot paths).
    HashTable *propertyTable() const;
    HashTable *arrayTable() const;
    const char *string() const;

    zval *setNull();
    void setBool(unsigned char b);
    void setLong(long n);
    void setString(const char *s);
    void setEmptyArray();
    // Makes the value a new script object of the native object's class,
    // bound to it.
    void setObject(ZppObject *object);

    bool addProperty(const char *name, const char *s);
    bool addProperty(const char *name, const ZppValue &other);
    bool append(const char *s);

private:
    void reset();
    void requireType(int type, int line) const;

    zval *value_ = nullptr;
    std::unique_ptr<ZvalHash> view_;
};
