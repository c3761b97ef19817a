// A small module the host tests load through get_module: script functions,
// settings with a change handler, a per-thread slot, an overloaded class and
// a plain class, and an info page.
#include "host/engine.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The slot registered in startup holds a pointer to this record, not the record itself. makeSlot
// allocates one and freeSlot deletes it, so the two must agree on that layout.
struct ThreadState {
    long counter;
};

// Filled in by ts_allocate_id during startup; th_count is meaningful only after that.
ts_rsrc_id stateId = 0;
std::atomic<int> slotsMade{0};
std::atomic<int> slotsFreed{0};
std::atomic<int> requestsStarted{0};
std::atomic<int> requestsEnded{0};
std::atomic<int> resourcesDestroyed{0};
std::atomic<int> resourceType{0};
// Stays -1 until onLevel accepts a value. An accepted null value stores -2, so scripts calling
// th_level can tell "no handler run yet" from "set to nothing".
long levelSeen = -1;
int modifyCalls = 0;
std::string lastMethod;

void setLong(zval *z, long n)
{
    z->type = IS_LONG;
    z->value.lval = n;
}

// Gives z its own copy of the bytes. Whatever z held before is not released here, so a caller
// overwriting a live value destroys it first, as th_set_out and the "fill" branch of boxCall do.
void setString(zval *z, const std::string &s)
{
    z->type = IS_STRING;
    z->value.str.len = static_cast<int>(s.size());
    z->value.str.val = _estrndup(s.data(), static_cast<uint>(s.size()));
}

// The record comes back as null with one reference, which belongs to the caller: it is either
// handed on, for example to add_property_zval_ex, or released by the caller itself.
zval *newZval()
{
    auto *z = static_cast<zval *>(_emalloc(sizeof(zval)));
    z->type = IS_NULL;
    z->refcount = 1;
    z->is_ref = 0;
    return z;
}

// Builds an independent value in three steps: copy the whole record, reset its ownership fields,
// then duplicate the content it points to.
zval *copyOf(zval *src)
{
    zval *z = newZval();
    *z = *src;
    // The record copy also brought the source's count and flag. The new record has a single
    // holder, whatever the source had.
    z->refcount = 1;
    z->is_ref = 0;
    // Until this call both records point at the same string or table; destroying one would leave
    // the other dangling.
    _zval_copy_ctor(z);
    return z;
}

// Values that are not strings read as empty text and are not converted. The stored length is used,
// so embedded zero bytes survive.
std::string str(zval *z)
{
    return z->type == IS_STRING ? std::string(z->value.str.val, z->value.str.len) : "";
}

// ------------------------------------------------------------ functions

void th_add(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **a, **b;
    if (ZEND_NUM_ARGS() != 2 || zend_get_parameters_ex(2, &a, &b) != SUCCESS) {
        zend_error(E_WARNING, "Wrong parameter count for th_add()");
        return;
    }
    convert_to_long(*a); // in place: the caller sees the converted value
    convert_to_long(*b);
    setLong(return_value, (*a)->value.lval + (*b)->value.lval);
}

void th_setting(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **name;
    if (ZEND_NUM_ARGS() != 1 || zend_get_parameters_ex(1, &name) != SUCCESS)
        return;
    convert_to_string(*name);
    // Setting names are looked up with a length that counts the terminating zero, as in
    // iniEntries, where "test.name" has length 10.
    const char *v = zend_ini_string((*name)->value.str.val, (*name)->value.str.len + 1, 0);
    if (v)
        setString(return_value, v);
}

void th_setting_long(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **name;
    if (ZEND_NUM_ARGS() != 1 || zend_get_parameters_ex(1, &name) != SUCCESS)
        return;
    setLong(return_value, zend_ini_long((*name)->value.str.val, (*name)->value.str.len + 1, 0));
}

void th_level(INTERNAL_FUNCTION_PARAMETERS)
{
    setLong(return_value, levelSeen);
}

void th_count(INTERNAL_FUNCTION_PARAMETERS)
{
    // The lookup yields the address of this thread's slot, and the slot holds the pointer, hence
    // the double indirection. The counter is raised before it is returned, so a new record reports
    // 1 first.
    auto *slot = static_cast<ThreadState **>(ts_resource_ex(stateId, nullptr));
    setLong(return_value, ++(*slot)->counter);
}

void th_warn(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **text, **n;
    if (zend_get_parameters_ex(2, &text, &n) != SUCCESS)
        return;
    // The number is passed twice, once for %d and once for %i: the text "x" with 5 gives "x: 5
    // (5)".
    zend_error(E_WARNING, "%s: %d (%i)", (*text)->value.str.val, (int)(*n)->value.lval,
               (int)(*n)->value.lval);
}

void th_leak(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **n;
    if (zend_get_parameters_ex(1, &n) == SUCCESS)
        _emalloc(static_cast<size_t>((*n)->value.lval));
}

// Destructor of the resource type registered in th_resource. It frees the block allocated there,
// and the count it keeps is what th_destroyed reports.
void releaseResource(void *ptr)
{
    _efree(ptr);
    ++resourcesDestroyed;
}

void th_resource(INTERNAL_FUNCTION_PARAMETERS)
{
    // The type is registered on first use and then reused. startup sets it back to 0, so a
    // restarted module registers it again.
    if (!resourceType)
        resourceType = zend_register_list_destructors(releaseResource, nullptr, 0);
    // The script receives the list id as a plain integer, which it can pass to th_find.
    setLong(return_value, zend_list_insert(_emalloc(16), resourceType));
}

void th_find(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **id;
    if (zend_get_parameters_ex(1, &id) != SUCCESS)
        return;
    int type = 0;
    // A found entry yields its type number, not its pointer; an id that is not in the list yields
    // -1.
    void *p = zend_list_find((int)(*id)->value.lval, &type);
    setLong(return_value, p ? type : -1);
}

void th_destroyed(INTERNAL_FUNCTION_PARAMETERS)
{
    setLong(return_value, resourcesDestroyed);
}
void th_requests(INTERNAL_FUNCTION_PARAMETERS)
{
    // Packs two counters into one number: 3 started and 2 ended give 3002. The halves stay
    // separable while the second is below 1000.
    setLong(return_value, requestsStarted * 1000 + requestsEnded);
}
void th_slots(INTERNAL_FUNCTION_PARAMETERS)
{
    setLong(return_value, slotsMade * 1000 + slotsFreed);
}

// th_call(object, method, arg...): call_user_function; false when it fails.
void th_call(INTERNAL_FUNCTION_PARAMETERS)
{
    int n = ZEND_NUM_ARGS();
    if (n < 2)
        return;
    // One array serves the whole call: args[0] is the object, args[1] the method name, and the
    // method's own arguments start at args + 2.
    auto **args = static_cast<zval **>(_emalloc(sizeof(zval *) * n));
    if (_zend_get_parameters_array(n, n, args TSRMLS_CC) != SUCCESS) {
        _efree(args);
        return;
    }
    zval *retval = newZval();
    // Only the arguments after the method name are counted: for an object, "echo" and one text, n
    // is 3 and the method gets 1.
    int rc = call_user_function(nullptr, &args[0], args[1], retval, n - 2, args + 2 TSRMLS_CC);
    if (rc == SUCCESS) {
        *return_value = *retval;
        // The content now belongs to return_value, so only the record is freed. Destroying retval
        // in full would free a string or table that return_value still points to.
        _efree(retval);
    } else {
        // Nothing was moved out on failure, so the value is released together with its content.
        _zval_ptr_dtor(&retval);
        return_value->type = IS_BOOL;
        return_value->value.lval = 0;
    }
    _efree(args);
}

// th_set_out($x): writes "out" into its argument in place.
void th_set_out(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **x;
    if (zend_get_parameters_ex(1, &x) != SUCCESS)
        return;
    // Frees the old content only. The record stays, because the caller's variable still points to
    // it.
    _zval_dtor(*x);
    setString(*x, "out");
}

// th_echo($x): returns its argument the way handlers often do, copying the
// whole record (reference count included) and then the content.
void th_echo(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **x;
    if (zend_get_parameters_ex(1, &x) != SUCCESS)
        return;
    *return_value = **x;
    // Without this, the argument and the result would share one string or table and both would
    // later release it.
    _zval_copy_ctor(return_value);
}

// th_first_to_long($list, ...): converts the element under key 0 of its
// first argument in place; the others are only read.
void th_first_to_long(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **list;
    void *first = nullptr;
    // The order matters: the type is read only once the fetch has succeeded, and the table only
    // once the type is known to be an array. The lookup stores the address of the table's zval
    // pointer in first.
    if (ZEND_NUM_ARGS() < 1 || zend_get_parameters_ex(1, &list) != SUCCESS ||
        (*list)->type != IS_ARRAY || zend_hash_index_find((*list)->value.ht, 0, &first) != SUCCESS)
        return;
    // Works on the element record itself, so every other holder of that record sees the integer
    // too.
    convert_to_long(*static_cast<zval **>(first));
}

// th_append($list): appends "more" to its argument's own table.
void th_append(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **list;
    if (zend_get_parameters_ex(1, &list) == SUCCESS)
        add_next_index_string(*list, "more", 1);
}

// th_params(): asks for more parameters than were passed.
void th_params(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **a, **b, **c;
    // A failed fetch is reported as -1, and a, b and c are not read in either case.
    setLong(return_value, zend_get_parameters_ex(3, &a, &b, &c) == SUCCESS ? 3 : -1);
}

// ---------------------------------------------------- overloaded class

zend_class_entry boxClass;
// Gets only a method table in startup and no overload handlers, unlike boxClass, whose calls,
// reads and writes go to boxCall, boxGet and boxSet.
zend_class_entry plainClass;

// Returns the pointer held in the object's table without adding a reference, or nullptr when there
// is no such property. Callers that keep the value copy it first.
zval *property(zval *object, const std::string &name)
{
    void *found;
    if (zend_hash_find(object->value.obj.properties, name.c_str(),
                       static_cast<uint>(name.size() + 1), &found) != SUCCESS)
        return nullptr;
    return *static_cast<zval **>(found);
}

// Takes the method name from the last element of the access path and picks a branch by its
// lowercase form. ht carries the argument count. An unknown name, or "echo" or "fill" without an
// argument, falls through and leaves return_value as it came.
void boxCall(INTERNAL_FUNCTION_PARAMETERS, zend_property_reference *ref)
{
    // List nodes carry their payload as raw bytes inside the node, hence the cast of the data
    // itself.
    auto *last = reinterpret_cast<zend_overloaded_element *>(ref->elements_list->tail->data);
    std::string name = str(&last->element);
    // Recorded before lowercasing, so the caller's spelling is kept. A call to Describe through a
    // path of one element gives "Describe/1".
    lastMethod = name + "/" + std::to_string(zend_llist_count(ref->elements_list));
    // Reserves at least one entry, so a call without arguments does not ask for zero bytes.
    auto **args = static_cast<zval **>(_emalloc(sizeof(zval *) * (ht ? ht : 1)));
    _zend_get_parameters_array(ht, ht, args TSRMLS_CC);
    std::string lowerName = name;
    zend_str_tolower(&lowerName[0], static_cast<unsigned>(lowerName.size()));
    if (lowerName == "testbox") {
        zval *count = newZval();
        setLong(count, ht);
        // The length 5 is "args" plus its terminating zero.
        add_property_zval_ex(this_ptr, "args", 5, count);
        if (ht >= 1)
            add_property_zval_ex(this_ptr, "_label", 7, copyOf(args[0]));
    } else if (lowerName == "describe") {
        zval *label = property(this_ptr, "_label");
        // A missing label gives "label:?", while one that is not a string gives "label:", because
        // str returns empty text for it.
        setString(return_value, "label:" + (label ? str(label) : std::string("?")));
    } else if (lowerName == "echo" && ht >= 1) {
        *return_value = *args[0];
        _zval_copy_ctor(return_value);
    } else if (lowerName == "fill" && ht >= 1) {
        _zval_dtor(args[0]); // an out argument
        setString(args[0], "filled");
    }
    _efree(args);
    _zval_dtor(&last->element); // consumed
}

// Reads "_name" for one property element; else describes the element list.
zval boxGet(zend_property_reference *ref)
{
    zval result;
    result.type = IS_NULL;
    std::string path;
    // Joins the elements as type:text with slashes: types 1 and 2 with texts a and b become
    // "1:a/2:b". An element that is not a string adds an empty text.
    for (auto *el = ref->elements_list->head; el; el = el->next) {
        auto *oe = reinterpret_cast<zend_overloaded_element *>(el->data);
        path += (path.empty() ? "" : "/") + std::to_string(oe->type) + ":" + str(&oe->element);
    }
    auto *first = reinterpret_cast<zend_overloaded_element *>(ref->elements_list->head->data);
    // Only a path of one element is looked up as a property. Longer paths, and names with no
    // stored value, return the description built above.
    if (zend_llist_count(ref->elements_list) == 1) {
        if (zval *v = property(ref->object, "_" + str(&first->element))) {
            result = *v;
            // The caller gets its own content, so releasing the result does not touch the stored
            // property.
            _zval_copy_ctor(&result);
            // This early return skips the cleanup at the end, so the element has to be consumed
            // here as well.
            _zval_dtor(&first->element);
            return result;
        }
    }
    setString(&result, path);
    _zval_dtor(&first->element); // only the first is consumed; the engine destroys the rest
    return result;
}

// Stores under the same underscore prefix that boxGet reads: assigning label fills "_label". Only
// the first element of the path gives the name.
int boxSet(zend_property_reference *ref, zval *value)
{
    auto *first = reinterpret_cast<zend_overloaded_element *>(ref->elements_list->head->data);
    std::string name = "_" + str(&first->element);
    // A copy is stored so that later writes to the assigned variable do not reach the property.
    add_property_zval_ex(ref->object, name.c_str(), static_cast<uint>(name.size() + 1),
                         copyOf(value));
    return -1;
}

// Returns the names of the properties to serialize. The label lives under "_label", so it is first
// copied to "label" to exist under the name that is listed. "missing" is listed too, although this
// class's handlers store nothing under that name.
void boxSleep(INTERNAL_FUNCTION_PARAMETERS)
{
    array_init(return_value);
    if (zval *label = property(this_ptr, "_label")) {
        add_property_zval_ex(this_ptr, "label", 6, copyOf(label));
        add_next_index_string(return_value, "label", 1);
    }
    add_next_index_string(return_value, "missing", 1);
}

// Leaves a trace on the object, woken set to true, from which a script can tell that the method
// ran.
void boxWakeup(INTERNAL_FUNCTION_PARAMETERS)
{
    zval *woken = newZval();
    woken->type = IS_BOOL;
    woken->value.lval = 1;
    add_property_zval_ex(this_ptr, "woken", 6, woken);
}

zend_function_entry boxMethods[] = {
    {"__sleep", boxSleep, nullptr}, {"__wakeup", boxWakeup, nullptr}, {nullptr, nullptr, nullptr}};

// Listed in plainMethods under the class's own name, which makes it the constructor in the old
// style.
void plainConstruct(INTERNAL_FUNCTION_PARAMETERS)
{
    add_property_string_ex(this_ptr, "made", 5, "yes", 1);
}

// Returns a copy of the named property, and leaves return_value alone when it does not exist.
void plainGet(INTERNAL_FUNCTION_PARAMETERS)
{
    zval **name;
    if (zend_get_parameters_ex(1, &name) != SUCCESS)
        return;
    if (zval *v = property(this_ptr, str(*name))) {
        *return_value = *v;
        _zval_copy_ctor(return_value);
    }
}

zend_function_entry plainMethods[] = {
    {"Plain", plainConstruct, nullptr}, {"get", plainGet, nullptr}, {nullptr, nullptr, nullptr}};

// ------------------------------------------------------------ settings

ZEND_INI_MH(onLevel)
{
    // Counted before the check below, so refused values are included.
    ++modifyCalls;
    if (new_value && std::strcmp(new_value, "refuse") == 0)
        return FAILURE;
    // Text without leading digits gives 0, and "12x" gives 12; only a null value gives -2.
    levelSeen = new_value ? std::strtol(new_value, nullptr, 10) : -2;
    return SUCCESS;
}

// Name lengths count the terminating zero and value lengths do not: "test.level" is 11, its value
// "3" is 1. The entry with a null name ends the table.
zend_ini_entry iniEntries[] = {
    {0, PHP_INI_SYSTEM, "test.name", 10, nullptr, nullptr, nullptr, nullptr, (char *)"box", 3,
     nullptr, 0, 0, nullptr},
    {0, PHP_INI_SYSTEM, "test.level", 11, onLevel, nullptr, nullptr, nullptr, (char *)"3", 1,
     nullptr, 0, 0, nullptr},
    {0, PHP_INI_SYSTEM, "test.none", 10, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
     0, nullptr},
    {0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr}};

// ---------------------------------------------------------------- hooks

void makeSlot(void *slot, void ***)
{
    *static_cast<ThreadState **>(slot) = new ThreadState{0};
    ++slotsMade;
}

// Frees the record but not the slot, and clears the pointer left in it.
void freeSlot(void *slot, void ***)
{
    delete *static_cast<ThreadState **>(slot);
    *static_cast<ThreadState **>(slot) = nullptr;
    ++slotsFreed;
}

int startup(INIT_FUNC_ARGS)
{
    (void)type;
    zend_register_ini_entries(iniEntries, module_number TSRMLS_CC);
    // The slot is only as large as a pointer; makeSlot fills it with a freshly allocated record.
    ts_allocate_id(&stateId, sizeof(ThreadState *), makeSlot, freeSlot);
    // Clears the entry first, so each handler not assigned below is null, also when startup runs
    // again in the same process.
    std::memset(&boxClass, 0, sizeof boxClass);
    boxClass.name = (char *)"TestBox";
    boxClass.name_length = 7;
    boxClass.builtin_functions = boxMethods;
    boxClass.handle_function_call = boxCall;
    boxClass.handle_property_get = boxGet;
    boxClass.handle_property_set = boxSet;
    zend_register_internal_class(&boxClass TSRMLS_CC);
    std::memset(&plainClass, 0, sizeof plainClass);
    plainClass.name = (char *)"Plain";
    plainClass.name_length = 5;
    plainClass.builtin_functions = plainMethods;
    zend_register_internal_class(&plainClass TSRMLS_CC);
    // Drops a type number left from an earlier startup, which makes th_resource register its
    // destructor anew.
    resourceType = 0;
    return SUCCESS;
}

int shutdown(SHUTDOWN_FUNC_ARGS)
{
    (void)type;
    // Removes the settings by the module number they were registered under in startup.
    zend_unregister_ini_entries(module_number TSRMLS_CC);
    return SUCCESS;
}

int requestStart(INIT_FUNC_ARGS)
{
    (void)type;
    (void)module_number;
    (void)tsrm_ls;
    ++requestsStarted;
    return SUCCESS;
}

int requestEnd(SHUTDOWN_FUNC_ARGS)
{
    (void)type;
    (void)module_number;
    (void)tsrm_ls;
    ++requestsEnded;
    return SUCCESS;
}

void info(ZEND_MODULE_INFO_FUNC_ARGS)
{
    (void)tsrm_ls;
    php_info_print_table_start();
    php_info_print_table_header(2, "test support", "enabled");
    php_info_print_table_end();
    display_ini_entries(zend_module);
}

// Pairs the name scripts call with its handler. The null entry marks the end, so new functions go
// before it.
zend_function_entry functions[] = {{"th_add", th_add, nullptr},
                                   {"th_setting", th_setting, nullptr},
                                   {"th_setting_long", th_setting_long, nullptr},
                                   {"th_level", th_level, nullptr},
                                   {"th_count", th_count, nullptr},
                                   {"th_warn", th_warn, nullptr},
                                   {"th_leak", th_leak, nullptr},
                                   {"th_resource", th_resource, nullptr},
                                   {"th_find", th_find, nullptr},
                                   {"th_destroyed", th_destroyed, nullptr},
                                   {"th_requests", th_requests, nullptr},
                                   {"th_slots", th_slots, nullptr},
                                   {"th_call", th_call, nullptr},
                                   {"th_set_out", th_set_out, nullptr},
                                   {"th_params", th_params, nullptr},
                                   {"th_echo", th_echo, nullptr},
                                   {"th_first_to_long", th_first_to_long, nullptr},
                                   {"th_append", th_append, nullptr},
                                   {nullptr, nullptr, nullptr}};

} // namespace

// The last method the box's call handler saw, as "name/elements".
extern "C" __attribute__((visibility("default"))) const char *th_last_method()
{
    // The pointer refers to the string's own buffer and is good only until the next box call
    // assigns lastMethod.
    return lastMethod.c_str();
}

// The fields are positional: function table, module startup and shutdown, request start and end,
// then the info page. Swapping two hooks of the same type would still compile.
zend_module_entry th_module_entry = {sizeof(zend_module_entry),
                                     ZEND_MODULE_API_NO,
                                     0,
                                     1,
                                     "testmodule",
                                     functions,
                                     startup,
                                     shutdown,
                                     requestStart,
                                     requestEnd,
                                     info,
                                     "1.0",
                                     nullptr,
                                     nullptr,
                                     0,
                                     0,
                                     0,
                                     nullptr,
                                     0};

// The macro builds the entry's name from its argument, so th here depends on the variable being
// called th_module_entry.
ZEND_GET_MODULE(th)
