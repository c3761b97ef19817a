// The engine calls a module is written against: the value record, hash
// tables, per-thread resources, resource lists, classes with overload
// handlers, settings, argument fetching and warnings, with the names and
// calling conventions of the thread-safe 4.2 engine (module API 20020429).
//
// Everything lives in namespace tessarin_engine so that a front end that
// also includes another engine's headers never sees these declarations; a
// module includes this header and uses the names unqualified. The functions
// have C linkage and are exported by libtessarin_host, which binds its own
// calls internally.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/engine_names.h"

#define TESSARIN_ENGINE_API __attribute__((visibility("default")))

// Thread context threading, as in the thread-safe engine build.
#define TSRMLS_D void ***tsrm_ls
#define TSRMLS_DC , TSRMLS_D
#define TSRMLS_C tsrm_ls
#define TSRMLS_CC , TSRMLS_C
#define TSRMLS_FETCH() void ***tsrm_ls = (void ***)::tessarin_engine::ts_resource_ex(0, nullptr)

#define SUCCESS 0
#define FAILURE -1

#define E_ERROR 1
#define E_WARNING 2
#define E_NOTICE 8

#define ZEND_MODULE_API_NO 20020429

namespace tessarin_engine {

typedef unsigned char zend_uchar;
typedef unsigned short zend_ushort;
typedef unsigned char zend_bool;
typedef unsigned int uint;
typedef unsigned long ulong;
typedef int ts_rsrc_id;
typedef unsigned long THREAD_T;

struct _zval_struct;
struct _hashtable;
struct _zend_class_entry;
struct _zend_llist;
struct _zend_module_entry;
struct _zend_ini_entry;
typedef _zval_struct zval;
typedef _hashtable HashTable;
typedef _zend_class_entry zend_class_entry;
typedef _zend_llist zend_llist;
typedef _zend_module_entry zend_module_entry;
typedef _zend_ini_entry zend_ini_entry;

// ---------------------------------------------------------------- values

enum : zend_uchar {
    IS_NULL = 0,
    IS_LONG = 1,
    IS_DOUBLE = 2,
    IS_STRING = 3,
    IS_ARRAY = 4,
    IS_OBJECT = 5,
    IS_BOOL = 6,
    IS_RESOURCE = 7,
};

struct zend_object {
    zend_class_entry *ce;
    HashTable *properties;
};

union zvalue_value {
    long lval;
    double dval;
    struct {
        char *val;
        int len;
    } str;
    HashTable *ht;
    zend_object obj;
};

struct _zval_struct {
    zvalue_value value;
    zend_uchar type;
    zend_uchar is_ref;
    zend_ushort refcount;
};

// ----------------------------------------------------------- hash tables

typedef void (*dtor_func_t)(void *pDest);

struct bucket;

// Ordered hash table. Data is stored by copy (nDataSize bytes); tables of
// script values store zval* and have the value destructor installed.
// The fields below the line are the engine's own: a table whose keys are
// 0 .. n-1 in order keeps pointer-sized data in one array (packed), other
// tables chain buckets; a table is packed until a key or a removal breaks
// the order. Data pointers and positions last until the table next changes.
struct _hashtable {
    uint nNumOfElements;
    ulong nNextFreeElement;
    dtor_func_t pDestructor;
    zend_bool persistent;
    // ---
    uint nTableSize;
    uint nTableMask;
    bucket *pInternalPointer;
    bucket *pListHead;
    bucket *pListTail;
    bucket **arBuckets;
    zval *arPacked;   // packed: element i at arPacked[i]; made at the first insert
    zend_bool packed; // nTableSize is then arPacked's (or arCompact's) capacity
    // packed, a list of integers only, appended in bulk: element i is the
    // integer arCompact[i] (arPacked null); cells are made at the first
    // other use.
    int32_t *arCompact;
};

typedef bucket *HashPosition;

#define HASH_UPDATE (1 << 0)
#define HASH_ADD (1 << 1)
#define HASH_NEXT_INSERT (1 << 2)
#define HASH_DEL_KEY 0
#define HASH_DEL_INDEX 1

#define HASH_KEY_IS_STRING 1
#define HASH_KEY_IS_LONG 2
#define HASH_KEY_NON_EXISTANT 3

// ----------------------------------------------------------- linked list

typedef void (*llist_dtor_func_t)(void *);

struct zend_llist_element {
    zend_llist_element *next;
    zend_llist_element *prev;
    char data[1]; // really `size` bytes
};

struct _zend_llist {
    zend_llist_element *head;
    zend_llist_element *tail;
    size_t count;
    size_t size;
    llist_dtor_func_t dtor;
    unsigned char persistent;
    zend_llist_element *traverse_ptr;
};

// ------------------------------------------------------------ overloading

enum { OE_IS_ARRAY = 1 << 0, OE_IS_OBJECT = 1 << 1, OE_IS_METHOD = 1 << 2 };

enum { BP_VAR_R = 0, BP_VAR_W = 1 };

struct zend_overloaded_element {
    int type;
    zval element;
};

struct zend_property_reference {
    int type; // BP_VAR_R or BP_VAR_W; not read by modules
    zval *object;
    zend_llist *elements_list; // of zend_overloaded_element
};

// ------------------------------------------------------- functions, classes

#define INTERNAL_FUNCTION_PARAMETERS                                                               \
    int ht, ::tessarin_engine::zval *return_value, ::tessarin_engine::zval *this_ptr,              \
        int return_value_used TSRMLS_DC
#define INTERNAL_FUNCTION_PARAM_PASSTHRU ht, return_value, this_ptr, return_value_used TSRMLS_CC
#define ZEND_NUM_ARGS() (ht)

typedef void (*zend_internal_function_handler)(INTERNAL_FUNCTION_PARAMETERS);

struct zend_function_entry {
    const char *fname;
    zend_internal_function_handler handler;
    unsigned char *func_arg_types;
};

typedef void (*zend_call_handler)(INTERNAL_FUNCTION_PARAMETERS,
                                  zend_property_reference *property_reference);
typedef zval (*zend_property_get_handler)(zend_property_reference *property_reference);
typedef int (*zend_property_set_handler)(zend_property_reference *property_reference, zval *value);

// A module zeroes the whole entry and sets name, name_length,
// builtin_functions and the handlers; the engine fills the rest when the
// entry is registered. The engine keeps the pointer it was given.
struct _zend_class_entry {
    char type;
    char *name;
    uint name_length;
    zend_function_entry *builtin_functions;
    zend_call_handler handle_function_call;
    zend_property_get_handler handle_property_get;
    zend_property_set_handler handle_property_set;
    // ---
    void *engine_data; // the engine's method table and script methods
};

// --------------------------------------------------------------- settings

#define PHP_INI_USER (1 << 0)
#define PHP_INI_PERDIR (1 << 1)
#define PHP_INI_SYSTEM (1 << 2)
#define PHP_INI_ALL (PHP_INI_USER | PHP_INI_PERDIR | PHP_INI_SYSTEM)

#define ZEND_INI_STAGE_STARTUP (1 << 0)
#define ZEND_INI_STAGE_RUNTIME (1 << 4)

#define ZEND_INI_MH(name)                                                                          \
    int name(::tessarin_engine::zend_ini_entry *entry, char *new_value,                            \
             ::tessarin_engine::uint new_value_length, void *mh_arg1, void *mh_arg2,               \
             void *mh_arg3, int stage TSRMLS_DC)
#define ZEND_INI_DISP(name) void name(::tessarin_engine::zend_ini_entry *ini_entry, int type)

typedef ZEND_INI_MH((*zend_ini_modify_handler));
typedef ZEND_INI_DISP((*zend_ini_displayer));

struct _zend_ini_entry {
    int module_number;
    int modifyable;
    const char *name;
    uint name_length; // counts the NUL
    zend_ini_modify_handler on_modify;
    void *mh_arg1;
    void *mh_arg2;
    void *mh_arg3;
    char *value; // null: no value
    uint value_length;
    char *orig_value;
    uint orig_value_length;
    int modified;
    zend_ini_displayer displayer;
};

// ------------------------------------------------------------------ module

#define INIT_FUNC_ARGS int type, int module_number TSRMLS_DC
#define SHUTDOWN_FUNC_ARGS int type, int module_number TSRMLS_DC
#define ZEND_MODULE_INFO_FUNC_ARGS ::tessarin_engine::zend_module_entry *zend_module TSRMLS_DC

#define MODULE_PERSISTENT 1
#define MODULE_TEMPORARY 2

struct _zend_module_entry {
    unsigned short size;
    unsigned int zend_api;
    unsigned char zend_debug;
    unsigned char zts;
    const char *name;
    zend_function_entry *functions;
    int (*module_startup_func)(INIT_FUNC_ARGS);
    int (*module_shutdown_func)(SHUTDOWN_FUNC_ARGS);
    int (*request_startup_func)(INIT_FUNC_ARGS);
    int (*request_shutdown_func)(SHUTDOWN_FUNC_ARGS);
    void (*info_func)(ZEND_MODULE_INFO_FUNC_ARGS);
    const char *version;
    // owned by the engine
    int (*global_startup_func)(void);
    int (*global_shutdown_func)(void);
    int globals_id;
    int module_started;
    unsigned char type;
    void *handle;
    int module_number;
};

typedef zend_module_entry *(*get_module_func)(void);

// ------------------------------------------------------------ thread slots

typedef void (*ts_allocate_ctor)(void *slot, void ***tsrm_ls);
typedef void (*ts_allocate_dtor)(void *slot, void ***tsrm_ls);

typedef void (*rsrc_dtor_func_t)(void *ptr);

// Not of the old engine: what a thread's engine calls work in (its
// per-thread slots, its request, its sinks), so that another thread can
// work in its place while it waits; never two at once.
struct tessarin_thread_state {
    void *resources;
    void *request;
    void *sink;
    void *innermost;
    int watching;
    int watchingTables;
};

// ============================================================== the calls

extern "C" {

// memory of the current thread's request
TESSARIN_ENGINE_API void *_emalloc(size_t size);
TESSARIN_ENGINE_API void _efree(void *ptr);
TESSARIN_ENGINE_API char *_estrdup(const char *s);
TESSARIN_ENGINE_API char *_estrndup(const char *s, uint length);
TESSARIN_ENGINE_API char *_strdup(const char *s); // system heap

// values
TESSARIN_ENGINE_API extern char *empty_string;
TESSARIN_ENGINE_API void _zval_dtor(zval *zvalue); // leaves the value IS_NULL
TESSARIN_ENGINE_API void _zval_ptr_dtor(zval **zval_ptr);
TESSARIN_ENGINE_API void _zval_copy_ctor(zval *zvalue);
TESSARIN_ENGINE_API int _array_init(zval *arg);
TESSARIN_ENGINE_API int _object_init_ex(zval *arg, zend_class_entry *class_type TSRMLS_DC);
TESSARIN_ENGINE_API void convert_to_long(zval *op);
TESSARIN_ENGINE_API void convert_to_double(zval *op);
TESSARIN_ENGINE_API void convert_to_boolean(zval *op);
TESSARIN_ENGINE_API void _convert_to_string(zval *op);
TESSARIN_ENGINE_API int add_property_string_ex(zval *arg, const char *key, uint key_len,
                                               const char *str, int duplicate);
TESSARIN_ENGINE_API int add_property_zval_ex(zval *arg, const char *key, uint key_len, zval *value);
TESSARIN_ENGINE_API int add_next_index_string(zval *arg, const char *str, int duplicate);
TESSARIN_ENGINE_API int add_next_index_long(zval *arg, long n);
TESSARIN_ENGINE_API int add_next_index_double(zval *arg, double d);
TESSARIN_ENGINE_API void zval_ptr_dtor_wrapper(void *zval_pp); // the tables' value destructor
// Not of the old engine: n 32-bit integers appended to an array at once, as
// n add_next_index_long calls would append them.
TESSARIN_ENGINE_API int tessarin_add_next_index_int32s(zval *arg, const int32_t *src, uint n);
// Not of the old engine: room for a string of `length` bytes and its NUL, to
// be freed with efree like an emalloc'd block. A large one may be memory the
// front end lends, so that the string becomes the front end's without a copy.
TESSARIN_ENGINE_API char *tessarin_string_buffer(size_t length);

// hash tables; 0 (SUCCESS) means found or done
TESSARIN_ENGINE_API int zend_hash_init(HashTable *ht, uint nSize, void *pHashFunction,
                                       dtor_func_t pDestructor, int persistent);
TESSARIN_ENGINE_API int zend_hash_find(HashTable *ht, const char *arKey, uint nKeyLength,
                                       void **pData);
TESSARIN_ENGINE_API int zend_hash_index_find(HashTable *ht, ulong h, void **pData);
TESSARIN_ENGINE_API int zend_hash_add_or_update(HashTable *ht, const char *arKey, uint nKeyLength,
                                                void *pData, uint nDataSize, void **pDest,
                                                int flag);
TESSARIN_ENGINE_API int zend_hash_index_update_or_next_insert(HashTable *ht, ulong h, void *pData,
                                                              uint nDataSize, void **pDest,
                                                              int flag);
TESSARIN_ENGINE_API int zend_hash_next_index_insert(HashTable *ht, void *pData, uint nDataSize,
                                                    void **pDest);
TESSARIN_ENGINE_API int zend_hash_del_key_or_index(HashTable *ht, const char *arKey,
                                                   uint nKeyLength, ulong h, int flag);
TESSARIN_ENGINE_API int zend_hash_num_elements(HashTable *ht);
// Not of the old engine: elements first .. first + n - 1 of a list of script
// values (keys 0 .. count-1), all integers, each narrowed to 32 bits as a
// cast does, into dst; FAILURE (dst then means nothing) for any other table
// or range, which the caller reads element by element.
TESSARIN_ENGINE_API int tessarin_hash_copy_int32s(HashTable *ht, uint first, uint n, int32_t *dst);
TESSARIN_ENGINE_API void zend_hash_destroy(HashTable *ht);
TESSARIN_ENGINE_API void zend_hash_internal_pointer_reset_ex(HashTable *ht, HashPosition *pos);
TESSARIN_ENGINE_API int zend_hash_move_forward_ex(HashTable *ht, HashPosition *pos);
TESSARIN_ENGINE_API int zend_hash_get_current_data_ex(HashTable *ht, void **pData,
                                                      HashPosition *pos);
TESSARIN_ENGINE_API int zend_hash_get_current_key_ex(HashTable *ht, char **str_index,
                                                     uint *str_length, ulong *num_index,
                                                     zend_bool duplicate, HashPosition *pos);

// linked lists
TESSARIN_ENGINE_API void zend_llist_init(zend_llist *l, size_t size, llist_dtor_func_t dtor,
                                         unsigned char persistent);
TESSARIN_ENGINE_API void zend_llist_add_element(zend_llist *l, void *element);
TESSARIN_ENGINE_API void zend_llist_destroy(zend_llist *l);
TESSARIN_ENGINE_API int zend_llist_count(zend_llist *l);

// per-thread resources; ts_resource_ex(0, nullptr) is the thread's context
TESSARIN_ENGINE_API ts_rsrc_id ts_allocate_id(ts_rsrc_id *rsrc_id, size_t size,
                                              ts_allocate_ctor ctor, ts_allocate_dtor dtor);
TESSARIN_ENGINE_API void *ts_resource_ex(ts_rsrc_id id, THREAD_T *th_id);

// resource lists of the current request
TESSARIN_ENGINE_API int zend_register_list_destructors(rsrc_dtor_func_t ld, rsrc_dtor_func_t pld,
                                                       int module_number);
// An entry starts with one reference; zend_list_delete drops one and runs the
// destructor at the last. A resource value holds one reference: destroying
// it deletes one, copying it adds one.
TESSARIN_ENGINE_API int zend_list_insert(void *ptr, int type);
TESSARIN_ENGINE_API int zend_list_addref(int id);
TESSARIN_ENGINE_API int zend_list_delete(int id);
TESSARIN_ENGINE_API void *_zend_list_find(int id, int *type TSRMLS_DC);

// classes
TESSARIN_ENGINE_API zend_class_entry *zend_register_internal_class(zend_class_entry *ce TSRMLS_DC);
TESSARIN_ENGINE_API void zend_str_tolower(char *str, unsigned int length);

// calls
TESSARIN_ENGINE_API int zend_get_parameters_ex(int param_count, ...); // zval *** each
TESSARIN_ENGINE_API int _zend_get_parameters_array(int ht, int param_count,
                                                   zval **argument_array TSRMLS_DC);
TESSARIN_ENGINE_API int call_user_function(HashTable *function_table, zval **object_pp,
                                           zval *function_name, zval *retval_ptr, uint param_count,
                                           zval *params[] TSRMLS_DC);

// settings
TESSARIN_ENGINE_API int zend_register_ini_entries(zend_ini_entry *ini_entry,
                                                  int module_number TSRMLS_DC);
TESSARIN_ENGINE_API void zend_unregister_ini_entries(int module_number TSRMLS_DC);
TESSARIN_ENGINE_API char *zend_ini_string(const char *name, uint name_length, int orig);
TESSARIN_ENGINE_API long zend_ini_long(const char *name, uint name_length, int orig);
TESSARIN_ENGINE_API void display_ini_entries(zend_module_entry *module);

// The calling thread's state; set makes the calling thread work in
// `state`, and null gives it back its own (outside any request).
TESSARIN_ENGINE_API void tessarin_thread_state_get(tessarin_thread_state *state);
TESSARIN_ENGINE_API void tessarin_thread_state_set(const tessarin_thread_state *state);

// messages and the info page
TESSARIN_ENGINE_API void zend_error(int type, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// A line for the host's error log (error_log, or the web server's log),
// never shown to a script: what the serving side could not answer.
TESSARIN_ENGINE_API void php_log_err(char *log_message TSRMLS_DC);
// Not of the old engine: a failure that a front end with exceptions throws
// instead of warning. `description` (borrowed) is an array with at least a
// string "message"; the running request's sink gets it, a request without
// sink keeps it, and with neither its message is printed as a warning.
TESSARIN_ENGINE_API void tessarin_throw(zval *description);
TESSARIN_ENGINE_API void php_info_print_table_start(void);
TESSARIN_ENGINE_API void php_info_print_table_header(int num_cols, ...);
TESSARIN_ENGINE_API void php_info_print_table_row(int num_cols, ...);
TESSARIN_ENGINE_API void php_info_print_table_end(void);

} // extern "C"

} // namespace tessarin_engine

#define ZEND_GET_MODULE(name)                                                                      \
    extern "C" __attribute__((visibility("default"))) ::tessarin_engine::zend_module_entry *       \
    get_module(void)                                                                               \
    {                                                                                              \
        return &name##_module_entry;                                                               \
    }

#define zend_list_find(id, type) _zend_list_find(id, type TSRMLS_CC)

// The engine's short names for the calls above.
#ifndef emalloc
#define emalloc(size) ::tessarin_engine::_emalloc(size)
#define efree(ptr) ::tessarin_engine::_efree(ptr)
#define estrdup(s) ::tessarin_engine::_estrdup(s)
#define estrndup(s, length) ::tessarin_engine::_estrndup(s, length)
#endif
#ifndef zval_dtor
#define zval_dtor(zv) ::tessarin_engine::_zval_dtor(zv)
#define zval_ptr_dtor(zv_pp) ::tessarin_engine::_zval_ptr_dtor(zv_pp)
#define zval_copy_ctor(zv) ::tessarin_engine::_zval_copy_ctor(zv)
#endif
#ifndef array_init
#define array_init(arg) ::tessarin_engine::_array_init(arg)
#define object_init_ex(arg, ce) ::tessarin_engine::_object_init_ex(arg, ce TSRMLS_CC)
#define convert_to_string(op) ::tessarin_engine::_convert_to_string(op)
#endif

#ifndef TESSARIN_ENGINE_NO_USING
using namespace tessarin_engine;
#endif
