// The one-argument script functions: object references to strings and back,
// the binding test, the repository's interface test and the pending user
// exception of a served request.
#include <cstring>
#include <memory>

#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zppmodule.h"
#include "framework/zppobject.h"
#include "module/entry.h"
#include "state/corba_guard.h"

#include "bridge/object.h"
#include "convert/struct.h"

// The casts only silence warnings about unused parameters; a function that uses the macro may
// still write to return_value. The last line has no semicolon, as the caller supplies it.
#define TESSARIN_UNUSED_FUNCTION_PARAMETERS                                                        \
    (void)return_value;                                                                            \
    (void)return_value_used;                                                                       \
    (void)this_ptr;                                                                                \
    (void)tsrm_ls

void tessarin_object_to_string(INTERNAL_FUNCTION_PARAMETERS)
{
    TESSARIN_UNUSED_FUNCTION_PARAMETERS;
    ZPP_GUARD([&] {
        ZppValue argument = fetchSingleArgument(ZEND_NUM_ARGS());
        TessarinObject *object = ZppClassStatic<TessarinObject>::get(argument);
        ZppValue result(return_value);
        TESSARIN_CORBA_GUARD([&] {
            // The String_var frees the text when this inner lambda ends, so the result has to be
            // set before that.
            CORBA::String_var ior = object->toString();
            result.setString(ior.in());
        });
    });
}

void tessarin_string_to_object(INTERNAL_FUNCTION_PARAMETERS)
{
    TESSARIN_UNUSED_FUNCTION_PARAMETERS;
    ZPP_GUARD([&] {
        ZppValue argument = fetchSingleArgument(ZEND_NUM_ARGS());
        ZppValue result(return_value);
        // The script gets this null whenever newFromIOR leaves the result untouched.
        result.setNull();
        TessarinObject::newFromIOR(argument, result);
    });
}

void tessarin_is_valid(INTERNAL_FUNCTION_PARAMETERS)
{
    TESSARIN_UNUSED_FUNCTION_PARAMETERS;
    ZPP_GUARD([&] {
        ZppValue argument = fetchSingleArgument(ZEND_NUM_ARGS());
        // A value without a native object in the store is an ordinary false here and no error:
        // find then gives null, and usable() is asked only of an object that was found.
        ZppObject *object = ZppModule::instance()->globals()->objectStore()->find(argument);
        ZppValue result(return_value);
        result.setBool(object && object->usable() ? 1 : 0);
    });
}

void tessarin_has_interface(INTERNAL_FUNCTION_PARAMETERS)
{
    TESSARIN_UNUSED_FUNCTION_PARAMETERS;
    ZPP_GUARD([&] {
        ZppValue argument = fetchSingleArgument(ZEND_NUM_ARGS());
        ZppValue result(return_value);
        // False is set before the first step that can leave early, so each early return below
        // needs no answer of its own.
        result.setBool(0);
        const char *id = argument.string();
        // With a NUL byte inside, the lookup would answer for its first part.
        if (std::strlen(id) != static_cast<std::size_t>(argument.get()->value.str.len))
            return;
        // No CORBA call guard: a CORBA exception is the entry-point guard's
        // to report, and the answer stays false.
        CORBA::Repository_ptr repository = TessarinGlobals::current()->repository();
        // The two _var variables release their references on every way out, exceptions included.
        // The repository is a plain _ptr that this function does not release.
        CORBA::Contained_var found = repository->lookup_id(id);
        if (CORBA::is_nil(found))
            return;
        // The repository also holds structs, exceptions, operations and other definitions under
        // ids. For those _narrow gives nil, and the answer stays false although the id was found.
        CORBA::InterfaceDef_var interface = CORBA::InterfaceDef::_narrow(found.in());
        if (!CORBA::is_nil(interface))
            result.setBool(1);
    });
}

void tessarin_set_exception(INTERNAL_FUNCTION_PARAMETERS)
{
    TESSARIN_UNUSED_FUNCTION_PARAMETERS;
    ZPP_GUARD([&] {
        ZppValue argument = fetchSingleArgument(ZEND_NUM_ARGS());
        TessarinStruct *exception = ZppClassStatic<TessarinStruct>::get(argument);
        // The struct is converted to an Any before setPendingException is entered, so a conversion
        // that throws leaves an exception set earlier in place.
        TESSARIN_CORBA_GUARD(
            [&] { TessarinGlobals::current()->setPendingException(exception->toExceptionAny()); });
    });
}
