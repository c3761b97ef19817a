// The module's functions and classes are registered by the names the module
// lists, with shared handlers, so gen_stub.php's function entries do not fit:
// its argument information (tessarin_arginfo.h, from tessarin.stub.php) is
// looked up here by name. Functions and classes of other modules keep the
// variadic by-reference list.
#include "frontend.h"
#include "tessarin_arginfo.h"

#include <cstring>

namespace tessarin::php {
namespace {

template <std::size_t N> ArgInfo of(const zend_internal_arg_info (&info)[N])
{
    // Entry 0 of a PHP argument table holds the return type and the required count, so it is not
    // counted as an argument: objectConstructorInfo has 3 entries and gives 2.
    return {info, static_cast<uint32_t>(N - 1)};
}

bool sameName(const std::string &name, const char *known)
{
    // Comparing the lengths first keeps a prefix such as "tessarin_run" from matching a longer
    // name. Case is ignored, as PHP does for function and class names.
    return name.size() == std::strlen(known) && strncasecmp(name.c_str(), known, name.size()) == 0;
}

} // namespace

ArgInfo functionArgInfo(const std::string &name)
{
    static const struct {
        const char *name;
        ArgInfo info;
    } known[] = {
        {"tessarin_run", of(arginfo_tessarin_run)},
        {"tessarin_object_to_string", of(arginfo_tessarin_object_to_string)},
        {"tessarin_string_to_object", of(arginfo_tessarin_string_to_object)},
        {"tessarin_is_valid", of(arginfo_tessarin_is_valid)},
        {"tessarin_has_interface", of(arginfo_tessarin_has_interface)},
        {"tessarin_set_exception", of(arginfo_tessarin_set_exception)},
        {"tessarin_peer_certificate", of(arginfo_tessarin_peer_certificate)},
        {"tessarin_send", of(arginfo_tessarin_send)},
        {"tessarin_wait_all", of(arginfo_tessarin_wait_all)},
        {"tessarin_wait_any", of(arginfo_tessarin_wait_any)},
        {"tessarin_set_timeout", of(arginfo_tessarin_set_timeout)},
        {"tessarin_on_request", of(arginfo_tessarin_on_request)},
        {"tessarin_on_reply", of(arginfo_tessarin_on_reply)},
        {"tessarin_request_context", of(arginfo_tessarin_request_context)},
    };
    for (const auto &k : known)
        if (sameName(name, k.name))
            return k.info;
    return {};
}

ArgInfo constructorArgInfo(const std::string &className)
{
    static const struct {
        const char *name;
        ArgInfo info;
    } known[] = {
        {"TessarinObject", of(arginfo_class_TessarinObject___construct)},
        {"VavedObject", of(arginfo_class_VavedObject___construct)},
        {"TessarinStruct", of(arginfo_class_TessarinStruct___construct)},
        {"VavedStruct", of(arginfo_class_VavedStruct___construct)},
        {"TessarinUnion", of(arginfo_class_TessarinUnion___construct)},
        {"TessarinAny", of(arginfo_class_TessarinAny___construct)},
    };
    for (const auto &k : known)
        if (sameName(className, k.name))
            return k.info;
    return {};
}

} // namespace tessarin::php
