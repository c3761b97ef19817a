/* This is a generated file, edit the .stub.php file instead.
 * Stub hash: ef8d1afbaf58e31da40fcee79014efce459a02c2 */

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_run, 0, 0, IS_VOID, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_object_to_string, 0, 1, IS_STRING, 1)
	ZEND_ARG_OBJ_INFO(0, object, TessarinObject, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(arginfo_tessarin_string_to_object, 0, 1, TessarinObject, 1)
	ZEND_ARG_TYPE_INFO(0, ior, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_is_valid, 0, 1, _IS_BOOL, 1)
	ZEND_ARG_TYPE_INFO(0, value, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_has_interface, 0, 1, _IS_BOOL, 1)
	ZEND_ARG_TYPE_INFO(0, repositoryId, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_set_exception, 0, 1, IS_VOID, 0)
	ZEND_ARG_OBJ_INFO(0, exception, TessarinStruct, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(arginfo_tessarin_send, 0, 2, TessarinRequest, 1)
	ZEND_ARG_OBJ_INFO(0, proxy, TessarinObject, 0)
	ZEND_ARG_TYPE_INFO(0, operation, IS_STRING, 0)
	ZEND_ARG_VARIADIC_TYPE_INFO(ZEND_SEND_PREFER_REF, args, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_wait_all, 0, 1, _IS_BOOL, 0)
	ZEND_ARG_TYPE_INFO(0, requests, IS_ARRAY, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, milliseconds, IS_LONG, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_tessarin_wait_any, 0, 1, MAY_BE_LONG|MAY_BE_STRING|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, requests, IS_ARRAY, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, milliseconds, IS_LONG, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_set_timeout, 0, 2, _IS_BOOL, 0)
	ZEND_ARG_OBJ_INFO(0, proxy, TessarinObject, 0)
	ZEND_ARG_TYPE_INFO(0, milliseconds, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_on_request, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, hook, IS_CALLABLE, 1)
ZEND_END_ARG_INFO()

#define arginfo_tessarin_on_reply arginfo_tessarin_on_request

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tessarin_request_context, 0, 1, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, id, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_TessarinObject___construct, 0, 0, 1)
	ZEND_ARG_TYPE_MASK(0, target, MAY_BE_OBJECT|MAY_BE_STRING, NULL)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, repositoryId, IS_STRING, 1, "null")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, key, IS_STRING, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinObject___serialize, 0, 0, IS_ARRAY, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinObject___unserialize, 0, 1, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, data, IS_ARRAY, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinObject___call, 0, 2, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, name, IS_STRING, 0)
	ZEND_ARG_TYPE_INFO(0, arguments, IS_ARRAY, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinObject___get, 0, 1, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, name, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinObject___set, 0, 2, IS_VOID, 0)
	ZEND_ARG_TYPE_INFO(0, name, IS_STRING, 0)
	ZEND_ARG_TYPE_INFO(0, value, IS_MIXED, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_VavedObject___construct arginfo_class_TessarinObject___construct

#define arginfo_class_VavedObject___serialize arginfo_class_TessarinObject___serialize

#define arginfo_class_VavedObject___unserialize arginfo_class_TessarinObject___unserialize

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_TessarinStruct___construct, 0, 0, 1)
	ZEND_ARG_TYPE_INFO(0, repositoryId, IS_STRING, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_TessarinStruct___serialize arginfo_class_TessarinObject___serialize

#define arginfo_class_TessarinStruct___unserialize arginfo_class_TessarinObject___unserialize

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinStruct___set_state, 0, 1, IS_STATIC, 0)
	ZEND_ARG_TYPE_INFO(0, properties, IS_ARRAY, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_VavedStruct___construct arginfo_class_TessarinStruct___construct

#define arginfo_class_VavedStruct___serialize arginfo_class_TessarinObject___serialize

#define arginfo_class_VavedStruct___unserialize arginfo_class_TessarinObject___unserialize

#define arginfo_class_VavedStruct___set_state arginfo_class_TessarinStruct___set_state

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_TessarinUnion___construct, 0, 0, 1)
	ZEND_ARG_TYPE_INFO(0, repositoryId, IS_STRING, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, discriminator, IS_MIXED, 0, "null")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, value, IS_MIXED, 0, "null")
ZEND_END_ARG_INFO()

#define arginfo_class_TessarinUnion___serialize arginfo_class_TessarinObject___serialize

#define arginfo_class_TessarinUnion___unserialize arginfo_class_TessarinObject___unserialize

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_TessarinAny___construct, 0, 0, 1)
	ZEND_ARG_TYPE_INFO(0, value, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, type, IS_STRING, 1, "null")
ZEND_END_ARG_INFO()

#define arginfo_class_TessarinAny___serialize arginfo_class_TessarinObject___serialize

#define arginfo_class_TessarinAny___unserialize arginfo_class_TessarinObject___unserialize

#define arginfo_class_TessarinException_getContext arginfo_class_TessarinObject___serialize

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinSystemException_getName, 0, 0, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinSystemException_getMinor, 0, 0, IS_LONG, 0)
ZEND_END_ARG_INFO()

#define arginfo_class_TessarinSystemException_getCompleted arginfo_class_TessarinSystemException_getMinor

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_TessarinUserException___construct, 0, 0, 1)
	ZEND_ARG_TYPE_INFO(0, repositoryId, IS_STRING, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, members, IS_ARRAY, 0, "[]")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, message, IS_STRING, 0, "\"\"")
ZEND_END_ARG_INFO()

#define arginfo_class_TessarinUserException_getRepositoryId arginfo_class_TessarinSystemException_getName

#define arginfo_class_TessarinUserException_getMembers arginfo_class_TessarinObject___serialize

ZEND_BEGIN_ARG_INFO_EX(arginfo_class_TessarinRequest___construct, 0, 0, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinRequest_wait, 0, 0, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, milliseconds, IS_LONG, 1, "null")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_class_TessarinRequest_isReady, 0, 0, _IS_BOOL, 0)
ZEND_END_ARG_INFO()
