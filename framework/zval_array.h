// A fixed-length argument list of script values.
#pragma once

#include <cstdint>

#include "host/engine.h"

class ZvalArray {
public:
    // `count` null slots; the filler adds one reference per element.
    explicit ZvalArray(uint32_t count);
    // `count` fresh null values, one reference each.
    ZvalArray(uint32_t count, bool filled);
    virtual ~ZvalArray();
    ZvalArray(const ZvalArray &) = delete;
    ZvalArray &operator=(const ZvalArray &) = delete;

    // Element `i` (borrowed); ZppOutOfBounds at or beyond count.
    zval *at(uint32_t i) const;
    void releaseAll();

    zval **items;
    uint32_t count;
    int owned;
};
