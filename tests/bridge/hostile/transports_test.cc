// With tessarin.AllowTransports naming unix too, a reference to a UNIX
// socket is followed.
#include "fixture.h"

namespace hostiletest {

struct UnixWorld : World {
    UnixWorld()
        : World(std::map<std::string, std::string>{{"tessarin.AllowTransports", "tcp, unix"}})
    {
    }
};

World &world()
{
    return tessarin::test::sharedWorld<UnixWorld>();
}

namespace {

using Transports = HostileTest;

TEST_F(Transports, UnixSocketReferenceWorksWhenAllowed)
{
    tessarin::test::TempDir dir;
    Peer local("giop:unix:" + dir.file("socket"));
    Value object = proxy(local.ior());
    EXPECT_EQ(call(object, "add", {Value::of(40), Value::of(2)}).dump(), "int(42)");
}

} // namespace
} // namespace hostiletest
