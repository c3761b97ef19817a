// Hostile value graphs against the module with every IDL type on: each
// ends in a correct result or one warning, within bounded time and memory.
#include <regex>

#include "fixture.h"

namespace hostiletest {

struct GraphWorld : World {
    GraphWorld() : World(std::map<std::string, std::string>{{"tessarin.ExtendedTypes", "1"}}) {}
};

World &world()
{
    return tessarin::test::sharedWorld<GraphWorld>();
}

namespace {

using Graphs = HostileTest;

// 24 levels, each naming the next one twice: 16 M paths in a few hundred
// bytes. Each value is converted once and every place naming it holds it.
TEST_F(Graphs, ValuesSharedInsideAGraphAreConvertedOnce)
{
    Value peer = proxy(world().peer.ior());
    for (long depth : {1L, 3L, 24L}) {
        SCOPED_TRACE(depth);
        Value graph = call(peer, "sharedGraph", {Value::of(depth)});
        long levels = 0;
        for (Value v = graph; v.type() != tessarin::host::Type::Null;
             v = v.get(tessarin::host::Key::of(std::string("left")))) {
            ++levels;
            EXPECT_EQ(v.get(tessarin::host::Key::of(std::string("level"))).asLong(), levels);
            Value left = v.get(tessarin::host::Key::of(std::string("left")));
            Value right = v.get(tessarin::host::Key::of(std::string("right")));
            if (levels < depth)
                EXPECT_EQ(left.raw(), right.raw()); // one script value
            else
                EXPECT_EQ(right.type(), tessarin::host::Type::Null);
        }
        EXPECT_EQ(levels, depth);
    }
}

// A ring of values, each naming the next, the last the first: received in a
// reply and, by a served object, in a request. A PHP array cannot hold
// itself: the conversion follows the ring to its depth limit and ends in one
// MARSHAL warning (a MARSHAL reply when served). The values, which hold each
// other, are freed all the same (LeakSanitizer in the sanitizer build).
TEST_F(Graphs, CyclicGraphsEndInOneWarningAndKeepNothing)
{
    const std::regex marshal(
        R"(CORBA::SystemException: MARSHAL \(minor 0x54530104, completed (YES|NO)\))");
    Value peer = proxy(world().peer.ior());
    for (int i = 0; i < 3; ++i) {
        const std::string got = failing(peer, "ring", {Value::of(3)});
        EXPECT_TRUE(std::regex_match(got, marshal)) << got;
    }
    int served = 0;
    host().defineClass("Sink", {{"takeShared", [&](Value &, std::vector<Value> &, Value &result) {
                                     result = Value::of(++served);
                                 }}});
    Value sink = request().create("TessarinObject",
                                  {Value::object("Sink"), Value::of("IDL:Hostile/Sink:1.0")});
    for (int i = 0; i < 3; ++i) {
        const std::string got = failing(peer, "sendRing", {sink, Value::of(2)});
        EXPECT_NE(got.find("MARSHAL"), std::string::npos) << got;
    }
    EXPECT_EQ(served, 0);
    EXPECT_EQ(call(peer, "add", {Value::of(1), Value::of(1)}).dump(), "int(2)");
}

} // namespace
} // namespace hostiletest
