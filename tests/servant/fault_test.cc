// Faults injected into served requests: the Nth allocation of the serving
// request fails, or the Nth remote request the servant sends (its
// repository reads), for N = 1, 2, ... until nothing is injected. The client
// gets the right reply or a system exception, the other request on the same
// servant is answered, and the serving request leaves nothing behind.
#include "request_faults.h"
#include "world.h"

namespace servanttest {
namespace {

enum class Fault { Allocation, RemoteRequest };

class ServedFaults : public ServingTest {
protected:
    struct Outcome {
        std::vector<std::string> replies;
        std::vector<std::string> warnings;
        bool injected = false;
        Request::Leaks leaks;
    };

    // One tessarin_run serving a Worker to a client that calls mix twice;
    // the `n`th operation of kind `fault` within tessarin_run fails.
    Outcome run(Fault fault, int n)
    {
        Outcome out;
        {
            Value served = serve("Worker");
            auto c = client(iorFile(served), {"mix", "5", "2.5", "mix", "1", "1"});
            bool failRequest = fault == Fault::RemoteRequest && n > 0;
            if (failRequest)
                tessarin::test::failNthRemoteRequest(n);
            request_->failAllocation(fault == Fault::Allocation ? static_cast<std::size_t>(n) : 0);
            out.replies = replies(runWhile(*c));
            std::size_t allocations = request_->failAllocation(0);
            int sent = failRequest ? tessarin::test::failNthRemoteRequest(0) : 0;
            out.injected =
                n > 0 && (fault == Fault::Allocation ? allocations >= static_cast<std::size_t>(n)
                                                     : sent >= n);
            out.warnings = warnings();
            world().calls.take();
        }
        out.leaks = request_->end();
        // A fresh ORB and request for the next run, as between tests.
        world().host->freeThreadResources();
        int argc = 0;
        CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr, "omniORB4");
        orb->destroy();
        request_ = std::make_unique<Request>(*world().host);
        servingRequest() = request_.get();
        orbStopped_ = false;
        return out;
    }

    void injectUntilNoneFails(Fault fault)
    {
        const std::vector<std::string> right{"mix result=6 b=got 5 c=5",
                                             "mix result=2 b=got 1 c=2"};
        ASSERT_EQ(run(fault, 0).replies, right);
        for (int n = 1;; ++n) {
            SCOPED_TRACE("failing operation " + std::to_string(n));
            StderrCapture stderrText;
            Outcome got = run(fault, n);
            std::string refusals = stderrText.finish();
            EXPECT_EQ(got.warnings, std::vector<std::string>{});
            ASSERT_EQ(got.replies.size(), 2u) << refusals;
            // The call that met the fault gets a system exception, the other
            // its reply: a failed request leaves the servant serving.
            int failed = 0;
            for (std::size_t i = 0; i < 2; ++i) {
                if (got.replies[i] == right[i])
                    continue;
                ++failed;
                EXPECT_EQ(got.replies[i].rfind("mix system ", 0), 0u) << got.replies[i];
            }
            EXPECT_LE(failed, 1) << refusals;
            EXPECT_EQ(got.leaks.bytes, 0u) << "bytes left in the request allocator";
            EXPECT_EQ(got.leaks.blocks, 0u);
            if (!got.injected) {
                EXPECT_EQ(got.replies, right);
                break;
            }
            ASSERT_LT(n, 10000) << "injection never ends";
        }
    }
};

TEST_F(ServedFaults, FailedAllocationsGiveTheClientAnExceptionAndLeaveNothing)
{
    injectUntilNoneFails(Fault::Allocation);
}

TEST_F(ServedFaults, FailedRepositoryReadsGiveTheClientAnExceptionAndLeaveNothing)
{
    injectUntilNoneFails(Fault::RemoteRequest);
}

} // namespace
} // namespace servanttest
