/*
 * Tests a queue that lets other threads run jobs on the thread that owns it. A worker's post
 * blocks until the owner has run the job in serve or runPending, or until the job's channel or the
 * whole queue is closed, and the outcome says which. Flags shared between threads are atomic;
 * plain outcomes are read after the join.
 */
#include "orb/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using tessarin::orb::HandOff;
using Outcome = HandOff::Outcome;

// Waits (without timing anything) until the owner has n jobs queued.
void waitForPending(const HandOff &queue, std::size_t n)
{
    while (queue.pending() < n)
        std::this_thread::yield();
}

TEST(HandOff, JobsPostedByAnotherThreadRunOnTheOwner)
{
    HandOff queue;
    const HandOff::Channel channel = queue.openChannel();
    std::atomic<int> finished{0};
    std::thread::id ranOn[2];
    Outcome outcomes[2];
    std::thread workers[2];
    for (int i = 0; i < 2; ++i) {
        workers[i] = std::thread([&, i] {
            // Since post returns once the job is settled, ranOn is written by then. The counter
            // must rise before wake, or the owner could check its condition too early and go back
            // to waiting.
            outcomes[i] = queue.post(channel, [&, i] { ranOn[i] = std::this_thread::get_id(); });
            ++finished;
            queue.wake();
        });
    }
    queue.serve([&] { return finished == 2; });
    for (std::thread &t : workers)
        t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(outcomes[i], Outcome::Ran);
        EXPECT_EQ(ranOn[i], std::this_thread::get_id());
    }
}

TEST(HandOff, AJobsExceptionReachesThePoster)
{
    HandOff queue;
    const HandOff::Channel channel = queue.openChannel();
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        try {
            // The job throws on the owner's thread, yet post rethrows it here and serve carries on
            // until done is set.
            queue.post(channel, [] { throw std::runtime_error("from the owner"); });
        } catch (const std::runtime_error &e) {
            caught = e.what();
        }
        done = true;
        queue.wake();
    });
    queue.serve([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(caught, "from the owner");
}

TEST(HandOff, TheOwnerPostingRunsAtOnce)
{
    // A collocated call made on the owner thread must not wait for itself.
    HandOff queue;
    const HandOff::Channel channel = queue.openChannel();
    bool ran = false;
    EXPECT_EQ(queue.post(channel, [&] { ran = true; }), Outcome::Ran);
    EXPECT_TRUE(ran);
}

TEST(HandOff, ClosingAChannelAnswersItsPendingJobsNotRun)
{
    HandOff queue;
    const HandOff::Channel closing = queue.openChannel();
    const HandOff::Channel staying = queue.openChannel();
    std::atomic<bool> closedRan{false}, stayingRan{false};
    Outcome closedOutcome = Outcome::Ran, stayingOutcome = Outcome::NotRun;
    std::thread first([&] { closedOutcome = queue.post(closing, [&] { closedRan = true; }); });
    std::thread second([&] { stayingOutcome = queue.post(staying, [&] { stayingRan = true; }); });
    // Both jobs must be queued before the close; otherwise first might post afterwards and test
    // refusal instead of the answer to a pending job.
    waitForPending(queue, 2);

    queue.closeChannel(closing);
    first.join();
    EXPECT_EQ(closedOutcome, Outcome::NotRun);
    // A closed channel refuses even the owner, whose jobs would otherwise run at once.
    EXPECT_EQ(queue.post(closing, [&] { closedRan = true; }), Outcome::NotRun);

    // The count is 1 because closing already took the other job off the queue.
    EXPECT_EQ(queue.runPending(), 1u);
    second.join();
    EXPECT_EQ(stayingOutcome, Outcome::Ran);
    EXPECT_TRUE(stayingRan);
    EXPECT_FALSE(closedRan);
}

TEST(HandOff, CloseEndsServeAndRefusesEveryJob)
{
    HandOff queue;
    const HandOff::Channel channel = queue.openChannel();
    std::atomic<bool> ran{false};
    Outcome outcome = Outcome::Ran;
    std::thread worker([&] { outcome = queue.post(channel, [&] { ran = true; }); });
    waitForPending(queue, 1);
    // Unlike serve, close may come from a thread that is not the owner. Its condition never
    // becomes true, so serve can end here through the close alone.
    std::thread closer([&] { queue.close(); });
    closer.join();
    queue.serve([] { return false; }); // returns: the queue is closed
    worker.join();
    EXPECT_EQ(outcome, Outcome::NotRun);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.post(channel, [&] { ran = true; }), Outcome::NotRun);
    EXPECT_FALSE(ran);
}

// The queue belongs to the thread that made it. The condition returns true at once, so a serve
// that wrongly accepted this thread would fail the test, not hang it.
TEST(HandOff, OwnerOperationsRefuseOtherThreads)
{
    HandOff queue;
    std::thread other([&] {
        EXPECT_THROW(queue.serve([] { return true; }), tessarin::orb::WrongThread);
        EXPECT_THROW(queue.runPending(), tessarin::orb::WrongThread);
    });
    other.join();
}

} // namespace
