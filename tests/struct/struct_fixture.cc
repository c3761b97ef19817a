/*
 * Wraps the operations of the current request so that using them also checks for warnings. make,
 * shapes, call and function expect none, and oneWarning expects one. They share the list behind
 * warnings(), which is emptied by looking at it, so a warning left by an earlier step fails the
 * next helper that looks.
 */
#include "struct_fixture.h"

#include "module/entry.h"

namespace structtest {

// Members are built in declaration order, so ird has its port before the host's settings need it.
// Destruction runs the other way, and the host goes while both servers are still there.
World::World()
    : ird({std::string(TESSARIN_STRUCT_IDL_DIR) + "/shapes.idl"}),
      host(tessarin::test::hostWithModule(&tessarin_module_entry,
                                          tessarin::test::repositorySettings(ird.port())))
{
}

World &world()
{
    return tessarin::test::sharedWorld<World>();
}

Value StructFixture::make(const std::string &id, const std::string &className)
{
    Value value = request_->create(className, {Value::of(id)});
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "constructing " << id;
    return value;
}

Value StructFixture::shapes()
{
    Value object = request_->create("TessarinObject", {Value::of(world().peer.ior())});
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    return object;
}

Value StructFixture::call(Value &object, const std::string &method, std::vector<Value> args)
{
    Value result = request_->callMethod(object, method, args);
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << method;
    return result;
}

Value StructFixture::function(const std::string &name, std::vector<Value> args)
{
    Value result = request_->call(name, args);
    EXPECT_EQ(warnings(), std::vector<std::string>{}) << "calling " << name;
    return result;
}

std::string StructFixture::oneWarning()
{
    // The list is kept in a variable because asking again would find it already taken.
    std::vector<std::string> got = warnings();
    EXPECT_EQ(got.size(), 1u) << ::testing::PrintToString(got);
    return got.empty() ? std::string() : got.front();
}

} // namespace structtest
