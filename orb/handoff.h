// Running work on one chosen thread on behalf of ORB worker threads.
//
// omniORB dispatches every upcall on a worker thread of its own, never on the
// thread inside ORB::run(). A servant whose requests must be answered on the
// thread that created it (the owner) posts each request as a job to the
// owner's HandOff and blocks until the owner has run it. The owner runs jobs
// inside serve(); jobs posted while it is elsewhere wait, as they would with
// a single-threaded ORB.
//
// serve(orb) takes the place of ORB::run() on the owner thread: it sleeps on
// the queue's condition variable, runs each job as soon as it is posted, and
// looks at the ORB's state at every poll interval, returning once the ORB
// has been shut down. No second thread is needed, and the owner's per-thread
// state is the one the jobs see.
//
// serveWhile(work) is for the owner's own outgoing calls: `work` (a blocking
// remote call) runs on a helper thread while the owner serves its queue, so
// that a peer which calls back into one of the owner's objects before it
// replies is answered, as a single-threaded ORB answers nested requests.
// Helpers are kept for reuse; nested calls take one each.
//
// Lending (a HandOff made with a StandIn): the owner's thread state is what
// matters, not the thread, and only one thread may use it at a time (one
// interpreter per process, as Python's lock). While the owner waits in
// serve() or serveWhile() it lends its state: a worker's post() takes it,
// runs the job on the worker's own thread in the owner's place, and gives
// it back; no thread switch per request. A waiter resumes only once every
// job that took the state after it has ended (they are nested inside its
// wait, as on one thread). Jobs posted while no one waits wait for that.
//
// Share a HandOff through std::shared_ptr between the owner and its servants,
// so that a worker still blocked in post() keeps it alive.
#pragma once

#include "orb/corba.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessarin::orb {

// An owner-only operation called on another thread.
struct WrongThread : std::logic_error {
    using std::logic_error::logic_error;
};

// True once orb has been shut down or destroyed.
bool orbShutDown(CORBA::ORB_ptr orb);

class HandOff {
public:
    using Job = std::function<void()>;
    // Jobs are posted on a channel, typically one per servant, so that one
    // servant's pending jobs can be withdrawn while the queue serves others.
    using Channel = std::uint64_t;
    enum class Outcome { Ran, NotRun };

    // Called by a thread that lends its state, before it waits: gives what
    // runs a job in that state on another thread.
    using Runner = std::function<void(const Job &)>;
    using StandIn = std::function<Runner()>;

    static constexpr std::chrono::milliseconds defaultPoll{50};

    // The constructing thread is the owner.
    HandOff();
    // Lends the owner's state to workers instead of handing jobs over.
    explicit HandOff(StandIn standIn);
    // Answers every pending job NotRun.
    ~HandOff();
    HandOff(const HandOff &) = delete;
    HandOff &operator=(const HandOff &) = delete;

    std::thread::id owner() const { return owner_; }

    Channel openChannel();
    // Pending jobs of the channel are answered NotRun without running, and
    // later posts on it are too. A job of it that is running finishes.
    void closeChannel(Channel channel);

    // Blocks until the owner has run job, and rethrows what job threw. On
    // the owner thread the job runs at once (a collocated call would
    // otherwise wait for itself). NotRun: channel or queue closed.
    Outcome post(Channel channel, Job job);

    // Owner only (lending: the thread holding the state). Runs jobs until
    // stop() answers true (asked before the
    // first wait, after each job, on wake() and at every poll) or close().
    void serve(const std::function<bool()> &stop, std::chrono::milliseconds poll = defaultPoll);
    // Owner only. Runs jobs until the ORB has been shut down, or close().
    void serve(CORBA::ORB_ptr orb, std::chrono::milliseconds poll = defaultPoll);
    // Owner only. Runs the jobs already waiting, without blocking; returns how many.
    std::size_t runPending();
    // Owner only. Runs `work` on a helper thread and serves jobs until it
    // has finished (after close(), only waits), then rethrows what work
    // threw. The owner's thread state is not work's: keep it to calls that
    // need none.
    void serveWhile(const Job &work, std::chrono::milliseconds poll = defaultPoll);

    // Makes a serving owner ask its stop predicate now.
    void wake();
    // Ends serve(); every pending and later job is answered NotRun.
    void close();
    bool closed() const;
    // Jobs posted and not yet taken by the owner.
    std::size_t pending() const;

private:
    struct Ticket;
    class Helper;
    // A thread waiting while its state is lent.
    struct Lender {
        std::thread::id thread;
        Runner runner;
        // serveWhile's helper: what it posts is queued for the lender to
        // run itself, as a call it makes to its own objects.
        std::thread::id helper;
        bool wantsBack = false;
    };
    void requireOwner(const char *what) const;
    Outcome runLent(Channel channel, const Job &job, std::unique_lock<std::mutex> &lock);
    void serveLending(const std::function<bool()> &stop, std::chrono::milliseconds poll);
    bool openNow(Channel channel) const { return !closed_ && open_.count(channel) != 0; }
    bool runOne(std::unique_lock<std::mutex> &lock);
    static void finish(Ticket &ticket, Outcome outcome);

    const std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Ticket *> queue_;
    // queue_.size(), for an owner that polls without the mutex.
    std::atomic<std::size_t> queued_{0};
    std::set<Channel> open_;
    Channel nextChannel_ = 1;
    bool closed_ = false;
    // Set under the mutex; an owner that polls reads it without.
    std::atomic<bool> woken_{false};
    // Owner only: helpers not running work now.
    std::vector<std::unique_ptr<Helper>> idleHelpers_;
    // Lending only, under the mutex: the thread that holds the state (none
    // while lent), and the threads waiting, innermost last.
    const StandIn standIn_;
    std::thread::id holder_;
    std::vector<Lender> lenders_;
    // Holder only: the helper of the serveWhile about to lend.
    std::thread::id lendingHelper_;
    std::condition_variable released_;
};

} // namespace tessarin::orb
