/*
 * Adds or overwrites entries of a script array: the text and number forms wrap their argument in a
 * new value and pass it to the first form, which hands the reference to the hash table.
 */
#include "module/keyed.h"

#include <cstring>

void putKey(ZppValue &array, const char *key, ZppValue value)
{
    zval *raw = value.detach();
    // The key's length counts its closing NUL, so "id" goes in as 3.
    if (zend_hash_add_or_update(array.array()->table(), key,
                                static_cast<uint>(std::strlen(key) + 1), &raw, sizeof raw, nullptr,
                                HASH_UPDATE) != SUCCESS)
        releaseValue(raw);
}

void putKey(ZppValue &array, const char *key, const std::string &text)
{
    ZppValue value = ZppValue::adopt(newValue());
    value.setString(text.c_str());
    putKey(array, key, std::move(value));
}

void putKey(ZppValue &array, const char *key, long n)
{
    ZppValue value = ZppValue::adopt(newValue());
    value.setLong(n);
    putKey(array, key, std::move(value));
}
