// Struct values and the repository's interface test when the repository
// address leads nowhere: CORBA failures become warnings, never crashes, and
// the answers stay what the failure leaves.
#include "host/driver.h"
#include "module/tessarin.h"
#include "process.h"
#include "struct_fixture.h"

namespace structtest {
namespace {

class NoRepositoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tessarin::host::Settings settings;
        // A free port: nobody listens there.
        settings.values["tessarin.ORBIfaceRepoAddr"] =
            "inet:127.0.0.1:" + std::to_string(tessarin::test::freePort());
        host_ = new Host(settings);
        std::string reason;
        ASSERT_TRUE(host_->loadModule(&tessarin_module_entry, &reason)) << reason;
    }
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
    }
    void TearDown() override
    {
        Request::Leaks leaks = request_.end();
        EXPECT_EQ(leaks.bytes, 0u) << "bytes left in the request allocator";
        EXPECT_EQ(leaks.blocks, 0u);
    }

    static Host *host_;
    Request request_{*host_};
};

Host *NoRepositoryTest::host_ = nullptr;

TEST_F(NoRepositoryTest, FailuresAreWarnings)
{
    Value point = request_.create("TessarinStruct", {Value::of(kPoint)});
    std::vector<std::string> got = request_.takeWarnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("CORBA::SystemException: ", 0), 0u) << got[0];
    request_.read(point, "x");
    ASSERT_EQ(request_.takeWarnings().size(), 1u);

    // No call guard here: the entry point's catch-all reports it.
    Value known = request_.call("tessarin_has_interface", {Value::of(kShapes)});
    got = request_.takeWarnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(matches(got[0], "[*] Unknown exception caught")) << got[0];
    ASSERT_EQ(known.type(), Type::Bool);
    EXPECT_FALSE(known.asBool());

    Value restored = request_.unserialize(
        R"(O:14:"TessarinStruct":2:{s:12:"RepositoryId";s:24:"IDL:StructTest/Point:1.0";)"
        R"(s:7:"Members";a:0:{}})");
    got = request_.takeWarnings();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("CORBA::SystemException: ", 0), 0u) << got[0];
    EXPECT_EQ(restored.type(), Type::Object);
}

} // namespace
} // namespace structtest
