// In-place conversions with the engine's rules. They never fail: every
// type has a defined result for every target.
#include "state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessarin_engine {

using tessarin::host::detail::noteWrite;

namespace {

// Gives 1 for a table with elements and 0 for an empty one; a null table counts as empty, since
// zend_hash_num_elements returns 0 for it.
long tableTruth(HashTable *ht)
{
    return zend_hash_num_elements(ht) ? 1 : 0;
}

// Doubles are truncated toward zero; NaN, infinities and values outside the
// range of long give 0 instead of an undefined conversion.
long doubleToLong(double d)
{
    // The bounds are 2^63 and -2^63, both exact as doubles. The upper one is excluded because the
    // largest long is 2^63 - 1, the lower one is itself a valid long.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return 0;
    return static_cast<long>(d);
}

// Overwrites the value without releasing what it held, so a table must be destroyed before the
// call. The text is copied, which lets callers pass a local buffer; an empty text allocates
// nothing and shares empty_string.
void setString(zval *op, const char *text)
{
    op->value.str.len = static_cast<int>(std::strlen(text));
    op->value.str.val = op->value.str.len ? _estrndup(text, op->value.str.len) : empty_string;
    op->type = IS_STRING;
}

} // namespace

void convert_to_long(zval *op)
{
    noteWrite(op, op->type != IS_LONG);
    long n = 0;
    switch (op->type) {
    case IS_NULL:
        break;
    case IS_LONG:
    case IS_BOOL:
    case IS_RESOURCE:
        n = op->value.lval;
        break;
    case IS_DOUBLE:
        n = doubleToLong(op->value.dval);
        break;
    // "12abc" gives 12 and "abc" gives 0. Digits beyond the range of long stop at its largest or
    // smallest value, whereas a double out of range gives 0.
    case IS_STRING:
        // Leading white space, a sign and decimal digits; the rest is ignored.
        n = op->value.str.val ? std::strtol(op->value.str.val, nullptr, 10) : 0;
        break;
    case IS_ARRAY:
        n = tableTruth(op->value.ht);
        break;
    case IS_OBJECT:
        n = tableTruth(op->value.obj.properties);
        break;
    }
    // Comes after the switch, which still reads the string or table released here, and before the
    // stores, because it leaves the value IS_NULL.
    _zval_dtor(op);
    op->value.lval = n;
    op->type = IS_LONG;
}

void convert_to_double(zval *op)
{
    noteWrite(op, op->type != IS_DOUBLE);
    double d = 0;
    switch (op->type) {
    case IS_NULL:
        break;
    case IS_LONG:
    case IS_BOOL:
    case IS_RESOURCE:
        d = static_cast<double>(op->value.lval);
        break;
    case IS_DOUBLE:
        d = op->value.dval;
        break;
    case IS_STRING:
        // Reads the longest numeric prefix, exponent included: "1.5e3x" gives 1500.
        d = op->value.str.val ? std::strtod(op->value.str.val, nullptr) : 0;
        break;
    case IS_ARRAY:
        d = static_cast<double>(tableTruth(op->value.ht));
        break;
    case IS_OBJECT:
        d = static_cast<double>(tableTruth(op->value.obj.properties));
        break;
    }
    _zval_dtor(op);
    op->value.dval = d;
    op->type = IS_DOUBLE;
}

void convert_to_boolean(zval *op)
{
    noteWrite(op, op->type != IS_BOOL);
    long b = 0;
    switch (op->type) {
    case IS_NULL:
        break;
    case IS_LONG:
    case IS_BOOL:
    case IS_RESOURCE:
        b = op->value.lval != 0;
        break;
    case IS_DOUBLE:
        // NaN compares unequal to zero and so is true; -0.0 is false.
        b = op->value.dval != 0.0;
        break;
    case IS_STRING:
        // Only "" and "0" are false; "00", "0.0" and " 0" are true. The length is tested before
        // the first character is read.
        b = !(op->value.str.len == 0 || (op->value.str.len == 1 && op->value.str.val[0] == '0'));
        break;
    case IS_ARRAY:
        b = tableTruth(op->value.ht);
        break;
    case IS_OBJECT:
        b = tableTruth(op->value.obj.properties);
        break;
    }
    _zval_dtor(op);
    op->value.lval = b;
    op->type = IS_BOOL;
}

void _convert_to_string(zval *op)
{
    if (op->type != IS_STRING)
        noteWrite(op, true);
    char buf[64];
    switch (op->type) {
    case IS_STRING:
        return;
    case IS_NULL:
        setString(op, "");
        return;
    case IS_BOOL:
        setString(op, op->value.lval ? "1" : "");
        return;
    case IS_LONG:
        std::snprintf(buf, sizeof buf, "%ld", op->value.lval);
        setString(op, buf);
        return;
    case IS_RESOURCE:
        std::snprintf(buf, sizeof buf, "Resource id #%ld", op->value.lval);
        setString(op, buf);
        return;
    case IS_DOUBLE:
        // At most 14 significant digits, without trailing zeros: 0.5 gives "0.5", 1e14 gives
        // "1E+14".
        std::snprintf(buf, sizeof buf, "%.14G", op->value.dval);
        setString(op, buf);
        return;
    case IS_ARRAY:
        // Must precede setString, which overwrites the only pointer to the table held here.
        _zval_dtor(op);
        setString(op, "Array");
        return;
    case IS_OBJECT:
        _zval_dtor(op);
        setString(op, "Object");
        return;
    }
}

} // namespace tessarin_engine
