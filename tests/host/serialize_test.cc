// The engine's serialised text: round trips, objects with "__sleep" and
// "__wakeup", and malformed input.
#include "fixture.h"

#include <stdexcept>

namespace {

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
                                self.set(Key::of("saved"), Value::of("at sleep"));
                                result = Value::array();
                                result.append(Value::of("saved"));
                                result.append(Value::of("absent")); // named, but not a property
                                result.append(Value::of("keep"));
                            }},
                           {"__wakeup", [this](Value &self, std::vector<Value> &, Value &) {
                                ++wakeups;
                                wokenWith = self.dump();
                                self.set(Key::of("woken"), Value::boolean(true));
                            }}});
    }

    int sleeps = 0;
    int wakeups = 0;
    std::string wokenWith;
};

TEST_F(SerializeTest, CanonicalTextsRoundTrip)
{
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
    EXPECT_EQ(request->serialize(request->unserialize("d:NAN;")), "d:NAN;");
}

TEST_F(SerializeTest, SleepChoosesThePropertiesThatAreWritten)
{
    Value s = Value::object("Sleepy");
    s.set(Key::of("keep"), Value::of(1));
    s.set(Key::of("drop"), Value::of(2));
    std::string text = request->serialize(s);
    EXPECT_EQ(sleeps, 1);
    // The count is that of the properties written: "absent" is skipped.
    EXPECT_EQ(text, "O:6:\"Sleepy\":2:{s:5:\"saved\";s:8:\"at sleep\";s:4:\"keep\";i:1;}");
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
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "a:1:{i:0;";
    EXPECT_THROW(request->unserialize(deep), std::runtime_error);
}

TEST_F(SerializeTest, AFailureAfterAWakeupReleasesTheWokenObject)
{
    EXPECT_THROW(request->unserialize("a:2:{i:0;O:6:\"Sleepy\":0:{}i:1;s:9:\"short\";}"),
                 std::runtime_error);
    EXPECT_EQ(wakeups, 1);
}

} // namespace
