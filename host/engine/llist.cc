// Doubly linked lists of fixed-size elements, as the engine hands the
// overloaded elements of a property access to the handlers.
#include "state.h"

#include <cstdlib>
#include <cstring>

namespace tessarin_engine {

void zend_llist_init(zend_llist *l, size_t size, llist_dtor_func_t dtor, unsigned char persistent)
{
    l->head = nullptr;
    l->tail = nullptr;
    l->count = 0;
    l->size = size;
    l->dtor = dtor;
    l->persistent = persistent;
    l->traverse_ptr = nullptr;
}

// Each node holds its links and a byte copy of the element in one block, so the caller's variable
// may go once this returns. Pointers inside the element are copied as they are, not what they
// point to.
void zend_llist_add_element(zend_llist *l, void *element)
{
    size_t bytes = offsetof(zend_llist_element, data) + l->size;
    auto *el =
        static_cast<zend_llist_element *>(l->persistent ? std::malloc(bytes) : _emalloc(bytes));
    if (!el)
        std::abort();
    el->next = nullptr;
    el->prev = l->tail;
    std::memcpy(el->data, element, l->size);
    if (l->tail)
        l->tail->next = el;
    else
        l->head = el;
    l->tail = el;
    ++l->count;
}

void zend_llist_destroy(zend_llist *l)
{
    zend_llist_element *el = l->head;
    while (el) {
        // Read first, because the node is freed before the loop moves on.
        zend_llist_element *next = el->next;
        if (l->dtor)
            l->dtor(el->data);
        // The same flag chose the allocator in zend_llist_add_element, so it must not change while
        // the list holds nodes.
        if (l->persistent)
            std::free(el);
        else
            _efree(el);
        el = next;
    }
    l->head = l->tail = nullptr;
    l->count = 0;
}

int zend_llist_count(zend_llist *l)
{
    return static_cast<int>(l->count);
}

} // namespace tessarin_engine
