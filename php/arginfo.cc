// Argument information of the module's functions and constructors, as
// php/tessarin.stub.php declares them. Functions and classes of other
// modules keep the variadic by-reference list.
#include "frontend.h"

#include <cstring>

namespace tessarin::php {
namespace {

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(runInfo, 0, 0, IS_VOID, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(objectToStringInfo, 0, 1, IS_STRING, 1)
ZEND_ARG_OBJ_INFO(0, object, TessarinObject, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(stringToObjectInfo, 0, 1, TessarinObject, 1)
ZEND_ARG_TYPE_INFO(0, ior, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(isValidInfo, 0, 1, _IS_BOOL, 1)
ZEND_ARG_TYPE_INFO(0, value, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(hasInterfaceInfo, 0, 1, _IS_BOOL, 1)
ZEND_ARG_TYPE_INFO(0, repositoryId, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(setExceptionInfo, 0, 1, IS_VOID, 0)
ZEND_ARG_OBJ_INFO(0, exception, TessarinStruct, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(sendInfo, 0, 2, TessarinRequest, 1)
ZEND_ARG_OBJ_INFO(0, proxy, TessarinObject, 0)
ZEND_ARG_TYPE_INFO(0, operation, IS_STRING, 0)
ZEND_ARG_VARIADIC_TYPE_INFO(ZEND_SEND_PREFER_REF, args, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(waitAllInfo, 0, 1, _IS_BOOL, 0)
ZEND_ARG_TYPE_INFO(0, requests, IS_ARRAY, 0)
ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, milliseconds, IS_LONG, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(waitAnyInfo, 0, 1,
                                        MAY_BE_LONG | MAY_BE_STRING | MAY_BE_NULL)
ZEND_ARG_TYPE_INFO(0, requests, IS_ARRAY, 0)
ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, milliseconds, IS_LONG, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(setTimeoutInfo, 0, 2, _IS_BOOL, 0)
ZEND_ARG_OBJ_INFO(0, proxy, TessarinObject, 0)
ZEND_ARG_TYPE_INFO(0, milliseconds, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(objectConstructorInfo, 0, 0, 1)
ZEND_ARG_TYPE_MASK(0, target, MAY_BE_OBJECT | MAY_BE_STRING, nullptr)
ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, repositoryId, IS_STRING, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(structConstructorInfo, 0, 0, 1)
ZEND_ARG_TYPE_INFO(0, repositoryId, IS_STRING, 0)
ZEND_END_ARG_INFO()

template <std::size_t N> ArgInfo of(const zend_internal_arg_info (&info)[N])
{
    return {info, static_cast<uint32_t>(N - 1)};
}

bool sameName(const std::string &name, const char *known)
{
    return name.size() == std::strlen(known) && strncasecmp(name.c_str(), known, name.size()) == 0;
}

} // namespace

ArgInfo functionArgInfo(const std::string &name)
{
    static const struct {
        const char *name;
        ArgInfo info;
    } known[] = {
        {"tessarin_run", of(runInfo)},
        {"tessarin_object_to_string", of(objectToStringInfo)},
        {"tessarin_string_to_object", of(stringToObjectInfo)},
        {"tessarin_is_valid", of(isValidInfo)},
        {"tessarin_has_interface", of(hasInterfaceInfo)},
        {"tessarin_set_exception", of(setExceptionInfo)},
        {"tessarin_send", of(sendInfo)},
        {"tessarin_wait_all", of(waitAllInfo)},
        {"tessarin_wait_any", of(waitAnyInfo)},
        {"tessarin_set_timeout", of(setTimeoutInfo)},
    };
    for (const auto &k : known)
        if (sameName(name, k.name))
            return k.info;
    return {};
}

ArgInfo constructorArgInfo(const std::string &className)
{
    for (const char *name : {"TessarinObject", "VavedObject"})
        if (sameName(className, name))
            return of(objectConstructorInfo);
    for (const char *name : {"TessarinStruct", "VavedStruct"})
        if (sameName(className, name))
            return of(structConstructorInfo);
    return {};
}

} // namespace tessarin::php
