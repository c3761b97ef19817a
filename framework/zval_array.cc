/*
 * Holds argument values in one allocated block, releasing each element's reference and then the
 * block itself.
 */
#include "framework/zval_array.h"

#include "framework/zppexception.h"
#include "framework/zppvalue.h"

ZvalArray::ZvalArray(uint32_t n)
    : items(static_cast<zval **>(_emalloc(sizeof(zval *) * (n ? n : 1)))), count(n), owned(1)
{
    for (uint32_t i = 0; i < count; ++i)
        items[i] = nullptr;
}

ZvalArray::ZvalArray(uint32_t n, bool filled) : ZvalArray(n)
{
    if (!filled)
        return;
    // The delegated constructor has finished, so if newValue throws, the destructor still runs and
    // skips the null slots.
    for (uint32_t i = 0; i < count; ++i)
        items[i] = newValue();
}

ZvalArray::~ZvalArray()
{
    if (owned == 1)
        releaseAll();
}

zval *ZvalArray::at(uint32_t i) const
{
    if (i >= count)
        throw ZppOutOfBounds(__FILE__, __LINE__);
    return items[i];
}

void ZvalArray::releaseAll()
{
    for (uint32_t i = 0; i < count; ++i) {
        releaseValue(items[i]);
        items[i] = nullptr;
    }
    // With no count and no block left, a second call does nothing.
    count = 0;
    if (items)
        _efree(items);
    items = nullptr;
}
