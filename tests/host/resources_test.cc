// Resource lists and per-thread slots.
#include "fixture.h"

#include <atomic>
#include <set>
#include <thread>

namespace {

std::vector<int> destroyedOrder;

void destroyMarker(void *ptr)
{
    destroyedOrder.push_back(*static_cast<int *>(ptr));
    e::_efree(ptr);
}

int *marker(int n)
{
    auto *p = static_cast<int *>(e::_emalloc(sizeof(int)));
    *p = n;
    return p;
}

using ResourceTest = HostTest;

TEST_F(ResourceTest, RequestEndDestroysEveryEntryBeforeCountingMemory)
{
    destroyedOrder.clear();
    int type = e::zend_register_list_destructors(destroyMarker, nullptr, 0);
    int first = e::zend_list_insert(marker(1), type);
    int second = e::zend_list_insert(marker(2), type);
    EXPECT_NE(first, second);
    int found = 0;
    EXPECT_EQ(*static_cast<int *>(e::_zend_list_find(second, &found, nullptr)), 2);
    EXPECT_EQ(found, type);
    EXPECT_EQ(e::_zend_list_find(second + 1, &found, nullptr), nullptr);
    EXPECT_EQ(found, -1);
    // The markers are request memory: a clean end means the destructors ran first.
    Request::Leaks leaks = request->end();
    EXPECT_EQ(leaks.bytes, 0u);
    EXPECT_EQ(destroyedOrder, (std::vector<int>{2, 1}));
}

// A destructor that adds an entry of its own still has it destroyed.
int chainType;
void destroyAndAdd(void *ptr)
{
    int n = *static_cast<int *>(ptr);
    destroyMarker(ptr);
    if (n == 1)
        e::zend_list_insert(marker(10), chainType);
}

TEST_F(ResourceTest, EntriesAddedDuringDestructionAreDestroyedToo)
{
    destroyedOrder.clear();
    chainType = e::zend_register_list_destructors(destroyAndAdd, nullptr, 0);
    e::zend_list_insert(marker(1), chainType);
    request->end();
    EXPECT_EQ(destroyedOrder, (std::vector<int>{1, 10}));
}

TEST_F(ResourceTest, IdsAreNewInEachRequest)
{
    int type = e::zend_register_list_destructors(destroyMarker, nullptr, 0);
    int id = e::zend_list_insert(marker(1), type);
    request->end();
    request = std::make_unique<Request>(*host);
    int found = 0;
    EXPECT_EQ(e::_zend_list_find(id, &found, nullptr), nullptr);
    e::zend_list_insert(marker(2), type);
}

TEST_F(ResourceTest, ConcurrentRegistrationsGetDistinctTypes)
{
    std::vector<int> types(8 * 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                types[t * 50 + i] = e::zend_register_list_destructors(destroyMarker, nullptr, 0);
        });
    for (auto &th : threads)
        th.join();
    std::set<int> distinct(types.begin(), types.end());
    EXPECT_EQ(distinct.size(), types.size());
    EXPECT_EQ(distinct.count(0), 0u);
}

// A resource value holds one reference on its entry, as the old engine
// counts them: copies add one, destroying a value deletes one, and the last
// deletion runs the destructor at once.
TEST_F(ResourceTest, EntriesGoWithTheirLastReference)
{
    destroyedOrder.clear();
    int type = e::zend_register_list_destructors(destroyMarker, nullptr, 0);
    int id = e::zend_list_insert(marker(1), type);
    Value resource = Value::of(id);
    resource.raw()->type = e::IS_RESOURCE; // takes over the entry's first reference
    Value array = Value::array();
    array.append(resource);
    Value copy = array.copy(); // a second reference
    Value nested = Value::array();
    nested.append(copy);
    Value deep = nested.copy(); // a third, one level down
    resource = Value();
    array = Value();
    copy = Value();
    nested = Value();
    EXPECT_TRUE(destroyedOrder.empty());
    EXPECT_EQ(e::zend_list_addref(id), SUCCESS);
    EXPECT_EQ(e::zend_list_delete(id), SUCCESS);
    deep = Value();
    EXPECT_EQ(destroyedOrder, (std::vector<int>{1}));
    int found = 0;
    EXPECT_EQ(e::_zend_list_find(id, &found, nullptr), nullptr);
    EXPECT_EQ(e::zend_list_delete(id), FAILURE);
    EXPECT_EQ(e::zend_list_addref(id), FAILURE);

    // Converted to an integer, a resource value gives up its reference.
    int other = e::zend_list_insert(marker(2), type);
    Value converted = Value::of(other);
    converted.raw()->type = e::IS_RESOURCE;
    e::convert_to_long(converted.raw());
    EXPECT_EQ(converted.asLong(), other);
    EXPECT_EQ(destroyedOrder, (std::vector<int>{1, 2}));

    // A value copied whole by the copy constructor holds a reference of its
    // own: the entry outlives the original.
    int third = e::zend_list_insert(marker(3), type);
    Value original = Value::of(third);
    original.raw()->type = e::IS_RESOURCE;
    Value duplicate = Value::of(0L);
    e::zval *target = duplicate.raw();
    target->value = original.raw()->value;
    target->type = e::IS_RESOURCE;
    e::_zval_copy_ctor(target);
    original = Value();
    EXPECT_EQ(destroyedOrder, (std::vector<int>{1, 2}));
    duplicate = Value();
    EXPECT_EQ(destroyedOrder, (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------- thread slots

std::atomic<int> made{0}, freed{0};
void makeSlot(void *slot, void ***)
{
    *static_cast<long *>(slot) = 100 + made++;
}
void freeSlot(void *slot, void ***)
{
    *static_cast<long *>(slot) = 0;
    ++freed;
}

TEST_F(ResourceTest, SlotsAreMadeForExistingAndNewThreadsAndFreedWithThem)
{
    made = freed = 0;
    // A thread that exists before the id is allocated.
    std::atomic<int> phase{0};
    long earlySlot = 0;
    e::ts_rsrc_id id = 0;
    std::thread early([&] {
        e::ts_resource_ex(0, nullptr);
        phase = 1;
        while (phase != 2)
            std::this_thread::yield();
        earlySlot = *static_cast<long *>(e::ts_resource_ex(id, nullptr));
    });
    while (phase != 1)
        std::this_thread::yield();
    EXPECT_EQ(e::ts_allocate_id(&id, sizeof(long), makeSlot, freeSlot), id);
    EXPECT_GE(made.load(), 2); // this thread and the early one
    phase = 2;
    early.join();
    EXPECT_GE(earlySlot, 100);
    EXPECT_EQ(freed.load(), 1); // the early thread's slot went with it

    long late = 0;
    std::thread([&] { late = *static_cast<long *>(e::ts_resource_ex(id, nullptr)); }).join();
    EXPECT_GE(late, 100);
    EXPECT_EQ(freed.load(), 2);

    auto *mine = static_cast<long *>(e::ts_resource_ex(id, nullptr));
    auto ***context = static_cast<void ***>(e::ts_resource_ex(0, nullptr));
    EXPECT_EQ((*context)[id - 1], mine); // the context's table holds the slot
    EXPECT_EQ(e::ts_resource_ex(id + 1, nullptr), nullptr);
    EXPECT_NE(earlySlot, *mine);
}

} // namespace
