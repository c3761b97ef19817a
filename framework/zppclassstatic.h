// Typed lookup of the native object behind a script value. T provides
// `static ZppClass *zppClass()` (its main descriptor) and
// `static const char *zppAliasName()`.
#pragma once

#include <strings.h>

#include "framework/zppexception.h"
#include "framework/zppmodule.h"
#include "framework/zppobject.h"
#include "framework/zppvalue.h"

template <typename T> class ZppClassStatic {
public:
    // The native T bound to `value`, never null.
    static T *get(ZppValue &value)
    {
        if (value.type() != IS_OBJECT)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        const char *name = value.className();
        if (strcasecmp(name, T::zppAliasName()) != 0 &&
            strcasecmp(name, T::zppClass()->name()) != 0)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        ZppObject *object = ZppModule::instance()->globals()->objectStore()->find(value);
        if (!object)
            throw ZppNullPointerException(__FILE__, __LINE__);
        return static_cast<T *>(object);
    }
};
