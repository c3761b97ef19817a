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
