// The body of a script function, inside the entry-point guard.
#pragma once

#include "framework/zppexception.h"
#include "framework/zppvalue.h"

// Runs `body(result)` as ZPP_GUARD does, `result` sharing the script's
// return value, null until the body sets it.
template <typename Body>
void zppFunction(const char *file, int line, BorrowedZval returnValue, Body &&body)
{
    zppGuard(file, line, [&] {
        ZppValue result(returnValue);
        result.setNull();
        body(result);
    });
}

#define ZPP_FUNCTION_BODY(returnValue, ...)                                                        \
    ::zppFunction(__FILE__, __LINE__, returnValue, __VA_ARGS__)
