// The module object and the module description, the reporter of thrown
// failures and the script functions.
#pragma once

#include "framework/zppmodule.h"
#include "framework/zppvalue.h"
#include "state/globals.h"

class TessarinModule : public ZppModule {
public:
    // Allocates the per-thread slot, then registers TessarinObject
    // (alias VavedObject), TessarinStruct (alias VavedStruct) and
    // TessarinRequest.
    void startup() override;
    ZppGlobals *createGlobals() override;
};

// The entry-point guard's reporter with tessarin.Exceptions on: hands the
// failure being handled to the front end as a thrown exception
// (tessarin_throw), described by "class" (TessarinException,
// TessarinSystemException or TessarinUserException), "message" (the text
// of the warning it replaces), "context" (what the failure concerned:
// "operation", "target" with "id" and "address", "repository", where known),
// "name", "minor" and "completed" of a system exception, "id" and "members"
// of a user exception.
bool reportThrownFailure(const char *file, int line);

// Common first step of the one-argument script functions: the argument, or
// ZppWrongParameterCount.
ZppValue fetchSingleArgument(int argumentCount);

// Script functions.
void tessarin_run(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_object_to_string(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_string_to_object(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_is_valid(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_has_interface(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_set_exception(INTERNAL_FUNCTION_PARAMETERS);
// Deferred requests and per-proxy timeouts (module/deferred.cc).
void tessarin_send(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_wait_all(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_wait_any(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_set_timeout(INTERNAL_FUNCTION_PARAMETERS);
// Call hooks and the served request's contexts (module/hooks.cc).
void tessarin_on_request(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_on_reply(INTERNAL_FUNCTION_PARAMETERS);
void tessarin_request_context(INTERNAL_FUNCTION_PARAMETERS);

// The module description that get_module returns.
extern zend_module_entry tessarin_module_entry;
