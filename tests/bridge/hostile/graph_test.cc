// Hostile value graphs against the module with every IDL type on: each
// ends in a correct result or one warning, within bounded time and memory.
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

} // namespace
} // namespace hostiletest
