#include "convert/sharedvalues.h"

#include "orb/valuebox.h"

#include <map>
#include <set>

namespace {

struct Shared {
    // The values met, held until the scope ends, and what each became (one
    // reference held).
    std::map<CORBA::ValueBase *, zval *> converted;
    // A place that met a value again (one reference held) and the value.
    std::map<zval *, zval *> again;
    // The values whose states were read (one reference held).
    std::set<CORBA::ValueBase *> read;
};

// Initial-exec: LeakSanitizer's tracer dies reading a dlopened library's
// dynamic TLS at exit.
thread_local Shared *current __attribute__((tls_model("initial-exec"))) = nullptr;

// Each place that met a value again gets the converted value itself. Tables
// are walked once each, shared ones included.
void share(HashTable *table, Shared &shared, std::set<HashTable *> &walked)
{
    if (!table || shared.again.empty() || !walked.insert(table).second)
        return;
    HashPosition pos;
    zend_hash_internal_pointer_reset_ex(table, &pos);
    void *data = nullptr;
    for (; zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS;
         zend_hash_move_forward_ex(table, &pos)) {
        zval **slot = static_cast<zval **>(data);
        auto found = shared.again.find(*slot);
        if (found != shared.again.end()) {
            zval *value = found->second;
            ++value->refcount;
            releaseValue(*slot); // the table's reference to the stand-in
            *slot = value;
            releaseValue(found->first); // the scope's
            shared.again.erase(found);
            continue;
        }
        zval *element = *slot;
        if (element->type == IS_ARRAY)
            share(element->value.ht, shared, walked);
        else if (element->type == IS_OBJECT)
            share(element->value.obj.properties, shared, walked);
    }
}

} // namespace

SharedValueScope::SharedValueScope() : outermost_(current == nullptr)
{
    if (outermost_)
        current = new Shared();
}

SharedValueScope::~SharedValueScope()
{
    if (!outermost_)
        return;
    Shared *shared = current;
    current = nullptr;
    for (auto &entry : shared->again)
        releaseValue(entry.first);
    for (auto &entry : shared->converted) {
        releaseValue(entry.second);
        CORBA::remove_ref(entry.first);
    }
    for (CORBA::ValueBase *value : shared->read) {
        tessarin::orb::dropContent(value);
        CORBA::remove_ref(value);
    }
    delete shared;
}

void SharedValueScope::finish(BorrowedZval result)
{
    if (!outermost_ || current->again.empty() || !result)
        return;
    std::set<HashTable *> walked;
    if (result->type == IS_ARRAY)
        share(result->value.ht, *current, walked);
    else if (result->type == IS_OBJECT)
        share(result->value.obj.properties, *current, walked);
    // Places the walk cannot reach (a struct's members, held by the struct
    // itself) get a copy of their own.
    for (auto &entry : current->again) {
        zval *place = entry.first;
        if (place->refcount < 2)
            continue; // dropped by the conversion
        place->value = entry.second->value;
        place->type = entry.second->type;
        zval_copy_ctor(place);
    }
}

bool metBefore(CORBA::ValueBase *value, BorrowedZval target)
{
    if (!current)
        return false;
    auto found = current->converted.find(value);
    if (found == current->converted.end())
        return false;
    if (current->again.emplace(target, found->second).second)
        ++target->refcount;
    return true;
}

void remember(CORBA::ValueBase *value, BorrowedZval converted)
{
    if (!current || current->converted.count(value))
        return;
    CORBA::add_ref(value);
    ++converted->refcount;
    current->converted.emplace(value, converted);
}

void reading(CORBA::ValueBase *value)
{
    if (current && current->read.insert(value).second)
        CORBA::add_ref(value);
}
