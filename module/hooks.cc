// tessarin_on_request, tessarin_on_reply and tessarin_request_context.
#include <cstring>

#include "bridge/hooks.h"
#include "framework/zppexception.h"
#include "module/entry.h"
#include "orb/contexts.h"

void tessarin_on_request(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)return_value;
    (void)return_value_used;
    (void)this_ptr;
    (void)tsrm_ls;
    ZPP_GUARD([&] {
        // With any argument count but one, this throws before setRequestHook is reached, so the
        // hook in force stays as it was.
        ZppValue hook = fetchSingleArgument(ZEND_NUM_ARGS());
        setRequestHook(hook);
    });
}

void tessarin_on_reply(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)return_value;
    (void)return_value_used;
    (void)this_ptr;
    (void)tsrm_ls;
    ZPP_GUARD([&] {
        ZppValue hook = fetchSingleArgument(ZEND_NUM_ARGS());
        setReplyHook(hook);
    });
}

void tessarin_request_context(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)return_value_used;
    (void)this_ptr;
    (void)tsrm_ls;
    ZPP_GUARD([&] {
        ZppValue argument = fetchSingleArgument(ZEND_NUM_ARGS());
        ZppValue result(return_value);
        // Null is the answer set beforehand: it stays when no context with this id is found.
        result.setNull();
        zval *id = argument.get();
        // The type is checked and not converted, so the string "5" is refused like a float. Ids
        // span 32 unsigned bits: 0 and 4294967295 pass, -1 and 4294967296 throw.
        if (id->type != IS_LONG || id->value.lval < 0 || id->value.lval > 0xffffffffL)
            throw ZppTypeMismatchException(__FILE__, __LINE__);
        const std::string *bytes =
            tessarin::orb::servedContext(static_cast<CORBA::ULong>(id->value.lval));
        if (!bytes)
            return;
        // Copied by length, so that NUL bytes inside the context survive. The buffer needs room
        // for one byte more than the data: a context of 3 bytes writes 4, while len stays 3.
        char *copy = tessarin_string_buffer(bytes->size());
        std::memcpy(copy, bytes->data(), bytes->size());
        copy[bytes->size()] = '\0';
        zval *v = result.get();
        v->value.str.len = static_cast<int>(bytes->size());
        v->value.str.val = copy;
        v->type = IS_STRING;
    });
}
