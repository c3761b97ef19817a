// Resource lists: a process-wide table of destructors by resource type and
// one list of entries per request. An entry goes when its last reference is
// deleted, and whatever is left goes at request end.
#include "state.h"

namespace tessarin::host::detail {

namespace {

void runDestructor(const ListEntry &entry)
{
    e::rsrc_dtor_func_t dtor = nullptr;
    {
        std::lock_guard<std::mutex> g(engine().lock);
        auto &table = engine().listDestructors;
        if (entry.type >= 1 && static_cast<std::size_t>(entry.type) <= table.size())
            dtor = table[entry.type - 1].ld;
    }
    if (dtor)
        dtor(entry.ptr);
}

std::unique_lock<std::mutex> lockList(Context &c)
{
    return c.arena.lock ? std::unique_lock<std::mutex>(*c.arena.lock)
                        : std::unique_lock<std::mutex>();
}

} // namespace

void Context::destroyResources()
{
    // Newest first, and each entry leaves the list before its destructor
    // runs, so a destructor may look up, add or delete entries safely.
    while (!resources.empty()) {
        auto last = std::prev(resources.end());
        ListEntry entry = last->second;
        resources.erase(last);
        runDestructor(entry);
    }
}

} // namespace tessarin::host::detail

namespace tessarin_engine {

using tessarin::host::detail::engine;

int zend_register_list_destructors(rsrc_dtor_func_t ld, rsrc_dtor_func_t pld, int module_number)
{
    std::lock_guard<std::mutex> g(engine().lock);
    engine().listDestructors.push_back({ld, pld, module_number});
    return static_cast<int>(engine().listDestructors.size()); // types start at 1
}

int zend_list_insert(void *ptr, int type)
{
    auto &c = tessarin::host::detail::current();
    auto g = tessarin::host::detail::lockList(c);
    int id = c.nextResource++;
    c.resources[id] = {ptr, type, 1};
    return id;
}

int zend_list_addref(int id)
{
    auto &c = tessarin::host::detail::current();
    auto g = tessarin::host::detail::lockList(c);
    auto it = c.resources.find(id);
    if (it == c.resources.end())
        return FAILURE;
    ++it->second.refcount;
    return SUCCESS;
}

int zend_list_delete(int id)
{
    auto &c = tessarin::host::detail::current();
    tessarin::host::detail::ListEntry entry;
    {
        auto g = tessarin::host::detail::lockList(c);
        auto it = c.resources.find(id);
        if (it == c.resources.end())
            return FAILURE;
        if (--it->second.refcount > 0)
            return SUCCESS;
        entry = it->second;
        c.resources.erase(it);
    }
    // Outside the lock: the destructor may release further entries.
    tessarin::host::detail::runDestructor(entry);
    return SUCCESS;
}

void *_zend_list_find(int id, int *type, void ***)
{
    auto &c = tessarin::host::detail::current();
    auto g = tessarin::host::detail::lockList(c);
    auto it = c.resources.find(id);
    if (it == c.resources.end()) {
        if (type)
            *type = -1;
        return nullptr;
    }
    if (type)
        *type = it->second.type;
    return it->second.ptr;
}

} // namespace tessarin_engine
