// Hash tables: order, update, delete, next free index, key lengths and the
// element destructor.
#include "fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Drives the engine's hash table calls directly and compares the results with what table order,
// key identity and reference counts should give. SetUp opens the host fixture first and then the
// table, and TearDown goes the other way, so the table's memory is returned before the fixture
// closes. Tests fill the table through add and index, which also check the status of each call,
// and then compare the whole table as text through contents. Tests that need an element destructor
// build a table of their own and count references, or let countOthers record the table's size in a
// global.
class HashTest : public HostTest {
public:
    void SetUp() override
    {
        // The base fixture has to run first, because the table is used inside the environment it
        // sets up.
        HostTest::SetUp();
        // With no destructor given, replacing or deleting an element runs no callback. That suits
        // the raw longs stored here, which own nothing.
        e::zend_hash_init(&ht, 0, nullptr, nullptr, 0);
    }
    void TearDown() override
    {
        // Goes before the base TearDown: elements still in the table would otherwise count as left
        // behind when the fixture ends its request.
        e::zend_hash_destroy(&ht);
        HostTest::TearDown();
    }

    // Stores the bytes of the long itself, not a script value. The key length passed is size() +
    // 1, so the terminating NUL is part of the key: "k" goes in with length 2, and a lookup must
    // pass the same length to match.
    void add(const std::string &key, long value, int flag = HASH_UPDATE, int expect = SUCCESS)
    {
        EXPECT_EQ(e::zend_hash_add_or_update(&ht, key.c_str(), key.size() + 1, &value, sizeof value,
                                             nullptr, flag),
                  expect)
            << key;
    }
    // Stores a long under an integer key. With HASH_NEXT_INSERT the table picks the key and h has
    // no effect, so callers using that flag pass 0.
    void index(unsigned long h, long value, int flag = HASH_UPDATE, int expect = SUCCESS)
    {
        EXPECT_EQ(
            e::zend_hash_index_update_or_next_insert(&ht, h, &value, sizeof value, nullptr, flag),
            expect)
            << h;
    }
    // "key=value" for every element, in table order.
    std::string contents()
    {
        std::string out;
        // Walks with a position of its own, so the table's internal pointer stays where a test has
        // put it.
        e::HashPosition pos;
        e::zend_hash_internal_pointer_reset_ex(&ht, &pos);
        void *data;
        // The loop ends when the position has run past the last element. An empty table therefore
        // gives an empty string.
        while (e::zend_hash_get_current_data_ex(&ht, &data, &pos) == SUCCESS) {
            char *key;
            e::uint length;
            e::ulong num;
            // Asks for the key without a copy, so there is nothing to free. The length includes
            // the NUL, hence length - 1 when the string is built. Integer keys come back in num
            // and are written with a leading #, which keeps the string key "5" (5=...) apart from
            // the index 5 (#5=...).
            int kind = e::zend_hash_get_current_key_ex(&ht, &key, &length, &num, 0, &pos);
            out += (out.empty() ? "" : " ") +
                   (kind == HASH_KEY_IS_STRING ? std::string(key, length - 1)
                                               : "#" + std::to_string(num)) +
                   "=" + std::to_string(*static_cast<long *>(data));
            // Must come after the key and data are read, since both belong to the element at the
            // current position.
            e::zend_hash_move_forward_ex(&ht, &pos);
        }
        return out;
    }

    // Public, as add and index are, because the breakOrder lambdas further down reach the table
    // through a HashTest reference.
    e::HashTable ht;
};

TEST_F(HashTest, KeepsInsertionOrderThroughUpdatesAndDeletes)
{
    // One operation, the status it must return and the full table text afterwards. The steps build
    // on each other, so inserting or moving one changes the expected text of those after it.
    struct Step {
        char op; // a: add/update string key, i: index update, n: next insert, d/D: delete key/index
        const char *key;
        long value;
        int expect;
        const char *after;
    };
    // The next free index follows the highest index ever used. After #5 the next insert takes 6,
    // and after #5 is deleted it takes 7. Storing #2 does not pull it back, so the following
    // insert takes 8. A deleted string key that is added again goes to the end, as "a" does in the
    // last step.
    const Step steps[] = {
        {'a', "b", 1, SUCCESS, "b=1"},
        {'a', "a", 2, SUCCESS, "b=1 a=2"},
        {'i', "5", 3, SUCCESS, "b=1 a=2 #5=3"},
        {'n', "", 4, SUCCESS, "b=1 a=2 #5=3 #6=4"},
        {'a', "b", 9, SUCCESS, "b=9 a=2 #5=3 #6=4"}, // update keeps the position
        {'d', "a", 0, SUCCESS, "b=9 #5=3 #6=4"},
        {'d', "a", 0, FAILURE, "b=9 #5=3 #6=4"},
        {'D', "5", 0, SUCCESS, "b=9 #6=4"},
        {'n', "", 5, SUCCESS, "b=9 #6=4 #7=5"}, // deleting does not lower the next index
        {'i', "2", 6, SUCCESS, "b=9 #6=4 #7=5 #2=6"},
        {'n', "", 7, SUCCESS, "b=9 #6=4 #7=5 #2=6 #8=7"},
        {'a', "a", 8, SUCCESS, "b=9 #6=4 #7=5 #2=6 #8=7 a=8"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + " " + s.key);
        long v = s.value;
        switch (s.op) {
        case 'a':
            add(s.key, v, HASH_UPDATE, s.expect);
            break;
        case 'i':
            index(std::stoul(s.key), v, HASH_UPDATE, s.expect);
            break;
        case 'n':
            EXPECT_EQ(e::zend_hash_next_index_insert(&ht, &v, sizeof v, nullptr), s.expect);
            break;
        case 'd':
            // The length again counts the NUL. The index argument is 0 here because HASH_DEL_KEY
            // selects by the string.
            EXPECT_EQ(e::zend_hash_del_key_or_index(&ht, s.key, std::string(s.key).size() + 1, 0,
                                                    HASH_DEL_KEY),
                      s.expect);
            break;
        case 'D':
            EXPECT_EQ(
                e::zend_hash_del_key_or_index(&ht, nullptr, 0, std::stoul(s.key), HASH_DEL_INDEX),
                s.expect);
            break;
        }
        // Compared after failing steps too: the second delete of "a" must return FAILURE and leave
        // the text as it was.
        EXPECT_EQ(contents(), s.after);
    }
    // Left over are b, #6, #7, #2, #8 and a.
    EXPECT_EQ(e::zend_hash_num_elements(&ht), 6);
}

TEST_F(HashTest, AddRefusesExistingKeysAndNextInsertRefusesTakenIndex)
{
    add("k", 1);
    // HASH_ADD differs from HASH_UPDATE only when the key exists: it fails and keeps the old
    // value, so contents still shows k=1 and not k=2. The same holds for index 0 below.
    add("k", 2, HASH_ADD, FAILURE);
    index(0, 1);
    index(0, 2, HASH_ADD, FAILURE);
    EXPECT_EQ(contents(), "k=1 #0=1");
}

TEST_F(HashTest, KeyLengthCountsTheNul)
{
    long v = 1;
    e::zend_hash_add_or_update(&ht, "ab", 3, &v, sizeof v, nullptr, HASH_UPDATE);
    void *data;
    // Bytes and length must both match. The stored key is the three bytes a, b, NUL.
    EXPECT_EQ(e::zend_hash_find(&ht, "ab", 3, &data), SUCCESS);
    EXPECT_EQ(e::zend_hash_find(&ht, "ab", 2, &data), FAILURE);  // "ab" without NUL: another key
    EXPECT_EQ(e::zend_hash_find(&ht, "abc", 3, &data), FAILURE); // same length, other bytes
    EXPECT_EQ(e::zend_hash_find(&ht, "", 0, &data), FAILURE);
    // A string key and an integer key never meet.
    EXPECT_EQ(e::zend_hash_index_find(&ht, 0, &data), FAILURE);
}

TEST_F(HashTest, GrowsWithoutLosingOrderOrElements)
{
    // String and integer keys alternate, and the integer keys are 7919 apart, so they never form a
    // dense run from 0. The integer elements hold -i, so a lookup that reached the wrong kind of
    // element would show for every i but 0.
    for (long i = 0; i < 1000; ++i) {
        add("k" + std::to_string(i), i);
        index(static_cast<unsigned long>(i) * 7919, -i);
    }
    EXPECT_EQ(e::zend_hash_num_elements(&ht), 2000);
    for (long i = 0; i < 1000; ++i) {
        void *data;
        std::string key = "k" + std::to_string(i);
        // ASSERT stops the test here, because data is not set to anything usable when the lookup
        // fails.
        ASSERT_EQ(e::zend_hash_find(&ht, key.c_str(), key.size() + 1, &data), SUCCESS);
        EXPECT_EQ(*static_cast<long *>(data), i);
        ASSERT_EQ(e::zend_hash_index_find(&ht, i * 7919, &data), SUCCESS);
        EXPECT_EQ(*static_cast<long *>(data), -i);
    }
    // Nineteen characters cover three whole elements and the start of the fourth, #7919=-1, which
    // is enough to show that growing kept the insertion order.
    EXPECT_EQ(contents().substr(0, 19), "k0=0 #0=0 k1=1 #791");
}

TEST_F(HashTest, ValueTablesReleaseReplacedDeletedAndRemainingValues)
{
    e::HashTable values;
    // The elements are pointers to script values, and the destructor drops one reference for each
    // pointer the table gives up.
    e::zend_hash_init(&values, 0, nullptr, e::zval_ptr_dtor_wrapper, 0);
    Value shared = Value::of(5);
    for (const char *key : {"a", "b", "c"}) {
        e::zval *z = shared.raw();
        // Storing the pointer does not count as a reference by itself, so the one the table will
        // later drop is added by hand. Without it the destructor would release the reference that
        // shared still holds.
        ++z->refcount;
        e::zend_hash_add_or_update(&values, key, 2, &z, sizeof z, nullptr, HASH_UPDATE);
    }
    // One reference held by shared and one for each of the three keys.
    EXPECT_EQ(shared.refcount(), 4);
    e::zval *other = rawLong(9);
    // Replacing "a" runs the destructor on the old pointer, taking the count from 4 to 3. No count
    // is added for other: its first reference passes to the table, which drops it on destroy.
    e::zend_hash_add_or_update(&values, "a", 2, &other, sizeof other, nullptr, HASH_UPDATE);
    EXPECT_EQ(shared.refcount(), 3);
    e::zend_hash_del_key_or_index(&values, "b", 2, 0, HASH_DEL_KEY);
    EXPECT_EQ(shared.refcount(), 2);
    // Releases "c", which takes shared from 2 to 1, and the value 9 stored under "a".
    e::zend_hash_destroy(&values);
    EXPECT_EQ(shared.refcount(), 1);
}

// A destructor that reaches the table it belongs to sees a consistent table.
e::HashTable *reentered;
// Starts at -1, which no element count can be, so a destructor that never ran is told apart from
// one that saw an empty table.
int seenDuringDestroy = -1;
// Ignores the element it is given and asks the table in reentered for its size. That pointer must
// be set before the first delete or destroy. Each call overwrites the last result.
void countOthers(void *)
{
    seenDuringDestroy = e::zend_hash_num_elements(reentered);
}

TEST_F(HashTest, DestructorsMayLookAtTheirTable)
{
    e::HashTable t;
    e::zend_hash_init(&t, 0, nullptr, countOthers, 0);
    reentered = &t;
    long v = 1;
    e::zend_hash_add_or_update(&t, "x", 2, &v, sizeof v, nullptr, HASH_UPDATE);
    e::zend_hash_add_or_update(&t, "y", 2, &v, sizeof v, nullptr, HASH_UPDATE);
    e::zend_hash_del_key_or_index(&t, "x", 2, 0, HASH_DEL_KEY);
    // One and not two: the element has already left the table when its destructor runs, so only
    // "y" is counted.
    EXPECT_EQ(seenDuringDestroy, 1);
    e::zend_hash_destroy(&t);
    EXPECT_EQ(seenDuringDestroy, 0);
}

TEST_F(HashTest, KeysCanBeDuplicatedIntoRequestMemory)
{
    add("name", 1);
    e::HashPosition pos;
    e::zend_hash_internal_pointer_reset_ex(&ht, &pos);
    char *key = nullptr;
    e::uint length = 0;
    // The 1 asks for a copy of the key, which the caller then owns and must release with _efree.
    // No place for an integer key is needed, since the element has a string key.
    ASSERT_EQ(e::zend_hash_get_current_key_ex(&ht, &key, &length, nullptr, 1, &pos),
              HASH_KEY_IS_STRING);
    EXPECT_STREQ(key, "name");
    // Four letters and the NUL.
    EXPECT_EQ(length, 5u);
    e::_efree(key);
    e::zend_hash_move_forward_ex(&ht, &pos);
    // The position is now past the single element, and the call reports that as a key kind of its
    // own.
    EXPECT_EQ(e::zend_hash_get_current_key_ex(&ht, &key, &length, nullptr, 0, &pos),
              HASH_KEY_NON_EXISTANT);
}

} // namespace

namespace {

// Data that is not pointer-sized lives in a block of its own: it is read back
// whole, replaced without a leak and freed with its element.
TEST_F(HashTest, DataOfOtherSizesIsCopiedWholeAndFreedWithItsElement)
{
    // Two longs, so larger than a pointer, while the int below is smaller than one on a 64-bit
    // platform. Both sides of pointer size are covered.
    struct Pair {
        long a, b;
    };
    int small = 7;
    Pair pair{1, 2};
    ASSERT_EQ(e::zend_hash_add_or_update(&ht, "i", 2, &small, sizeof small, nullptr, HASH_UPDATE),
              SUCCESS);
    ASSERT_EQ(
        e::zend_hash_index_update_or_next_insert(&ht, 3, &pair, sizeof pair, nullptr, HASH_UPDATE),
        SUCCESS);
    Pair other{3, 4};
    void *stored = nullptr;
    // Replaces the first pair and asks where the new data was put. The lookup below must return
    // that same address with 3 and 4 in it.
    ASSERT_EQ(e::zend_hash_index_update_or_next_insert(&ht, 3, &other, sizeof other, &stored,
                                                       HASH_UPDATE),
              SUCCESS);
    void *found = nullptr;
    ASSERT_EQ(e::zend_hash_index_find(&ht, 3, &found), SUCCESS);
    EXPECT_EQ(found, stored);
    EXPECT_EQ(static_cast<Pair *>(found)->a, 3);
    EXPECT_EQ(static_cast<Pair *>(found)->b, 4);
    ASSERT_EQ(e::zend_hash_find(&ht, "i", 2, &found), SUCCESS);
    EXPECT_EQ(*static_cast<int *>(found), 7);
    EXPECT_EQ(e::zend_hash_del_key_or_index(&ht, "i", 2, 0, HASH_DEL_KEY), SUCCESS);
    // The pair at index 3 is left on purpose and goes when TearDown destroys the table.
    EXPECT_EQ(e::zend_hash_num_elements(&ht), 1);
    // The fixture's request end checks that nothing was left behind.
}

} // namespace

// A list (keys 0 .. n-1 in order) answers every call as any table does,
// before and after an operation that breaks its order; the internal pointer
// stays on its element.
TEST_F(HashTest, ListsAnswerAlikeBeforeAndAfterTheirOrderBreaks)
{
    // One way to disturb a list of four elements, and the table text it must lead to. breakOrder
    // is a plain function pointer, so its lambdas capture nothing and work on the fixture passed
    // in. No row may remove key 2, where the internal pointer rests.
    struct Row {
        const char *name;
        void (*breakOrder)(HashTest &t);
        const char *contents;
    };
    const Row rows[] = {
        {"nothing", [](HashTest &) {}, "#0=0 #1=10 #2=20 #3=30"},
        {"update in place", [](HashTest &t) { t.index(1, -1); }, "#0=0 #1=-1 #2=20 #3=30"},
        {"string key", [](HashTest &t) { t.add("k", 7); }, "#0=0 #1=10 #2=20 #3=30 k=7"},
        {"index out of order", [](HashTest &t) { t.index(9, 9); }, "#0=0 #1=10 #2=20 #3=30 #9=9"},
        {"next insert after a gap",
         [](HashTest &t) {
             // Index 9 leaves a gap after 3, and the next insert continues from the highest key,
             // giving 10 and not 4.
             t.index(9, 9);
             t.index(0, 5, HASH_NEXT_INSERT);
         },
         "#0=0 #1=10 #2=20 #3=30 #9=9 #10=5"},
        {"removal",
         [](HashTest &t) {
             // Removing the last element does not free its key: the next insert takes 4, and 3
             // stays absent.
             EXPECT_EQ(e::zend_hash_del_key_or_index(&t.ht, nullptr, 0, 3, HASH_DEL_INDEX),
                       SUCCESS);
             t.index(0, 4, HASH_NEXT_INSERT);
         },
         "#0=0 #1=10 #2=20 #4=4"},
        {"data of another size",
         [](HashTest &t) {
             long wide[2] = {3, 4}; // contents() reads the first half
             e::zend_hash_next_index_insert(&t.ht, wide, sizeof wide, nullptr);
         },
         "#0=0 #1=10 #2=20 #3=30 #4=3"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a new table. The first pass destroys the one SetUp made, and
        // TearDown destroys the one left by the last row.
        e::zend_hash_destroy(&ht);
        e::zend_hash_init(&ht, 0, nullptr, nullptr, 0);
        for (long i = 0; i < 4; ++i)
            index(0, 10 * i, HASH_NEXT_INSERT);
        // A null position selects the table's own internal pointer. After the reset and two moves
        // it stands on key 2.
        e::zend_hash_internal_pointer_reset_ex(&ht, nullptr);
        e::zend_hash_move_forward_ex(&ht, nullptr);
        e::zend_hash_move_forward_ex(&ht, nullptr);
        row.breakOrder(*this);
        EXPECT_EQ(contents(), row.contents);
        e::ulong num = 0;
        // Read through the internal pointer again. contents used a separate position in between,
        // so key 2 here shows that breakOrder itself did not move the pointer.
        EXPECT_EQ(e::zend_hash_get_current_key_ex(&ht, nullptr, nullptr, &num, 0, nullptr),
                  HASH_KEY_IS_LONG);
        EXPECT_EQ(num, 2u);
        void *data;
        // Key 3 is missing only in the removal row. Key 4 exists just where the expected text has
        // "#4=", and "k" only in the string key row.
        EXPECT_EQ(e::zend_hash_index_find(&ht, 3, &data) == SUCCESS,
                  std::string(row.name) != "removal");
        EXPECT_EQ(e::zend_hash_index_find(&ht, 4, &data) == SUCCESS,
                  std::string(row.contents).find("#4=") != std::string::npos);
        EXPECT_EQ(e::zend_hash_find(&ht, "k", 2, &data) == SUCCESS,
                  std::string(row.name) == "string key");
    }
}

TEST_F(HashTest, ListsGrowFromAnySizeTheyWereMadeFor)
{
    // No size hint, one that is soon outgrown, and one that equals the final number of elements.
    for (e::uint made : {0u, 3u, 100000u}) {
        SCOPED_TRACE(made);
        e::zend_hash_destroy(&ht);
        e::zend_hash_init(&ht, made, nullptr, nullptr, 0);
        for (long i = 0; i < 100000; ++i)
            index(0, i * 3, HASH_NEXT_INSERT);
        EXPECT_EQ(e::zend_hash_num_elements(&ht), 100000);
        // Keys run from 0 to 99999, so the next free one equals the count.
        EXPECT_EQ(ht.nNextFreeElement, 100000u);
        // Counts mismatches instead of checking inside the loop, so a broken table gives one
        // failure and not up to 100000. The || reads data only after a successful lookup.
        long wrong = 0;
        for (long i = 0; i < 100000; ++i) {
            void *data = nullptr;
            wrong += e::zend_hash_index_find(&ht, i, &data) != SUCCESS ||
                     *static_cast<long *>(data) != i * 3;
        }
        EXPECT_EQ(wrong, 0);
        void *data;
        EXPECT_EQ(e::zend_hash_index_find(&ht, 100000, &data), FAILURE);
    }
}

// A list's values leave it before their destructors run, which see an
// empty, consistent table.
TEST_F(HashTest, ListDestructorsSeeTheirTableEmpty)
{
    e::HashTable t;
    e::zend_hash_init(&t, 0, nullptr, countOthers, 0);
    reentered = &t;
    long v = 1;
    for (int i = 0; i < 3; ++i)
        e::zend_hash_next_index_insert(&t, &v, sizeof v, nullptr);
    // The global may still hold the 0 of an earlier test, and then the check below would pass even
    // if no destructor had run.
    seenDuringDestroy = -1;
    e::zend_hash_destroy(&t);
    EXPECT_EQ(seenDuringDestroy, 0);
}

// A list made outside any request (shared by threads) and read inside one:
// the request ends with nothing left and the list stays whole.
TEST_F(HashTest, ReadingAListNeverAllocatesInAnotherContext)
{
    // The fixture's request has to be gone from this thread before the list is made, or the list
    // would belong to that request.
    request->end();
    request.reset();
    Value list = Value::array(); // outside requests: the host's memory
    for (long i = 0; i < 3; ++i)
        ASSERT_EQ(e::add_next_index_long(list.raw(), i * 11), SUCCESS);
    request = std::make_unique<Request>(*host);
    void *data = nullptr;
    ASSERT_EQ(e::zend_hash_index_find(list.raw()->value.ht, 2, &data), SUCCESS);
    EXPECT_EQ((*static_cast<e::zval **>(data))->value.lval, 22);
    // Ending the request counts what the read left in it. A lookup that allocated on behalf of the
    // list would show up here.
    Request::Leaks leaks = request->end();
    EXPECT_EQ(leaks.blocks, 0u);
    // The list is read again after the request has ended, to show that it did not depend on that
    // request's memory.
    EXPECT_EQ(list.get(Key::of(2)).asLong(), 22);
    EXPECT_EQ(list.count(), 3u);
    request = std::make_unique<Request>(*host);
}

// 32-bit integers in bulk: appended as one add_next_index_long each would
// append them, whatever the table; read back only from a list of integers.
TEST_F(HashTest, Int32ListsCrossInBulkAsSingleIntegersWould)
{
    // Both limits of the type and a negative number, so a lost sign or a wrong widening shows.
    const std::int32_t in[] = {0, -1, INT32_MIN, INT32_MAX, 42};
    struct Row {
        const char *name;
        void (*prepare)(Value &array);
    };
    // prepare runs on both arrays, so bulk and single start out alike and differ only in how the
    // five integers are appended.
    const Row rows[] = {
        {"empty list", [](Value &) {}},
        {"list with an element", [](Value &a) { e::add_next_index_long(a.raw(), 7); }},
        {"table with a string key", [](Value &a) { a.set(Key::of("k"), Value::of(1L)); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Value bulk = Value::array(), single = Value::array();
        row.prepare(bulk);
        row.prepare(single);
        ASSERT_EQ(e::tessarin_add_next_index_int32s(bulk.raw(), in, 5), SUCCESS);
        for (std::int32_t x : in)
            e::add_next_index_long(single.raw(), x);
        EXPECT_EQ(bulk.dump(), single.dump());
    }
    // The target has to be an array. An integer is refused.
    Value scalar = Value::of(1L);
    EXPECT_EQ(e::tessarin_add_next_index_int32s(scalar.raw(), in, 5), FAILURE);

    // A list appended in bulk is read in bulk, then by every other call.
    Value bulk = Value::array();
    // Three rounds of five give keys 0 to 14. The last five must equal in again, and key 12 is 2 *
    // 5 + 2, hence in[2], INT32_MIN.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(e::tessarin_add_next_index_int32s(bulk.raw(), in, 5), SUCCESS);
    std::int32_t back[15] = {};
    ASSERT_EQ(e::tessarin_hash_copy_int32s(bulk.raw()->value.ht, 0, 15, back), SUCCESS);
    EXPECT_EQ(std::vector<std::int32_t>(back + 10, back + 15),
              std::vector<std::int32_t>(in, in + 5));
    void *found = nullptr;
    ASSERT_EQ(e::zend_hash_index_find(bulk.raw()->value.ht, 12, &found), SUCCESS);
    EXPECT_EQ((*static_cast<e::zval **>(found))->value.lval, INT32_MIN);
    // The append takes key 15 and makes the count 16. Setting key 0 replaces an element, so the
    // count stays there.
    e::add_next_index_long(bulk.raw(), 9);
    bulk.set(Key::of(0L), Value::of(8L));
    EXPECT_EQ(bulk.count(), 16u);
    EXPECT_EQ(bulk.get(Key::of(0L)).asLong(), 8);
    EXPECT_EQ(bulk.get(Key::of(15L)).asLong(), 9);
    EXPECT_EQ(bulk.get(Key::of(13L)).asLong(), INT32_MAX);

    // Read back: narrowed as a cast does, from values in place or apart.
    Value list = Value::array();
    // Only the low 32 bits survive: 0x100000005 becomes 5 and 0xffffffff becomes -1.
    const long wide[] = {0x100000005L, -1L, 0xffffffffL, INT32_MIN};
    for (long x : wide)
        e::add_next_index_long(list.raw(), x);
    void *data = nullptr;
    // One element is looked up by itself before the bulk read, which must still return all four
    // values. The pointer is not used any further.
    ASSERT_EQ(e::zend_hash_index_find(list.raw()->value.ht, 1, &data), SUCCESS);
    std::int32_t out[4] = {};
    ASSERT_EQ(e::tessarin_hash_copy_int32s(list.raw()->value.ht, 0, 4, out), SUCCESS);
    EXPECT_EQ(std::vector<std::int32_t>(out, out + 4),
              (std::vector<std::int32_t>{5, -1, -1, INT32_MIN}));
    std::int32_t part[2] = {};
    // Starts at key 2 and takes two elements.
    ASSERT_EQ(e::tessarin_hash_copy_int32s(list.raw()->value.ht, 2, 2, part), SUCCESS);
    EXPECT_EQ(part[0], -1);
    EXPECT_EQ(part[1], INT32_MIN);
    // Keys 3 and 4 are asked for, but the list ends at 3. A range that does not fit is refused,
    // not shortened.
    EXPECT_EQ(e::tessarin_hash_copy_int32s(list.raw()->value.ht, 3, 2, part), FAILURE)
        << "past the end";

    Value mixed = Value::array();
    e::add_next_index_long(mixed.raw(), 1);
    // A single double among the integers is enough for the bulk read to fail.
    e::add_next_index_double(mixed.raw(), 2.0);
    EXPECT_EQ(e::tessarin_hash_copy_int32s(mixed.raw()->value.ht, 0, 2, out), FAILURE);
    Value keyed = Value::array();
    // Both keys 0 and 1 exist and hold integers, but they were inserted as 1, 0. The order is what
    // rules this table out.
    keyed.set(Key::of(1L), Value::of(1L));
    keyed.set(Key::of(0L), Value::of(2L));
    EXPECT_EQ(e::tessarin_hash_copy_int32s(keyed.raw()->value.ht, 0, 2, out), FAILURE);
    // The fixture's table holds the long itself where a script array holds a pointer to a value,
    // so the bulk read must refuse it.
    long raw = 3;
    e::zend_hash_next_index_insert(&ht, &raw, sizeof raw, nullptr);
    EXPECT_EQ(e::tessarin_hash_copy_int32s(&ht, 0, 1, out), FAILURE) << "not script values";
}
