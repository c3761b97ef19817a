// The engine's serialised text: round trips, objects with "__sleep" and
// "__wakeup", malformed input, and values nested too deep to write.
#include "fixture.h"

#include <functional>
#include <stdexcept>

namespace {

// Drives the host's serialize and unserialize through a request and checks exact text, the hooks
// that ran and what stays allocated. SetUp defines a plain class and two whose "__sleep" lambdas
// write into the fixture's own fields, so a test can tell how often a hook ran and what it saw.
// Round trips go from text to value and back to text, while bad input and excessive depth must
// surface as std::runtime_error. The too-deep test ends its request after each case, so no value
// may outlive the case that built it.
class SerializeTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host->defineClass("Point", {});
        host->defineClass("Sleepy",
                          {{"__sleep",
                            [this](Value &self, std::vector<Value> &, Value &result) {
                                ++sleeps;
                                // Added while the hook runs, yet it still reaches the output: the
                                // names are looked up on the object after "__sleep" returns.
                                self.set(Key::of("saved"), Value::of("at sleep"));
                                result = Value::array();
                                result.append(Value::of("saved"));
                                result.append(Value::of("absent")); // named, but not a property
                                result.append(Value::of("keep"));
                            }},
                           {"__wakeup", [this](Value &self, std::vector<Value> &, Value &) {
                                ++wakeups;
                                // Taken before "woken" is added, so the dump holds just what the
                                // reader had put in place.
                                wokenWith = self.dump();
                                self.set(Key::of("woken"), Value::boolean(true));
                            }}});
        // Each "__sleep" leaves a value of its own on the object and names it.
        host->defineClass("Nest",
                          {{"__sleep", [this](Value &self, std::vector<Value> &, Value &result) {
                                ++sleeps;
                                Value made = Value::array();
                                made.append(Value::of("made at sleep"));
                                // Named ahead of "inner", so each level has made and written a
                                // fresh array before the writer goes one level down. A failure at
                                // the bottom then has such an array at every level above it.
                                self.set(Key::of("made"), made);
                                result = Value::array();
                                result.append(Value::of("made"));
                                result.append(Value::of("inner"));
                            }}});
    }

    // Ends the request and starts the next one; what the ended one left
    // in its allocator must be nothing.
    void expectNothingLeftAndRestart()
    {
        Request::Leaks leaks = request->end();
        EXPECT_EQ(leaks.blocks, 0u);
        EXPECT_EQ(leaks.bytes, 0u);
        // make_unique builds the new Request before the old one is destroyed, so the explicit
        // end() above is what keeps two running requests from overlapping.
        request = std::make_unique<Request>(*host);
    }

    int sleeps = 0;
    int wakeups = 0;
    std::string wokenWith;
};

TEST_F(SerializeTest, CanonicalTextsRoundTrip)
{
    // Each text is already in the writer's own form, otherwise the comparison would fail on
    // spelling alone: 0.1 has to appear with 17 digits. String lengths count bytes, so the quote
    // and semicolon inside a"b;c belong to its 5 bytes and do not end it.
    const char *texts[] = {
        "N;",
        "b:1;",
        "b:0;",
        "i:5;",
        "i:-9223372036854775808;",
        "d:0.5;",
        "d:-1.0000000000000001E+300;",
        "d:0.10000000000000001;",
        "s:0:\"\";",
        "s:3:\"abc\";",
        "s:5:\"a\"b;c\";",
        "a:0:{}",
        "a:2:{i:0;s:1:\"x\";s:1:\"k\";a:1:{i:3;N;}}",
        "a:2:{i:-4;b:1;s:0:\"\";i:2;}",
        "O:5:\"Point\":2:{s:1:\"x\";i:1;s:1:\"y\";d:2.5;}",
        "O:5:\"Point\":1:{i:0;i:7;}",
        "a:1:{s:1:\"p\";O:5:\"Point\":0:{}}",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Value v = request->unserialize(text);
        EXPECT_EQ(request->serialize(v), text);
    }
}

TEST_F(SerializeTest, NulBytesInStringsSurvive)
{
    // The explicit length matters: built from the bare literal, the string would stop at the NUL
    // and hold only "a".
    std::string bytes("a\0b", 3);
    Value v = Value::of(bytes);
    std::string text = request->serialize(v);
    EXPECT_EQ(text, std::string("s:3:\"a\0b\";", 10));
    EXPECT_EQ(request->unserialize(text).asString(), bytes);
}

TEST_F(SerializeTest, InfinitiesAndNanAreReadBack)
{
    EXPECT_EQ(request->serialize(request->unserialize("d:INF;")), "d:INF;");
    EXPECT_EQ(request->serialize(request->unserialize("d:-INF;")), "d:-INF;");
    // Compared as text because a NaN is not equal to itself.
    EXPECT_EQ(request->serialize(request->unserialize("d:NAN;")), "d:NAN;");
}

TEST_F(SerializeTest, SleepChoosesThePropertiesThatAreWritten)
{
    Value s = Value::object("Sleepy");
    s.set(Key::of("keep"), Value::of(1));
    s.set(Key::of("drop"), Value::of(2));
    // The order is that of the list from "__sleep", not of the object: "saved" was set last but is
    // written first, and "drop" is left out because the list does not name it.
    std::string text = request->serialize(s);
    EXPECT_EQ(sleeps, 1);
    // The count is that of the properties written: "absent" is skipped.
    EXPECT_EQ(text, "O:6:\"Sleepy\":2:{s:5:\"saved\";s:8:\"at sleep\";s:4:\"keep\";i:1;}");
    // ASSERT stops the test here if there is no warning, since the next line indexes the first
    // one.
    ASSERT_EQ(request->warnings().size(), 1u);
    EXPECT_NE(request->warnings()[0].find("absent"), std::string::npos);
}

TEST_F(SerializeTest, WakeupSeesThePropertiesAlreadyInPlace)
{
    Value v = request->unserialize("O:6:\"Sleepy\":1:{s:4:\"keep\";i:1;}");
    EXPECT_EQ(wakeups, 1);
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(wokenWith, "object(Sleepy)(\"keep\" => int(1))");
    EXPECT_EQ(v.dump(), "object(Sleepy)(\"keep\" => int(1), \"woken\" => bool(true))");
}

TEST_F(SerializeTest, MalformedInputFailsClearlyAndLeavesNothing)
{
    // Each entry breaks one rule of the format. For example, s:3:"abcd" has a "d" where the
    // closing quote is due, a:2:{i:0;i:1;} holds one pair where two are announced, and i:1;i:2;
    // has text left over after a complete value.
    const char *bad[] = {
        "",
        "N",
        "x:1;",
        "i:;",
        "i:12",
        "i:1x;",
        "i:99999999999999999999;",
        "b:;",
        "d:1.5.5;",
        "d:;",
        "s:5:\"abc\";",
        "s:3:\"abcd\";",
        "s:-1:\"\";",
        "s:3:abc;",
        "s:99999999:\"a\";",
        "a:1:{i:0;}",
        "a:2:{i:0;i:1;}",
        "a:1:{i:0;i:1;",
        "a:1:{d:0.5;i:1;}",
        "a:1:{a:0:{}i:1;}",
        "a:-1:{}",
        "O:7:\"Unknown\":0:{}",
        "O:5:\"Point\":1:{s:1:\"x\";}",
        "O:5:\"Point\":0:{",
        "O:9:\"Point\":0:{}",
        "i:1;i:2;",
        "a:1:{i:0;a:1:{i:0;a:1:{i:0;s:2:\"x\";}}}",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(request->unserialize(text), std::runtime_error);
    }
    // 100000 arrays opened and none closed: the reader must throw here, not run out of stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "a:1:{i:0;";
    EXPECT_THROW(request->unserialize(deep), std::runtime_error);
}

TEST_F(SerializeTest, AFailureAfterAWakeupReleasesTheWokenObject)
{
    // The first element is complete and woken before the second fails, as "short" has 5 bytes and
    // not 9. One wakeup therefore shows that the hook runs before the rest of the array is read.
    EXPECT_THROW(request->unserialize("a:2:{i:0;O:6:\"Sleepy\":0:{}i:1;s:9:\"short\";}"),
                 std::runtime_error);
    EXPECT_EQ(wakeups, 1);
}

// The deepest nesting that serialisation writes: the outermost value is at
// depth 0, and so a leaf inside this many arrays is at the limit.
constexpr int kDeepest = 512;

// `levels` containers around the leaf: arrays, or objects of `className`
// holding the next one in `property`.
Value nested(int levels, Value leaf, const char *className = nullptr, const char *property = "")
{
    // Works from the leaf outwards in a loop, so 5000 levels need no recursion here. Two levels
    // around 7 give an array in an array holding 7, and zero levels return the leaf itself.
    Value v = leaf;
    for (int i = 0; i < levels; ++i) {
        Value outer = className ? Value::object(className) : Value::array();
        if (className)
            outer.set(Key::of(property), v);
        else
            outer.append(v);
        v = outer;
    }
    return v;
}

TEST_F(SerializeTest, TheDeepestValueWrittenIsReadBack)
{
    Value v = nested(kDeepest, Value::of(7));
    std::string text = request->serialize(v);
    EXPECT_EQ(request->serialize(request->unserialize(text)), text);
}

// The value is given as a function because each case runs in a request of its own, and a value
// built along with the table would belong to the first.
struct TooDeepCase {
    const char *name;
    std::function<Value()> build;
    // Undoes a cycle the value holds, so that it can be freed.
    std::function<void(Value &)> unlink;
};

TEST_F(SerializeTest, AValueNestedTooDeepFailsAndLeavesNothing)
{
    const TooDeepCase cases[] = {
        {"arrays one level too deep", [] { return nested(kDeepest + 1, Value::of(7)); }, {}},
        {"arrays far too deep", [] { return nested(5000, Value::of("leaf")); }, {}},
        {"objects in properties",
         [] { return nested(kDeepest + 1, Value::of(7), "Point", "next"); },
         {}},
        {"arrays in a property written by __sleep",
         [] {
             Value s = Value::object("Sleepy");
             // The object takes depth 0 and its property starts at depth 1, so 512 arrays around
             // an empty one put that last array at depth 513, one past the limit.
             s.set(Key::of("keep"), nested(kDeepest, Value::array()));
             return s;
         },
         {}},
        {"objects whose __sleep adds a value at every level",
         [] { return nested(kDeepest + 10, Value::of(7), "Nest", "inner"); },
         {}},
        {"an array holding a reference to itself",
         [] {
             Value a = Value::array();
             a.setRef(true);
             a.set(Key::of("self"), a);
             return a;
         },
         [](Value &a) { a.remove(Key::of("self")); }},
        {"an object whose __sleep names a property holding the object",
         [] {
             Value n = Value::object("Nest");
             n.setRef(true);
             n.set(Key::of("inner"), n);
             return n;
         },
         [](Value &n) { n.remove(Key::of("inner")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Lives in an inner block so that it is destroyed before the request ends; otherwise
            // its memory would be counted as left over.
            Value v = c.build();
            try {
                std::string text = request->serialize(v);
                ADD_FAILURE() << "serialised " << text.size() << " bytes";
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "serialize: values nested too deep");
            }
            // The request goes on: a value of its own is still written.
            EXPECT_EQ(request->serialize(Value::of(1)), "i:1;");
            // Has to happen before v goes out of scope, because a value that holds itself is not
            // freed by dropping the outer handle.
            if (c.unlink)
                c.unlink(v);
        }
        expectNothingLeftAndRestart();
    }
    // The counter belongs to the fixture and not to the request, so it adds up over all the cases.
    EXPECT_GT(sleeps, kDeepest); // the "__sleep" rows ran it at every level written
}

} // namespace
