// PHP values to the layer's values and back.
#include "frontend.h"

#include <stdexcept>

namespace tessarin::php {
namespace {

constexpr int kMaxDepth = 256;

Handle toHostAt(zval *value, int depth);

Handle arrayToHost(HashTable *ht, int depth)
{
    Handle out(driver()->newArray());
    zend_ulong index;
    zend_string *key;
    zval *element;
    ZEND_HASH_FOREACH_KEY_VAL(ht, index, key, element)
    {
        Handle e = toHostAt(element, depth + 1);
        host::Key k = key ? host::Key::of(std::string(ZSTR_VAL(key), ZSTR_LEN(key)))
                          : host::Key::of(static_cast<long>(index));
        driver()->set(*out, k, *e);
    }
    ZEND_HASH_FOREACH_END();
    return out;
}

Handle toHostAt(zval *value, int depth)
{
    if (depth > kMaxDepth)
        throw NestingError("value nested too deep");
    ZVAL_DEREF(value);
    FrontEnd *d = driver();
    switch (Z_TYPE_P(value)) {
    case IS_FALSE:
        return Handle(d->ofBool(false));
    case IS_TRUE:
        return Handle(d->ofBool(true));
    case IS_LONG:
        return Handle(d->ofLong(Z_LVAL_P(value)));
    case IS_DOUBLE:
        return Handle(d->ofDouble(Z_DVAL_P(value)));
    case IS_STRING:
        return Handle(d->ofString(std::string(Z_STRVAL_P(value), Z_STRLEN_P(value))));
    case IS_ARRAY:
        return arrayToHost(Z_ARRVAL_P(value), depth);
    case IS_OBJECT:
        if (isForwarded(Z_OBJCE_P(value))) {
            Object *o = objectOf(Z_OBJ_P(value));
            return Handle(o->handle ? d->copy(*o->handle) : d->null());
        }
        return Handle(d->copy(*servedObject(Z_OBJ_P(value))));
    default:
        return Handle(d->null());
    }
}

void arrayToPhp(HostValue &value, zval *out)
{
    FrontEnd *d = driver();
    array_init(out);
    for (const host::Key &k : d->keys(value)) {
        Handle element(d->get(value, k));
        zval converted;
        toPhp(*element, &converted);
        if (k.isString)
            zend_symtable_str_update(Z_ARRVAL_P(out), k.name.data(), k.name.size(), &converted);
        else
            zend_hash_index_update(Z_ARRVAL_P(out), static_cast<zend_ulong>(k.index), &converted);
    }
}

} // namespace

Handle toHost(zval *value)
{
    return toHostAt(value, 0);
}

void toPhp(HostValue &value, zval *out)
{
    FrontEnd *d = driver();
    switch (d->type(value)) {
    case host::Type::Null:
        ZVAL_NULL(out);
        return;
    case host::Type::Bool:
        ZVAL_BOOL(out, d->asBool(value));
        return;
    case host::Type::Long:
        ZVAL_LONG(out, d->asLong(value));
        return;
    case host::Type::Double:
        ZVAL_DOUBLE(out, d->asDouble(value));
        return;
    case host::Type::String: {
        std::string s = d->asString(value);
        ZVAL_STRINGL(out, s.data(), s.size());
        return;
    }
    case host::Type::Array:
        arrayToPhp(value, out);
        return;
    case host::Type::Object:
        if (zend_object *served = servedTarget(value)) {
            ZVAL_OBJ_COPY(out, served);
            return;
        }
        if (zend_class_entry *ce = phpClassFor(d->className(value))) {
            wrapObject(ce, d->share(value), out);
            return;
        }
        ZVAL_NULL(out);
        return;
    }
    ZVAL_NULL(out);
}

} // namespace tessarin::php
