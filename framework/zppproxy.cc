#include "framework/zppproxy.h"

#include <strings.h>

#include "framework/zppclass.h"
#include "framework/zppexception.h"
#include "framework/zppmodule.h"
#include "framework/zppobject.h"
#include "framework/zppvalue.h"
#include "framework/zval_array.h"

namespace {

// The element is stored inside the link itself, so the pointer is borrowed and lasts no longer
// than the link.
zend_overloaded_element *elementOf(zend_llist_element *link)
{
    return reinterpret_cast<zend_overloaded_element *>(link->data);
}

// The name an element carries; the host gives property and method names as
// strings.
const char *elementName(zend_overloaded_element *element)
{
    // The result points into the element's own string, so it must not be used after _zval_dtor has
    // run on that element.
    if (element->element.type != IS_STRING)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    return element->element.value.str.val;
}

ZppObjectStore *threadStore()
{
    return ZppModule::instance()->globals()->objectStore();
}

// The checks before each step of a property access.
ZppObject *objectForElement(ZppValue &current, zend_overloaded_element *element)
{
    // An empty handle reads as IS_NULL and fails here too. In `$a->b->c`, a `b` that holds 5 is
    // read without complaint and stops the walk at `c`.
    if (current.type() != IS_OBJECT)
        throw ZppError("Not an object", __FILE__, __LINE__);
    switch (element->type) {
    case OE_IS_ARRAY:
        throw ZppError("Cannot handle arrays", __FILE__, __LINE__);
    case OE_IS_OBJECT:
        break;
    case OE_IS_METHOD:
        throw ZppError("Cannot handle methods", __FILE__, __LINE__);
    default:
        throw ZppError("Unknown property type", __FILE__, __LINE__);
    }
    // If the object is only named by an integer, find binds it in `current`. That is a working
    // copy, so the script's own object keeps its integer.
    ZppObject *object = threadStore()->find(current);
    if (!object)
        throw ZppError("Unable to get class instance", __FILE__, __LINE__);
    return object;
}

// An independent copy of the accessed object, one reference.
ZppValue copyOfObject(zend_property_reference *reference)
{
    // Callers overwrite `current` in place with each property they read; without a copy, that
    // would replace the script's own object. The copy still carries the entry under key 0, so both
    // lead to the same native object.
    if (!reference->object)
        throw ZppError("Not an object", __FILE__, __LINE__);
    return ZppValue::adopt(ZppValue::copyValue(reference->object));
}

void callOrConstruct(int ht, BorrowedZval return_value, BorrowedZval this_ptr, void ***tsrm_ls,
                     zend_llist *elements)
{
    if (elements->head != elements->tail)
        throw ZppError("Cannot handle nested function calls", __FILE__, __LINE__);
    const char *method = elementName(elementOf(elements->tail));

    ZppValue self(this_ptr);
    ZppClassRegistry *registry = ZppModule::instance()->classRegistry();
    const char *className = self.className();
    ZppClass *descriptor = registry->lookup(self.get()->value.obj.ce);
    if (!descriptor)
        descriptor = registry->lookup(className);
    if (!descriptor)
        throw ZppError("Invalid class name", __FILE__, __LINE__);

    ZvalArray args(static_cast<uint32_t>(ht));
    if (_zend_get_parameters_array(ht, ht, args.items TSRMLS_CC) != SUCCESS) {
        // Nothing was referenced yet: the array must not release anything.
        for (uint32_t i = 0; i < args.count; ++i)
            args.items[i] = nullptr;
        throw ZppError("Failed to get parameters", __FILE__, __LINE__);
    }
    for (uint32_t i = 0; i < args.count; ++i)
        addRef(args.items[i]);

    if (zend_llist_count(elements) == 1 && strcasecmp(method, className) == 0) {
        ZppObject *object = descriptor->factory()();
        if (!object)
            throw ZppError("Object allocation failed", __FILE__, __LINE__);
        object->bind(self);
        object->construct(args);
        return;
    }
    ZppObject *object = threadStore()->find(self);
    if (!object)
        throw ZppError("Unable to get class instance", __FILE__, __LINE__);
    ZppValue result(return_value);
    result.setNull();
    object->call(method, args, result);
}

} // namespace

void proxyCall(INTERNAL_FUNCTION_PARAMETERS, zend_property_reference *property_reference)
{
    (void)return_value_used;
    zend_llist *elements = property_reference->elements_list;
    ZPP_GUARD([&] {
        // The engine always names the method; a list without it has nothing to call.
        if (!elements || !elements->tail)
            throw ZppNullPointerException(__FILE__, __LINE__);
        callOrConstruct(ht, return_value, this_ptr, tsrm_ls, elements);
    });
    // Also after a failure: the last element's value is consumed here.
    if (elements && elements->tail)
        _zval_dtor(&elementOf(elements->tail)->element);
}

// For `$a->b->c`, `current` starts as a copy of `$a`, then holds `b`, then `c`. An empty list
// yields the copy itself.
zval proxyGetProperty(zend_property_reference *property_reference)
{
    ZppValue current;
    ZPP_GUARD([&] {
        current = copyOfObject(property_reference);
        for (zend_llist_element *link = property_reference->elements_list->head; link;
             link = link->next) {
            zend_overloaded_element *element = elementOf(link);
            ZppObject *object = objectForElement(current, element);
            object->getProperty(elementName(element), current);
            // Freed only now, because getProperty reads the name from this element.
            _zval_dtor(&element->element);
        }
    });
    // The handle is still empty when the copy itself failed; the host needs a value in any case,
    // and detach() would return a null pointer.
    if (current.empty())
        current.setNull();
    // The host takes over the content; only the record itself is freed.
    zval *held = current.detach();
    zval result = *held;
    _efree(held);
    return result;
}

namespace {

// `$object->name = value` on a bound object: its own native object takes the
// value, no copy of the script object needed. False when the access is not
// of that kind.
bool setOwnProperty(zend_property_reference *reference, BorrowedZval value)
{
    zend_llist *elements = reference->elements_list;
    if (!reference->object || !elements->head || elements->head != elements->tail)
        return false;
    zend_overloaded_element *element = elementOf(elements->head);
    ZppValue self(reference->object);
    if (self.type() != IS_OBJECT || element->type != OE_IS_OBJECT)
        return false;
    ZppObject *object = threadStore()->findBound(self);
    if (!object)
        return false;
    ZppValue assigned(value);
    object->setProperty(elementName(element), assigned);
    _zval_dtor(&element->element);
    return true;
}

} // namespace

// With `$a->b->c = v`, `b` is read into `current` and only the tail `c` is assigned. The result is
// -1 on every path, so it tells nothing about success.
int proxySetProperty(zend_property_reference *property_reference, zval *value)
{
    ZPP_GUARD([&] {
        if (setOwnProperty(property_reference, value))
            return;
        ZppValue current = copyOfObject(property_reference);
        zend_llist *elements = property_reference->elements_list;
        for (zend_llist_element *link = elements->head; link; link = link->next) {
            zend_overloaded_element *element = elementOf(link);
            ZppObject *object = objectForElement(current, element);
            if (link == elements->tail) {
                ZppValue assigned(value);
                object->setProperty(elementName(element), assigned);
            } else {
                object->getProperty(elementName(element), current);
            }
            _zval_dtor(&element->element);
        }
    });
    return -1;
}

void proxySleep(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)ht;
    (void)return_value_used;
    (void)tsrm_ls;
    ZPP_GUARD([&] {
        ZppValue self(this_ptr);
        ZppObject *object = threadStore()->find(self);
        if (!object)
            throw ZppError("Unable to get class instance", __FILE__, __LINE__);
        ZppValue names(return_value);
        // The list must be an array before sleep() runs, since the base class version adds nothing
        // and leaves it empty.
        names.setEmptyArray();
        object->sleep(self, names);
    });
}

// Nothing is looked up here: a new native object is created by class name, and bind replaces
// whatever entry key 0 held. It is bound before wakeup() so that it can be found through `self`.
void proxyWakeup(INTERNAL_FUNCTION_PARAMETERS)
{
    (void)ht;
    (void)return_value;
    (void)return_value_used;
    (void)tsrm_ls;
    ZPP_GUARD([&] {
        ZppValue self(this_ptr);
        ZppObject *object = ZppModule::instance()->classRegistry()->create(self.className());
        if (!object)
            throw ZppError("Object allocation failed", __FILE__, __LINE__);
        object->bind(self);
        object->wakeup(self);
    });
}
