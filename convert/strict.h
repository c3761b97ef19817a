// tessarin.StrictTypes: a value that would not convert without loss to its
// IDL type is a TypeError (naming the operation and parameter where a call
// is being made), and a struct member that the type lacks an Error, in place
// of the conversions that PHP 4 scripts relied on.
#pragma once

#include "framework/zppexception.h"
#include "host/engine.h"
#include "orb/corba.h"

#include <string>

// PHP's TypeError, raised whatever tessarin.Exceptions says.
class TessarinTypeError : public ZppError {
public:
    using ZppError::ZppError;
};

// PHP's Error: a misspelt struct member and the like.
class TessarinStrictError : public ZppError {
public:
    using ZppError::ZppError;
};

bool strictTypesEnabled();

// A value's type as PHP's messages name it: "int", "string", ..., its class.
std::string phpTypeName(zval *v);

// Throws TessarinTypeError unless `v` converts to `type` (not an alias)
// without loss. Call only with strict types on.
void requireLossless(zval *v, CORBA::TypeCode_ptr type);

// "add(): Argument #1 ($a)" while an argument converts, "Value" otherwise.
std::string valueDescription();

// The argument being converted, for the messages: held while it is.
class ArgumentInConversion {
public:
    // `operation` and `parameter` are borrowed for the scope's length.
    ArgumentInConversion(const char *operation, unsigned index, const char *parameter);
    ~ArgumentInConversion();
    ArgumentInConversion(const ArgumentInConversion &) = delete;
    ArgumentInConversion &operator=(const ArgumentInConversion &) = delete;

private:
    const ArgumentInConversion *outer_;
    const char *operation_;
    unsigned index_;
    const char *parameter_;

    friend std::string valueDescription();
};
