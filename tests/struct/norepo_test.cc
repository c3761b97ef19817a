// Struct values and the repository's interface test when the repository
// address leads nowhere: CORBA failures become warnings, never crashes, and
// the answers stay what the failure leaves.
#include "host/driver.h"
#include "module/entry.h"
#include "module_world.h"
#include "process.h"
#include "struct_fixture.h"

namespace structtest {
namespace {

class NoRepositoryTest : public tessarin::test::RequestTest {
protected:
    NoRepositoryTest() : RequestTest(LeftWarnings::pass) {}
    static void SetUpTestSuite()
    {
        // A free port: nobody listens there.
        host_ = tessarin::test::hostWithModule(
            &tessarin_module_entry, tessarin::test::repositorySettings(tessarin::test::freePort()));
    }
    static void TearDownTestSuite() { host_.reset(); }
    Host &host() override { return *host_; }

    static std::unique_ptr<Host> host_;
};

std::unique_ptr<Host> NoRepositoryTest::host_;

TEST_F(NoRepositoryTest, FailuresAreWarnings)
{
    Value point = request().create("TessarinStruct", {Value::of(kPoint)});
    std::vector<std::string> got = request().takeWarnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("CORBA::SystemException: ", 0), 0u) << got[0];
    request().read(point, "x");
    ASSERT_EQ(request().takeWarnings().size(), 1u);

    // No call guard here: the entry point's catch-all reports it.
    Value known = request().call("tessarin_has_interface", {Value::of(kShapes)});
    got = request().takeWarnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(matches(got[0], "[*] Unknown exception caught")) << got[0];
    ASSERT_EQ(known.type(), Type::Bool);
    EXPECT_FALSE(known.asBool());

    Value restored = request().unserialize(
        R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
        R"(s:7:"Members";a:0:{}})");
    got = request().takeWarnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("CORBA::SystemException: ", 0), 0u) << got[0];
    EXPECT_EQ(restored.type(), Type::Object);
}

} // namespace
} // namespace structtest
