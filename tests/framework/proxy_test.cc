// The overload handlers through the engine: construction, method calls,
// property reads and writes, serialisation, and every message they raise.
#include <cstring>

#include "framework/zppproxy.h"
#include "framework/zppvalue.h"
#include "tests/framework/probe_fixture.h"

namespace probe {
namespace {

using tessarin::host::Key;
using ProxyTest = ProbeTest;

// The number under key 0 of a script object is the handle of its native object, the one Probe::log
// puts before the colon. The object must be bound, so check has(Key::of(0)) first where that is in
// doubt.
std::string handleOf(const Value &object)
{
    return std::to_string(object.get(Key::of(0)).asLong());
}

// One log entry per row means one constructor call on one native object. With handle 4, the second
// row logs 4:construct 2.
TEST_F(ProxyTest, ConstructionCreatesAndBindsANativeObject)
{
    struct {
        const char *className;
        std::vector<Value> args;
        std::string logged;
    } rows[] = {
        {"Probe", {}, "construct 0"},
        {"Probe", {Value::of(1), Value::of("x")}, "construct 2"},
        // The method name equals the alias ignoring case: a constructor call.
        {"ProbeAlias", {Value::of(1)}, "construct 1"},
        {"probealias", {}, "construct 0"},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.className);
        probeLog().clear();
        Value object = request().create(row.className, row.args);
        EXPECT_TRUE(warnings().empty());
        ASSERT_TRUE(object.has(Key::of(0)));
        EXPECT_EQ(probeLog(), std::vector<std::string>{handleOf(object) + ":" + row.logged});
    }
}

// The result is the argument count that Probe::call returns, so 0 and 2 show that the arguments
// arrived. The name is passed on in the case it was written in: Other stays Other.
TEST_F(ProxyTest, MethodCallsReachTheBoundObject)
{
    Value object = request().create("Probe");
    probeLog().clear();
    std::vector<Value> none;
    EXPECT_EQ(request().callMethod(object, "method", none).asLong(), 0);
    EXPECT_EQ(request().callMethod(object, "Other", {Value::of(1), Value::of(2)}).asLong(), 2);
    EXPECT_EQ(probeLog(), (std::vector<std::string>{handleOf(object) + ":call method 0",
                                                    handleOf(object) + ":call Other 2"}));
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ProxyTest, CallFailuresWarnOnce)
{
    // The native object is bound before construct runs, so its exception leaves an object that can
    // still take calls; the next call relies on this.
    Value failing = request().create("Probe", {Value::of("fail")});
    EXPECT_EQ(warnings(), std::vector<std::string>{"construct failed"});
    EXPECT_TRUE(failing.has(Key::of(0))) << "stays bound to the new native object";

    // What `call` left in the result before it raised stays there.
    EXPECT_EQ(request().callMethod(failing, "fail", {}).asLong(), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"call failed"});

    // Each row fails before a Probe method is reached, hence the empty log.
    const struct {
        const char *what;
        const char *className; // made without a constructor call when unbound
        bool construct;
        const char *warning;
    } rows[] = {
        {"method on an unbound object", "Probe", false, "Unable to get class instance"},
        {"class not in the registry", "Unlisted", true, "Invalid class name"},
        {"factory gives nothing", "Broken", true, "Object allocation failed"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        probeLog().clear();
        Value result;
        if (row.construct) {
            request().create(row.className);
        } else {
            Value object = Value::object(row.className);
            result = request().callMethod(object, "method", {Value::of(1)});
        }
        // The rows that construct do not assign result, so this check bears on the method call.
        EXPECT_TRUE(result.isNull());
        EXPECT_EQ(warnings(), std::vector<std::string>{row.warning});
        EXPECT_TRUE(probeLog().empty());
    }
}

struct ReadRow {
    const char *what;
    std::vector<Element> elements;
    const char *warning; // null: none
    Type resultType;
    std::string resultText; // the string result, or the class of an object
};

// A failed walk returns the value it had reached, not null. For number then x, the first read
// gives 5 and the second finds no object, so the result is a Long; when the first element fails,
// the object itself comes back.
TEST_F(ProxyTest, ReadsWalkTheElementsAndStopAtTheFirstFailure)
{
    const ReadRow rows[] = {
        {"one property", {Element::property("name")}, nullptr, Type::String, "name"},
        {"property of a property",
         {Element::property("child"), Element::property("inner")},
         nullptr,
         Type::String,
         "inner"},
        {"array offset first",
         {Element::offset("0")},
         "Cannot handle arrays",
         Type::Object,
         "Probe"},
        // "Not an object" is checked before the element's kind.
        {"offset into an array property",
         {Element::property("array"), Element::offset("0")},
         "Not an object",
         Type::Array,
         ""},
        {"property of a number",
         {Element::property("number"), Element::property("x")},
         "Not an object",
         Type::Long,
         ""},
        {"a method", {Element::method("m")}, "Cannot handle methods", Type::Object, "Probe"},
        {"an unknown kind",
         {Element{static_cast<Element::Kind>(3), "x"}},
         "Unknown property type",
         Type::Object,
         "Probe"},
        {"getProperty raises", {Element::property("fail")}, "get failed", Type::Object, "Probe"},
    };
    Value object = request().create("Probe");
    for (const ReadRow &row : rows) {
        SCOPED_TRACE(row.what);
        Value result = request().read(object, row.elements);
        std::vector<std::string> expected;
        // A null pointer must not be turned into a std::string.
        if (row.warning)
            expected.push_back(row.warning);
        EXPECT_EQ(warnings(), expected);
        ASSERT_EQ(result.type(), row.resultType) << result.dump();
        if (row.resultType == Type::String) {
            EXPECT_EQ(result.asString(), row.resultText);
        }
        if (row.resultType == Type::Object) {
            EXPECT_EQ(result.className(), row.resultText);
        }
    }
}

TEST_F(ProxyTest, ReadOfAnUnboundObjectYieldsTheObject)
{
    Value unbound = Value::object("Probe");
    Value result = request().read(unbound, "name");
    EXPECT_EQ(warnings(), std::vector<std::string>{"Unable to get class instance"});
    EXPECT_EQ(result.type(), Type::Object);
}

// Elements before the last are read, and the last is set on the object they lead to. Writing child
// then p logs a get on the outer handle and a set on the inner one.
TEST_F(ProxyTest, WritesSetTheLastElementOnTheObjectReached)
{
    Value object = request().create("Probe");
    std::string outer = handleOf(object);
    probeLog().clear();
    request().write(object, "p", Value::of(3));
    EXPECT_EQ(probeLog(), std::vector<std::string>{outer + ":set p long"});

    probeLog().clear();
    request().write(object, {Element::property("child"), Element::property("p")}, Value::of("s"));
    ASSERT_EQ(probeLog().size(), 2u);
    EXPECT_EQ(probeLog()[0], outer + ":get child");
    // Probe::getProperty makes the child during the write, so its handle is taken from the log:
    // 5:set p string gives 5.
    std::string inner = probeLog()[1].substr(0, probeLog()[1].find(':'));
    EXPECT_NE(inner, outer);
    EXPECT_EQ(probeLog()[1], inner + ":set p string");
    EXPECT_TRUE(warnings().empty());
}

// Reads on the way are allowed: the row that goes through a number logs a get before it fails.
// What must be absent is a set entry.
TEST_F(ProxyTest, WriteFailuresAssignNothing)
{
    const struct {
        const char *what;
        bool bound;
        std::vector<Element> elements;
        const char *warning;
    } rows[] = {
        {"array offset", true, {Element::offset("0")}, "Cannot handle arrays"},
        {"method", true, {Element::method("m")}, "Cannot handle methods"},
        {"unknown kind",
         true,
         {Element{static_cast<Element::Kind>(3), "x"}},
         "Unknown property type"},
        {"through a number",
         true,
         {Element::property("number"), Element::property("p")},
         "Not an object"},
        {"unbound object", false, {Element::property("p")}, "Unable to get class instance"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Value object = row.bound ? request().create("Probe") : Value::object("Probe");
        probeLog().clear();
        request().write(object, row.elements, Value::of(1));
        EXPECT_EQ(warnings(), std::vector<std::string>{row.warning});
        for (const std::string &entry : probeLog())
            EXPECT_EQ(entry.find(":set"), std::string::npos) << entry;
    }
}

// The first half depends on Probe::sleep, which adds property a with the value x and names it for
// writing.
TEST_F(ProxyTest, SerialisationSleepsAndWakesUpAFreshNativeObject)
{
    Value object = request().create("Probe");
    std::string text = request().serialize(object);
    EXPECT_NE(text.find("s:1:\"a\";s:1:\"x\";"), std::string::npos) << text;
    EXPECT_EQ(probeLog().back(), handleOf(object) + ":sleep");

    // Key 0 of the data is stale: wake-up binds a new native object.
    Value woken = request().unserialize("O:5:\"Probe\":2:{i:0;i:999;s:1:\"a\";s:1:\"x\";}");
    ASSERT_EQ(woken.type(), Type::Object);
    EXPECT_NE(handleOf(woken), "999");
    EXPECT_EQ(probeLog().back(), handleOf(woken) + ":wakeup");
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ProxyTest, SerialisationFailuresWarn)
{
    Value unbound = Value::object("Probe");
    request().serialize(unbound);
    // The engine adds its own complaint about the null that "__sleep" returned.
    std::vector<std::string> got = warnings();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "Unable to get class instance");
    // Waking up asks the factory for a native object, and the one of Broken returns null.
    request().unserialize("O:6:\"Broken\":0:{}");
    EXPECT_EQ(warnings(), std::vector<std::string>{"Object allocation failed"});
}

// An element list made the way the engine makes it: each element's value a
// string of its own, destroyed with the list.
class ElementList {
public:
    // The list copies the bytes of each element, so one local struct can be refilled in the loop.
    // The copy keeps the string pointer, which makes the link in the list the owner of the string.
    explicit ElementList(const std::vector<std::pair<int, const char *>> &elements)
    {
        // No destructor is given for the elements, so zend_llist_destroy frees the links but not
        // the strings.
        zend_llist_init(&list_, sizeof(zend_overloaded_element), nullptr, 0);
        for (auto [kind, name] : elements) {
            zend_overloaded_element element;
            element.type = kind;
            element.element.type = IS_STRING;
            element.element.refcount = 1;
            element.element.is_ref = 0;
            element.element.value.str.len = static_cast<int>(std::strlen(name));
            // Comes from the request allocator, because _zval_dtor gives string memory back to it.
            element.element.value.str.val = _estrndup(name, static_cast<uint>(std::strlen(name)));
            zend_llist_add_element(&list_, &element);
        }
    }
    // A copy would share links and strings with the original, and both destructors would free
    // them.
    ElementList(const ElementList &) = delete;
    ElementList &operator=(const ElementList &) = delete;
    ~ElementList()
    {
        // Strings go first, while the links that point to them still exist. A name that proxyCall
        // consumed has type IS_NULL, and _zval_dtor frees nothing for it.
        for (zend_llist_element *link = list_.head; link; link = link->next)
            _zval_dtor(&at(link)->element);
        zend_llist_destroy(&list_);
    }
    zend_llist *list() { return &list_; }
    // Needs a non-empty list, as does last(): head and tail are null otherwise, and at() reads
    // through them.
    zend_overloaded_element *first() { return at(list_.head); }
    zend_overloaded_element *last() { return at(list_.tail); }

private:
    static zend_overloaded_element *at(zend_llist_element *link)
    {
        // The link stores the element's bytes in place from data on, so the cast must name the
        // type whose size zend_llist_init was given.
        return reinterpret_cast<zend_overloaded_element *>(link->data);
    }
    zend_llist list_;
};

// The driver makes neither a nested method call nor a call whose arguments
// the engine cannot supply; here proxyCall gets them as the engine would
// pass them.
TEST_F(ProxyTest, CallsTheEngineCannotServeAreRefusedAndTheNameConsumed)
{
    Value object = request().create("Probe");
    // Taken before the calls, to show at the end that a refused call keeps no reference to the
    // object.
    int references = object.refcount();
    const struct {
        const char *what;
        int argumentCount; // more than there are: no call is running
        std::vector<std::pair<int, const char *>> elements;
        const char *warning;
    } rows[] = {
        {"a method on the value of a property",
         0,
         {{OE_IS_OBJECT, "child"}, {OE_IS_METHOD, "m"}},
         "Cannot handle nested function calls"},
        {"arguments that are not there", 1, {{OE_IS_METHOD, "m"}}, "Failed to get parameters"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        probeLog().clear();
        ElementList elements(row.elements);
        zend_property_reference reference{BP_VAR_R, object.raw(), elements.list()};
        // A marker: finding 7 afterwards means that the refused call left the result alone.
        Value result = Value::of(7);
        TSRMLS_FETCH();
        proxyCall(row.argumentCount, result.raw(), object.raw(), 1, tsrm_ls, &reference);
        EXPECT_EQ(warnings(), std::vector<std::string>{row.warning});
        EXPECT_TRUE(probeLog().empty());
        EXPECT_EQ(result.asLong(), 7);
        // The method name is consumed even when the call is refused, and marked IS_NULL so that
        // the list does not free it again.
        EXPECT_EQ(elements.last()->element.type, IS_NULL);
        // With one element, first and last are the same and the name is gone; with two, the
        // property name child must still be a string.
        EXPECT_EQ(elements.first()->element.type == IS_STRING, row.elements.size() == 2);
        EXPECT_EQ(object.refcount(), references);
    }
}

} // namespace
} // namespace probe
