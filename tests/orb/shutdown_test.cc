// Shuts the process's ORB down, so it has a binary of its own.
#include "orb/handoff.h"
#include "orb/options.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using tessarin::orb::HandOff;

TEST(ServeOrb, RunsJobsUntilTheOrbIsShutDown)
{
    CORBA::ORB_var orb = tessarin::orb::initOrb({"orb-shutdown-test"});
    EXPECT_FALSE(tessarin::orb::orbShutDown(orb));
    HandOff queue;
    const HandOff::Channel channel = queue.openChannel();
    bool ran = false;
    // post returns only after the job has run, so ran is set before the shutdown that ends serve
    // below. Passing false keeps shutdown from blocking this thread.
    std::thread other([&] {
        EXPECT_EQ(queue.post(channel, [&] { ran = true; }), HandOff::Outcome::Ran);
        orb->shutdown(false);
    });
    queue.serve(orb.in());
    other.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(tessarin::orb::orbShutDown(orb));
    // The query must still answer true for a destroyed ORB.
    orb->destroy();
    EXPECT_TRUE(tessarin::orb::orbShutDown(orb));
}

} // namespace
