// The driver behind tessarin_driver(), as a front end inside another engine
// uses it: handles, proxy classes for that engine's objects, and handles
// that outlive their request.
#include "fixture.h"

namespace {

using tessarin::host::FrontEnd;

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        d = tessarin_driver();
        std::string reason;
        ASSERT_TRUE(d->start({}, nullptr, &reason)) << reason;
        ASSERT_TRUE(d->loadModule(TEST_MODULE_PATH, &reason)) << reason;
        d->beginRequest(nullptr);
    }
    void TearDown() override
    {
        Request::Leaks leaks = d->endRequest();
        EXPECT_EQ(leaks.bytes, 0u);
        d->stop();
    }
    FrontEnd *d = nullptr;
};

TEST_F(FrontEndTest, HandlesShareValuesWithTheModule)
{
    Value *a = d->ofString("40");
    Value *b = d->ofLong(2);
    std::vector<Value *> args{a, b};
    Value *sum = d->call("th_add", args);
    EXPECT_EQ(d->asLong(*sum), 42);
    EXPECT_EQ(d->dump(*a), "int(40)"); // converted in place, seen through the handle
    for (Value *v : {a, b, sum})
        d->release(v);
}

TEST_F(FrontEndTest, HandlesOutlivingTheirRequestAreEmpty)
{
    Value *kept = d->ofString("kept");
    Value *box = d->newObject("TestBox");
    Request::Leaks leaks = d->endRequest();
    EXPECT_EQ(leaks.bytes, 0u);
    EXPECT_EQ(d->type(*kept), Type::Null);
    d->release(kept);
    d->release(box);
    d->beginRequest(nullptr);
}

TEST_F(FrontEndTest, ProxyObjectsAnswerTheMethodsTheyHave)
{
    std::vector<std::string> calls;
    d->defineProxyClass(
        "Foreign", [](Value &, const std::string &m) { return m == "known"; },
        [&](Value &, const std::string &m, std::vector<Value> &args, Value &result) {
            calls.push_back(m);
            d->assign(args.at(0), Value::of("written"));
            d->assign(result, Value::of(7));
        });
    Value *foreign = d->newObject("Foreign");
    Value *name = d->ofString("known");
    Value *out = d->ofLong(0);
    std::vector<Value *> args{foreign, name, out};
    Value *r = d->call("th_call", args);
    EXPECT_EQ(d->asLong(*r), 7);
    EXPECT_EQ(d->asString(*out), "written");
    d->release(r);

    Value *missing = d->ofString("unknown");
    std::vector<Value *> args2{foreign, missing};
    r = d->call("th_call", args2);
    EXPECT_FALSE(d->asBool(*r)); // call_user_function failed, nothing was called
    EXPECT_EQ(calls, std::vector<std::string>{"known"});
    for (Value *v : {r, foreign, name, out, missing})
        d->release(v);
}

TEST_F(FrontEndTest, WatchedCallsTellWhichArgumentsTheModuleWrote)
{
    auto list = [&](std::vector<Value *> elements) {
        Value *a = d->newArray();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            d->set(*a, Key::of(static_cast<long>(i)), *elements[i]);
            d->release(elements[i]);
        }
        return a;
    };
    struct Case {
        std::string function;
        std::vector<Value *> args;
        std::vector<bool> written;
    };
    std::vector<Case> cases{
        // In-place conversions count, even to the type the value had.
        {"th_add", {d->ofString("40"), d->ofLong(2)}, {true, true}},
        {"th_set_out", {d->ofLong(1)}, {true}},
        {"th_echo", {list({d->ofString("1"), list({d->ofLong(2)})})}, {false}},
        {"th_first_to_long",
         {list({d->ofString("7")}), list({d->ofString("8")}), d->ofString("9")},
         {true, false, false}},
        {"th_first_to_long", {list({d->ofLong(7)})}, {false}},
        {"th_first_to_long", {list({d->null()})}, {true}},
        {"th_append", {list({})}, {true}},
        {"th_count", {}, {}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.function);
        Value *result = nullptr;
        std::vector<bool> written =
            d->watchWrites(c.args, [&] { result = d->call(c.function, c.args); });
        EXPECT_EQ(written, c.written);
        d->release(result);
        for (Value *v : c.args)
            d->release(v);
    }

    // A method's out argument, and a watch around a call that fails.
    Value *box = d->newObject("TestBox");
    std::vector<Value *> args{d->ofString("in")};
    EXPECT_EQ(d->watchWrites(args, [&] { d->release(d->callMethod(*box, "fill", args)); }),
              std::vector<bool>{true});
    EXPECT_THROW(d->watchWrites(args, [&] { d->call("th_nothing", args); }), std::runtime_error);
    EXPECT_EQ(d->watchWrites(args, [] {}), std::vector<bool>{false});
    for (Value *v : {box, args[0]})
        d->release(v);
}

TEST_F(FrontEndTest, SleepAndWakeupCarryTheChosenProperties)
{
    std::vector<Value *> args;
    Value *tag = d->ofString("tag");
    args.push_back(tag);
    Value *box = d->create("TestBox", args);
    Value *props = d->sleep(*box);
    EXPECT_EQ(d->dump(*props), "array(\"label\" => string(\"tag\"))");
    Value *fresh = d->newObject("TestBox");
    d->wakeup(*fresh, *props);
    EXPECT_EQ(d->dump(*fresh),
              "object(TestBox)(\"label\" => string(\"tag\"), \"woken\" => bool(true))");
    for (Value *v : {tag, box, props, fresh})
        d->release(v);
}

} // namespace

namespace {

// What a visit saw, one line per element.
class Recorder final : public tessarin::host::Visitor {
public:
    explicit Recorder(FrontEnd *d) : d_(d) {}
    void entry(const tessarin::host::Entry &e) override
    {
        std::string key =
            e.keyIsString ? std::string(e.name, e.nameLength) : std::to_string(e.index);
        std::string content;
        switch (e.type) {
        case Type::Long:
            content = "long " + std::to_string(e.integer);
            break;
        case Type::Bool:
            content = e.integer ? "true" : "false";
            break;
        case Type::Double:
            content = "double " + std::to_string(e.real);
            break;
        case Type::String:
            content = "string " + std::string(e.bytes, e.length);
            break;
        case Type::Array: {
            Value *nested = d_->shareNode(e.node);
            content = std::string(e.isList ? "list " : "table ") + std::to_string(e.count) + " " +
                      d_->dump(*nested);
            d_->release(nested);
            break;
        }
        default:
            content = "null";
        }
        lines.push_back(key + ": " + content);
    }
    std::vector<std::string> lines;

private:
    FrontEnd *d_;
};

} // namespace

// Whole arrays built and read in one pass: every kind of element, keys as
// given, lists told from other tables.
TEST_F(FrontEndTest, ArraysAreBuiltAndVisitedWithoutAHandlePerElement)
{
    using tessarin::host::Entry;
    Value *inner = d->newArrayFor(2);
    for (long i : {7L, 8L}) {
        Entry e;
        e.type = Type::Long;
        e.integer = i;
        e.append = true;
        d->add(*inner, e);
    }
    Value *outer = d->newArrayFor(0);
    const std::string bytes("a\0b", 3);
    Entry rows[6];
    rows[0].type = Type::Long, rows[0].integer = -5;
    rows[1].type = Type::String, rows[1].bytes = bytes.data(), rows[1].length = bytes.size();
    rows[2].type = Type::Double, rows[2].real = 0.5;
    rows[3].type = Type::Bool, rows[3].integer = 1;
    rows[4].type = Type::Null;
    rows[5].value = inner;
    for (long i = 0; i < 6; ++i) {
        rows[i].index = i;
        d->add(*outer, rows[i]);
    }
    tessarin::host::Entry described = d->describe(*outer);
    EXPECT_EQ(described.type, Type::Array);
    EXPECT_EQ(described.count, 6u);
    EXPECT_TRUE(described.isList);
    Recorder seen(d);
    d->visit(described.node, seen);
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"0: long -5", std::string("1: string a\0b", 13),
                                                    "2: double 0.500000", "3: true", "4: null",
                                                    "5: list 2 array(0 => int(7), 1 => int(8))"}));
    // The element shares the nested array: a change shows through both.
    Entry more;
    more.type = Type::Long;
    more.keyIsString = true;
    more.name = "k";
    more.nameLength = 1;
    d->add(*inner, more);
    EXPECT_FALSE(d->describe(*inner).isList);
    d->add(*outer, more);
    EXPECT_FALSE(d->describe(*outer).isList);
    Recorder again(d);
    d->visit(d->describe(*outer).node, again);
    EXPECT_EQ(again.lines[5], "5: table 3 array(0 => int(7), 1 => int(8), \"k\" => int(0))");
    EXPECT_EQ(again.lines[6], "k: long 0");

    Value *text = d->ofBytes(bytes.data(), bytes.size());
    tessarin::host::Entry t = d->describe(*text);
    EXPECT_EQ(std::string(t.bytes, t.length), bytes);
    Entry nothing;
    nothing.type = Type::Array; // an array element needs a value to share
    EXPECT_THROW(d->add(*outer, nothing), std::invalid_argument);
    for (Value *v : {inner, outer, text})
        d->release(v);
}

// Scalars the driver puts into a list live in the table's own cells; every
// engine call still sees a value of its own, which stays valid and can be
// kept, changed and shared, also once the table stops being a list.
TEST_F(FrontEndTest, ScalarsHeldInTheirTableAnswerAsValuesOfTheirOwn)
{
    using tessarin::host::Entry;
    Value *list = d->newArrayFor(0);
    for (long i = 0; i < 40; ++i) {
        Entry e;
        e.type = i % 3 == 0 ? Type::Double : Type::Long;
        e.integer = i;
        e.real = i + 0.5;
        e.index = i;
        d->add(*list, e);
    }
    EXPECT_EQ(e::add_next_index_long(list->raw(), -7), SUCCESS);
    e::HashTable *ht = list->raw()->value.ht;
    void *data = nullptr;
    ASSERT_EQ(e::zend_hash_index_find(ht, 4, &data), SUCCESS);
    e::zval *four = *static_cast<e::zval **>(data);
    EXPECT_EQ(four->value.lval, 4);
    ++four->refcount; // kept beyond the table
    four->value.lval = 44;
    ASSERT_EQ(e::zend_hash_index_find(ht, 40, &data), SUCCESS);
    EXPECT_EQ((*static_cast<e::zval **>(data))->value.lval, -7);
    Value *copy = d->copy(*list);
    Entry k;
    k.type = Type::Bool;
    k.integer = 1;
    k.keyIsString = true;
    k.name = "k";
    k.nameLength = 1;
    d->add(*list, k); // no longer a list: every cell gets a record of its own
    EXPECT_EQ(four, *static_cast<e::zval **>([&] {
                  e::zend_hash_index_find(ht, 4, &data);
                  return data;
              }()));
    for (Value *v : {list, copy}) {
        Recorder seen(d);
        d->visit(d->describe(*v).node, seen);
        EXPECT_EQ(seen.lines[3], "3: double 3.500000");
        EXPECT_EQ(seen.lines[4], "4: long 44");
        EXPECT_EQ(seen.lines[40], "40: long -7");
    }
    d->release(list);
    EXPECT_EQ(four->refcount, 1);
    EXPECT_EQ(four->value.lval, 44);
    e::_zval_ptr_dtor(&four);
    d->release(copy);
}

// Integers in bulk at another engine's stride: into a list and back out,
// into a table that is no list, and refused for a list of other values.
TEST_F(FrontEndTest, IntegerListsCrossInBulkAtAStride)
{
    struct Slot {
        long value;
        long other;
    };
    // Short and long lists, and a long one with an integer beyond 32 bits
    // (the layer may keep lists of smaller integers compact).
    const struct {
        long count;
        long wide; // index of 2^40, or -1
    } rows[] = {{1000, -1}, {5000, -1}, {5000, 4321}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.count + row.wide);
        auto expected = [&](long i) { return i == row.wide ? 1L << 40 : i * i - 500; };
        std::vector<Slot> in(row.count), out(row.count, Slot{0, -1});
        for (long i = 0; i < row.count; ++i)
            in[i] = Slot{expected(i), 7};
        Value *list = d->newArrayFor(10);
        d->appendLongs(*list, &in[0].value, sizeof(Slot), row.count);
        ASSERT_EQ(d->copyLongs(d->describe(*list).node, &out[0].value, sizeof(Slot)),
                  static_cast<std::size_t>(row.count));
        long wrong = 0;
        for (long i = 0; i < row.count; ++i)
            wrong += out[i].value != expected(i) || out[i].other != -1;
        EXPECT_EQ(wrong, 0);
        const void *node = d->describe(*list).node;
        long tail[3] = {};
        ASSERT_EQ(d->copyLongsRange(node, row.count - 3, 3, tail), 3u);
        EXPECT_EQ(tail[0], expected(row.count - 3));
        EXPECT_EQ(tail[2], expected(row.count - 1));
        EXPECT_EQ(d->copyLongsRange(node, row.count - 2, 3, tail), 0u) << "past the end";
        Value *last = d->get(*list, Key::of(row.count - 1));
        EXPECT_EQ(d->asLong(*last), expected(row.count - 1));
        d->release(last);
        d->release(list);
    }
    std::vector<Slot> in(1000), out(1000, Slot{0, -1});
    for (long i = 0; i < 1000; ++i)
        in[i] = Slot{i * i - 500, 7};
    Value *list = d->newArrayFor(10);
    d->appendLongs(*list, &in[0].value, sizeof(Slot), 1000);

    Value *table = d->newArrayFor(0);
    tessarin::host::Entry k;
    k.type = Type::String;
    k.keyIsString = true;
    k.name = "k";
    k.nameLength = 1;
    d->add(*table, k);
    d->appendLongs(*table, &in[0].value, sizeof(Slot), 2);
    EXPECT_EQ(d->dump(*table), "array(\"k\" => string(\"\"), 0 => int(-500), 1 => int(-499))");
    EXPECT_EQ(d->copyLongs(d->describe(*table).node, &out[0].value, sizeof(Slot)), 0u);
    d->add(*list, k);
    EXPECT_EQ(d->copyLongs(d->describe(*list).node, &out[0].value, sizeof(Slot)), 0u);
    Value *mixed = d->newArrayFor(2);
    d->appendLongs(*mixed, &in[0].value, sizeof(Slot), 1);
    tessarin::host::Entry s;
    s.type = Type::String;
    s.append = true;
    d->add(*mixed, s);
    EXPECT_EQ(d->copyLongs(d->describe(*mixed).node, &out[0].value, sizeof(Slot)), 0u);
    long two[2] = {};
    EXPECT_EQ(d->copyLongsRange(d->describe(*mixed).node, 0, 2, two), 0u);
    for (Value *v : {list, table, mixed})
        d->release(v);
}

namespace {

// Lends blocks of its own and records what comes back.
class RecordingLender final : public tessarin::host::StringLender {
public:
    void *lend(std::size_t length, char **bytes) override
    {
        if (decline)
            return nullptr;
        blocks.push_back(std::make_unique<std::vector<char>>(length + 1));
        *bytes = blocks.back()->data();
        return blocks.back().get();
    }
    void giveBack(void *token) override { returned.push_back(token); }
    bool decline = false;
    std::vector<std::unique_ptr<std::vector<char>>> blocks;
    std::vector<void *> returned;
};

} // namespace

TEST_F(FrontEndTest, LargeStringBuffersAreLentGivenBackOnceAndCounted)
{
    constexpr std::size_t kLarge = 3u << 20;
    RecordingLender lender;
    d->setStringLender(&lender);
    struct Reset {
        FrontEnd *d;
        ~Reset() { d->setStringLender(nullptr); }
    } reset{d};

    // A small buffer and one the lender declines are the layer's own.
    char *small = e::tessarin_string_buffer(100);
    lender.decline = true;
    char *declined = e::tessarin_string_buffer(kLarge);
    lender.decline = false;
    EXPECT_TRUE(lender.blocks.empty());
    EXPECT_EQ(d->lentString(declined, kLarge), nullptr);
    e::_efree(small);
    e::_efree(declined);

    // A lent one: its token answers for exactly its string, and freeing it
    // gives it back once.
    char *lent = e::tessarin_string_buffer(kLarge);
    ASSERT_EQ(lender.blocks.size(), 1u);
    EXPECT_EQ(lent, lender.blocks[0]->data());
    void *token = lender.blocks[0].get();
    EXPECT_EQ(d->lentString(lent, kLarge), token);
    EXPECT_EQ(d->lentString(lent, kLarge - 1), nullptr);
    EXPECT_EQ(d->lentString(lent + 1, kLarge - 1), nullptr);
    e::_efree(lent);
    EXPECT_EQ(lender.returned, std::vector<void *>{token});
    EXPECT_EQ(d->lentString(lent, kLarge), nullptr);

    // The front end's own bytes as a value: shared, not copied, until the
    // value goes.
    std::vector<char> mine(kLarge, 'm');
    int myToken = 0;
    Value *v = d->ofLentBytes(mine.data(), kLarge, &myToken);
    EXPECT_EQ(d->describe(*v).bytes, mine.data());
    EXPECT_EQ(lender.returned.size(), 1u);
    d->release(v);
    EXPECT_EQ(lender.returned.back(), &myToken);

    // One held at the request's end counts as left behind, and goes back.
    char *held = e::tessarin_string_buffer(kLarge);
    ASSERT_NE(held, nullptr);
    Request::Leaks leaks = d->endRequest();
    EXPECT_EQ(leaks.blocks, 1u);
    EXPECT_EQ(leaks.bytes, kLarge + 1);
    EXPECT_EQ(lender.returned.size(), 3u);
    EXPECT_EQ(lender.returned.back(), lender.blocks[1].get());
    d->beginRequest(nullptr);

    // Without a lender the bytes are copied and the token stays the caller's.
    d->setStringLender(nullptr);
    v = d->ofLentBytes(mine.data(), kLarge, &myToken);
    EXPECT_NE(d->describe(*v).bytes, mine.data());
    EXPECT_EQ(d->describe(*v).length, kLarge);
    d->release(v);
    EXPECT_EQ(lender.returned.size(), 3u);
}
