// Class registry, object store, bindings and typed lookup.
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zppmodule.h"
#include "framework/zppobject.h"
#include "framework/zppvalue.h"
#include "tests/framework/probe_fixture.h"

namespace probe {
namespace {

using tessarin::host::Key;
using RegistryTest = ProbeTest;

ZppClassRegistry *registry()
{
    return ZppModule::instance()->classRegistry();
}

ZppObjectStore *store()
{
    // Each thread has its own globals and therefore its own store, so call this on the thread
    // whose request made the object.
    return ZppModule::instance()->globals()->objectStore();
}

TEST_F(RegistryTest, LookupIgnoresCase)
{
    // "Prob" and "Probe " rule out prefix matches and trimming; only letter case is ignored.
    const struct {
        const char *name;
        const char *found; // null: not registered
    } rows[] = {
        {"Probe", "Probe"},           {"probe", "Probe"},
        {"PROBE", "Probe"},           {"probealias", "ProbeAlias"},
        {"PROBEALIAS", "ProbeAlias"}, {"Prob", nullptr},
        {"Probe ", nullptr},          {"", nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ZppClass *descriptor = registry()->lookup(row.name);
        EXPECT_EQ(registry()->contains(row.name), row.found != nullptr);
        if (row.found) {
            ASSERT_NE(descriptor, nullptr);
            // The descriptor keeps the registered spelling, whatever was asked for: "PROBEALIAS"
            // finds "ProbeAlias".
            EXPECT_STREQ(descriptor->name(), row.found);
        } else {
            EXPECT_EQ(descriptor, nullptr);
            EXPECT_EQ(registry()->create(row.name), nullptr);
        }
    }
    EXPECT_EQ(registry()->lookup("Probe"), Probe::zppClass());
    // This name is registered, but its factory returns null, so a null from create() does not
    // prove that a name is unknown.
    EXPECT_EQ(registry()->create("Broken"), nullptr);
}

TEST_F(RegistryTest, AliasMakesTheMainClassObject)
{
    ZppObject *made = registry()->create("probealias");
    ASSERT_NE(dynamic_cast<Probe *>(made), nullptr);
    ZppValue value;
    value.setObject(made);
    // The script class comes from the native object, not from the name used to create it, so the
    // alias does not show.
    EXPECT_STREQ(value.className(), "Probe");
    EXPECT_EQ(value.get()->is_ref, 1);
    Value script = Value::wrap(value.get());
    // Key 0 of the script object carries the handle, which is how the store gets from a script
    // value to its native object.
    EXPECT_EQ(script.get(Key::of(0)).asLong(), made->handle());
}

TEST_F(RegistryTest, BindingIsSharedByCopiesAndLostWithKeyZero)
{
    Value object = request().create("Probe");
    ZppValue held(object.raw());
    ZppObject *native = store()->find(held);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(object.get(Key::of(0)).asLong(), native->handle());

    // The copy takes key 0 along, so both script objects lead to the same native object.
    Value copy = object.copy();
    ZppValue heldCopy(copy.raw());
    EXPECT_EQ(store()->find(heldCopy), native);
    EXPECT_EQ(ZppClassStatic<Probe>::get(heldCopy), native);

    copy.remove(Key::of(0));
    ZppValue unbound(copy.raw());
    // Without key 0 the store reports null, while the typed lookup throws: the class still fits,
    // but there is no object behind it.
    EXPECT_EQ(store()->find(unbound), nullptr);
    EXPECT_THROW(ZppClassStatic<Probe>::get(unbound), ZppNullPointerException);
}

// An integer under key 0 names the native object without referring to it:
// find binds such a value, findBound leaves it alone; a property write on
// the bound value reaches the native object.
TEST_F(RegistryTest, ValueThatOnlyNamesItsObjectIsBoundByFindAlone)
{
    // Made directly, so no script value refers to it yet and the integer stored below is a mere
    // number.
    ZppObject *native = Probe::make();
    Value object = Value::object("Probe");
    object.set(Key::of(0), Value::of(static_cast<long>(native->handle())));
    ZppValue held(object.raw());

    // The order matters: find() turns the integer into a binding, after which findBound() succeeds
    // as well, so the unbound state has to be checked first.
    EXPECT_EQ(store()->findBound(held), nullptr);
    EXPECT_EQ(store()->find(held), native);
    EXPECT_EQ(store()->findBound(held), native);

    request().write(object, "p", Value::of(1));
    EXPECT_EQ(probeLog(),
              std::vector<std::string>{std::to_string(native->handle()) + ":set p long"});
    EXPECT_TRUE(warnings().empty());
}

TEST_F(RegistryTest, TypedLookupChecksTheClass)
{
    Value alias = request().create("ProbeAlias");
    ZppValue aliasHeld(alias.raw());
    EXPECT_NE(ZppClassStatic<Probe>::get(aliasHeld), nullptr);

    // One has the wrong class; the other is a string that merely spells the right class name.
    Value other = Value::object("Broken");
    Value text = Value::of("Probe");
    for (Value *wrong : {&other, &text}) {
        SCOPED_TRACE(wrong->dump());
        ZppValue held(wrong->raw());
        EXPECT_THROW(ZppClassStatic<Probe>::get(held), ZppTypeMismatchException);
    }
    // An empty wrapper counts as a type mismatch too, not as a null pointer.
    ZppValue nothing;
    EXPECT_THROW(ZppClassStatic<Probe>::get(nothing), ZppTypeMismatchException);
}

TEST_F(RegistryTest, FindIgnoresWhatIsNotABinding)
{
    // A real entry of another kind in the engine's resource list: its handle exists, so the store
    // has to compare the kind as well as find the number.
    int foreignType = zend_register_list_destructors(nullptr, nullptr, 0);
    // Static, so the address in the resource list stays valid after the test body returns.
    static int foreign;
    int foreignHandle = zend_list_insert(&foreign, foreignType);
    const struct {
        const char *what;
        Value key0;
    } rows[] = {
        {"unknown handle", Value::of(99999)},
        {"handle of another resource kind", Value::of(foreignHandle)},
        {"a string", Value::of("1")},
        {"a negative number", Value::of(-1)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Value object = Value::object("Probe");
        object.set(Key::of(0), row.key0);
        ZppValue held(object.raw());
        EXPECT_EQ(store()->find(held), nullptr);
    }
    Value notAnObject = Value::of(1);
    ZppValue held(notAnObject.raw());
    // Asking about something that is not an object is an error, whereas an object with an unusable
    // key 0 just gives null.
    EXPECT_THROW(store()->find(held), ZppTypeMismatchException);
}

TEST_F(RegistryTest, NativeObjectsLiveUntilTheRequestEnds)
{
    int before = Probe::live;
    ZppObject *first = Probe::make();
    ZppObject *second = Probe::make();
    EXPECT_NE(first->handle(), second->handle());
    EXPECT_EQ(store()->findByHandle(first->handle()), first);
    EXPECT_EQ(Probe::live, before + 2);
    // Neither object was ever bound to a script value, so only the end of the request removes
    // them.
    request_->end();
    EXPECT_EQ(Probe::live, 0);
    // The fixture's request has ended, so a fresh one takes its place for the rest of the test's
    // life.
    request_ = std::make_unique<Request>(sharedHost());
}

// A native object lives while a script value refers to it, however many
// copies there are, and goes with the last one; one never bound, or kept,
// stays until the request ends.
TEST_F(RegistryTest, NativeObjectsGoWithTheLastScriptValue)
{
    int before = Probe::live;
    {
        Value object = request().create("Probe");
        Value copy = object.copy();
        Value inArray = Value::array();
        inArray.append(copy.copy());
        // Three script values share the native object; dropping two leaves the array element,
        // which alone keeps it alive.
        object = Value();
        copy = Value();
        EXPECT_EQ(Probe::live, before + 1);
        ZppValue element(inArray.get(Key::of(0)).raw());
        EXPECT_NE(store()->find(element), nullptr);
    }
    EXPECT_EQ(Probe::live, before);

    // Each temporary goes at the end of its statement, so the count stays level; if objects waited
    // for the request to end, it would be 50000 higher.
    for (int i = 0; i < 50000; ++i)
        request().create("Probe");
    EXPECT_EQ(Probe::live, before);

    ZppObject *kept = Probe::make();
    {
        ZppValue value;
        value.setObject(kept);
        // Called while the binding still exists; otherwise the object would go with `value` at the
        // end of this block.
        kept->keepUntilRequestEnd();
    }
    // Kept first (as a served object is), then bound twice: each binding
    // adds a reference of its own and the kept one stays.
    ZppObject *keptThenBound = Probe::make();
    keptThenBound->keepUntilRequestEnd();
    {
        ZppValue first, second;
        first.setObject(keptThenBound);
        second.setObject(keptThenBound);
    }
    EXPECT_EQ(store()->findByHandle(keptThenBound->handle()), keptThenBound);
    ZppObject *unbound = Probe::make();
    ZppObject *abandoned = Probe::make();
    // An object that is neither bound nor kept goes at once when abandoned.
    abandoned->abandon();
    // The three are kept, keptThenBound and unbound.
    EXPECT_EQ(Probe::live, before + 3);
    EXPECT_EQ(store()->findByHandle(kept->handle()), kept);
    EXPECT_EQ(store()->findByHandle(unbound->handle()), unbound);
    kept->abandon(); // has no effect on a kept object
    request_->end();
    EXPECT_EQ(Probe::live, 0);
    request_ = std::make_unique<Request>(sharedHost());
}

// Exit status 2 means the module did not load, 1 that the registry kept the wrong descriptor, 0
// success. std::exit does not unwind the stack, so the local host is not destroyed.
void replaceDescriptorInChild()
{
    Host host;
    if (!host.loadModule(&probe_module_entry))
        std::exit(2);
    static zend_function_entry methods[] = {{nullptr, nullptr, nullptr}};
    ZppClass &first = ZppClass::make("Twice", Probe::make, ZPP_CLASS_PROPERTIES, methods);
    ZppClass &second = ZppClass::make("TWICE", Probe::make, ZPP_CLASS_PROPERTIES, methods);
    ZppClassRegistry *classes = ZppModule::instance()->classRegistry();
    // The descriptors must be distinct objects, or finding the second one would not show a
    // replacement.
    bool ok = &first != &second && classes->lookup("twice") == &second;
    std::exit(ok ? 0 : 1);
}

TEST(RegistryReplaceTest, SameNameIgnoringCaseReplacesTheEntry)
{
    // This style runs the test program afresh for the child instead of continuing from the fork,
    // so the child builds its own host.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(replaceDescriptorInChild(), testing::ExitedWithCode(0), "");
}

// Both threads stay inside their requests until each has looked at its own
// state, so that a freed state cannot be mistaken for a shared one.
TEST(ThreadStateTest, EachThreadHasItsOwnStateAndStore)
{
    // Fetched before the threads start, so both find the module already loaded.
    Host &host = sharedHost();
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    ZppGlobals *globals[2] = {nullptr, nullptr};
    ZppObjectStore *stores[2] = {nullptr, nullptr};
    bool foundOwn[2] = {false, false};
    auto body = [&](int me) {
        Request request(host);
        globals[me] = ZppModule::instance()->globals();
        stores[me] = globals[me]->objectStore();
        ZppObject *made = Probe::make();
        std::unique_lock<std::mutex> hold(lock);
        ++inside;
        changed.notify_all();
        // First meeting point, passed once both have made their object. The test is "at least 2"
        // because the quicker thread may already have raised the count to 3 before the other
        // wakes.
        changed.wait(hold, [&] { return inside >= 2; });
        hold.unlock();
        foundOwn[me] =
            ZppModule::instance()->globals()->objectStore()->findByHandle(made->handle()) == made;
        EXPECT_EQ(request.end().bytes, 0u);
        hold.lock();
        ++inside;
        changed.notify_all();
        // Second meeting point: the counts 3 and 4 mark ended requests, and neither thread exits
        // before both are done.
        changed.wait(hold, [&] { return inside == 4; });
    };
    std::thread a(body, 0);
    std::thread b(body, 1);
    a.join();
    b.join();
    EXPECT_NE(globals[0], nullptr);
    EXPECT_NE(globals[0], globals[1]);
    EXPECT_NE(stores[0], stores[1]);
    EXPECT_TRUE(foundOwn[0]);
    EXPECT_TRUE(foundOwn[1]);
}

} // namespace
} // namespace probe
