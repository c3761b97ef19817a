#include "orb/handoff.h"

#include <atomic>
#include <exception>
#include <string>

namespace tessarin::orb {

// A posted job, on the stack of the thread that waits for it.
struct HandOff::Ticket {
    Ticket(Channel c, const Job *j) : channel(c), job(j) {}
    Channel channel;
    const Job *job;
    // Set under the queue's mutex; read without it only while polling.
    std::atomic<bool> done{false};
    Outcome outcome = Outcome::NotRun;
    std::exception_ptr error;
    std::condition_variable answered;
};

// A thread that runs one piece of work at a time for the owner of a HandOff
// and wakes the owner's serve() when it is done.
class HandOff::Helper {
public:
    Helper() : thread_([this] { loop(); }) {}
    ~Helper()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    // `work` and `queue` stay alive until finished() answers true.
    void start(const Job &work, HandOff &queue)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &work;
            queue_ = &queue;
            finished_ = false;
        }
        changed_.notify_all();
    }
    bool finished() const { return finished_; }
    std::thread::id id() const { return thread_.get_id(); }
    // Waits for the work to finish and hands over what it threw.
    std::exception_ptr outcome()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return finished_.load(); });
        return std::move(error_);
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || work_; });
            if (!work_)
                return;
            const Job *work = work_;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*work)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = std::move(error);
            work_ = nullptr;
            finished_ = true;
            changed_.notify_all();
            // Under our lock: the owner cannot take the outcome and let the
            // queue go before the wake is delivered.
            queue_->wake();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    const Job *work_ = nullptr;
    HandOff *queue_ = nullptr;
    std::atomic<bool> finished_{false};
    std::exception_ptr error_;
    bool quit_ = false;
    // Last: the thread starts once the members above exist.
    std::thread thread_;
};

bool orbShutDown(CORBA::ORB_ptr orb)
{
    if (CORBA::is_nil(orb))
        return true;
    try {
        orb->work_pending();
        return false;
    } catch (const CORBA::BAD_INV_ORDER &) {
        return true;
    } catch (const CORBA::OBJECT_NOT_EXIST &) {
        return true;
    }
}

HandOff::HandOff() : owner_(std::this_thread::get_id()) {}

HandOff::HandOff(StandIn standIn)
    : owner_(std::this_thread::get_id()), standIn_(std::move(standIn)), holder_(owner_)
{
}

HandOff::~HandOff()
{
    close();
    idleHelpers_.clear();
}

void HandOff::requireOwner(const char *what) const
{
    if (standIn_) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (holder_ != std::this_thread::get_id())
            throw WrongThread(std::string("HandOff::") + what +
                              " called without the owner's state");
        return;
    }
    if (std::this_thread::get_id() != owner_)
        throw WrongThread(std::string("HandOff::") + what + " called off the owner thread");
}

// Called with the mutex held; notifying under it keeps the waiter from
// destroying the ticket before the notification is done.
void HandOff::finish(Ticket &ticket, Outcome outcome)
{
    ticket.outcome = outcome;
    ticket.done.store(true, std::memory_order_release);
    ticket.answered.notify_one();
}

namespace {

// Requests come in streams and a served job is short: a thread that waits
// on the other side of the hand-off polls, yielding its core to whatever
// else is runnable there, before it sleeps. An answer or a next request
// seen then spares a sleep and a wake-up (two thread switches) per request;
// on a loaded machine a wake-up costs more than the request itself.
// A worker waits this long for the owner's answer,
constexpr std::chrono::microseconds kAnswerPoll{200};
// the owner this long after a job for the next one: a client's round trip
// to its next request takes 20-90 µs here, more under load.
constexpr std::chrono::microseconds kNextPoll{1000};

template <class Seen> bool seenSoon(Seen seen, std::chrono::microseconds poll)
{
    const auto until = std::chrono::steady_clock::now() + poll;
    while (!seen()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

HandOff::Channel HandOff::openChannel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Channel channel = nextChannel_++;
    open_.insert(channel);
    return channel;
}

void HandOff::closeChannel(Channel channel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(channel);
    released_.notify_all();
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->channel == channel) {
            finish(**it, Outcome::NotRun);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    queued_.store(queue_.size(), std::memory_order_relaxed);
}

HandOff::Outcome HandOff::post(Channel channel, Job job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!openNow(channel))
        return Outcome::NotRun;
    if (standIn_)
        return runLent(channel, job, lock);
    if (std::this_thread::get_id() == owner_) {
        lock.unlock();
        job();
        return Outcome::Ran;
    }
    Ticket ticket(channel, &job);
    queue_.push_back(&ticket);
    queued_.store(queue_.size(), std::memory_order_release);
    // Woken with the mutex free, the owner takes the job without waiting
    // for it.
    lock.unlock();
    posted_.notify_one();
    seenSoon([&ticket] { return ticket.done.load(std::memory_order_acquire); }, kAnswerPoll);
    // Also after the answer was seen: the owner notifies under the mutex,
    // and the ticket must outlive that.
    lock.lock();
    ticket.answered.wait(lock, [&ticket] { return ticket.done.load(); });
    if (ticket.error)
        std::rethrow_exception(ticket.error);
    return ticket.outcome;
}

HandOff::Outcome HandOff::runLent(Channel channel, const Job &job,
                                  std::unique_lock<std::mutex> &lock)
{
    const std::thread::id self = std::this_thread::get_id();
    if (holder_ == self) {
        lock.unlock();
        job();
        return Outcome::Ran;
    }
    if (!lenders_.empty() && lenders_.back().helper == self) {
        Ticket ticket(channel, &job);
        queue_.push_back(&ticket);
        lock.unlock();
        posted_.notify_all();
        lock.lock();
        ticket.answered.wait(lock, [&ticket] { return ticket.done.load(); });
        if (ticket.error)
            std::rethrow_exception(ticket.error);
        return ticket.outcome;
    }
    released_.wait(lock, [&] {
        return !openNow(channel) ||
               (holder_ == std::thread::id() && !lenders_.empty() && !lenders_.back().wantsBack);
    });
    if (!openNow(channel))
        return Outcome::NotRun;
    holder_ = self;
    const Runner runner = lenders_.back().runner;
    lock.unlock();
    std::exception_ptr error;
    try {
        runner(job);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    holder_ = std::thread::id();
    lock.unlock();
    released_.notify_all();
    if (error)
        std::rethrow_exception(error);
    return Outcome::Ran;
}

void HandOff::serveLending(const std::function<bool()> &stop, std::chrono::milliseconds poll)
{
    const std::thread::id self = std::this_thread::get_id();
    Runner runner = standIn_();
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t level = lenders_.size();
    lenders_.push_back({self, std::move(runner), lendingHelper_});
    lendingHelper_ = std::thread::id();
    holder_ = std::thread::id();
    released_.notify_all();
    while (!closed_) {
        lock.unlock();
        const bool stopped = stop();
        lock.lock();
        if (stopped)
            break;
        if (!queue_.empty()) {
            // The helper's own call: run here, holding the state.
            released_.wait(lock, [this] { return closed_ || holder_ == std::thread::id(); });
            if (closed_)
                break;
            holder_ = self;
            runOne(lock);
            holder_ = std::thread::id();
            released_.notify_all();
            continue;
        }
        posted_.wait_for(lock, poll, [this] { return closed_ || woken_ || !queue_.empty(); });
        woken_ = false;
    }
    // Back once the jobs that took the state after this wait are done.
    lenders_[level].wantsBack = true;
    released_.wait(lock,
                   [&] { return holder_ == std::thread::id() && lenders_.size() == level + 1; });
    lenders_.pop_back();
    holder_ = self;
    // Jobs blocked behind this one's wish may take a waiter below.
    if (!lenders_.empty())
        released_.notify_all();
}

// Runs the first job with the mutex released. Returns false when there was none.
bool HandOff::runOne(std::unique_lock<std::mutex> &lock)
{
    if (queue_.empty())
        return false;
    Ticket *ticket = queue_.front();
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_relaxed);
    lock.unlock();
    std::exception_ptr error;
    try {
        (*ticket->job)();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    ticket->error = error;
    finish(*ticket, Outcome::Ran);
    return true;
}

void HandOff::serve(const std::function<bool()> &stop, std::chrono::milliseconds poll)
{
    requireOwner("serve");
    if (standIn_) {
        serveLending(stop, poll);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    bool ran = false;
    while (!closed_) {
        lock.unlock();
        const bool stopped = stop();
        lock.lock();
        if (stopped || closed_)
            return;
        if (runOne(lock)) {
            ran = true;
            continue;
        }
        if (ran) {
            // after a job, the next one may be close behind
            ran = false;
            lock.unlock();
            // wake() and close() end the poll too: serveWhile's work may be done
            seenSoon(
                [this] {
                    return queued_.load(std::memory_order_acquire) != 0 ||
                           woken_.load(std::memory_order_acquire);
                },
                kNextPoll);
            lock.lock();
            continue;
        }
        posted_.wait_for(lock, poll, [this] { return closed_ || woken_ || !queue_.empty(); });
        woken_ = false;
    }
}

void HandOff::serve(CORBA::ORB_ptr orb, std::chrono::milliseconds poll)
{
    serve([orb] { return orbShutDown(orb); }, poll);
}

std::size_t HandOff::runPending()
{
    requireOwner("runPending");
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t ran = 0;
    while (!closed_ && runOne(lock))
        ++ran;
    return ran;
}

void HandOff::serveWhile(const Job &work, std::chrono::milliseconds poll)
{
    requireOwner("serveWhile");
    std::unique_ptr<Helper> helper;
    if (idleHelpers_.empty()) {
        helper = std::make_unique<Helper>();
    } else {
        helper = std::move(idleHelpers_.back());
        idleHelpers_.pop_back();
    }
    if (standIn_) {
        std::lock_guard<std::mutex> lock(mutex_);
        lendingHelper_ = helper->id();
    }
    helper->start(work, *this);
    Helper &running = *helper;
    serve([&running] { return running.finished(); }, poll);
    std::exception_ptr error = helper->outcome();
    idleHelpers_.push_back(std::move(helper));
    if (error)
        std::rethrow_exception(error);
}

void HandOff::wake()
{
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    posted_.notify_all();
}

void HandOff::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    woken_ = true;
    for (Ticket *ticket : queue_)
        finish(*ticket, Outcome::NotRun);
    queue_.clear();
    queued_.store(0, std::memory_order_relaxed);
    posted_.notify_all();
    released_.notify_all();
}

bool HandOff::closed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

std::size_t HandOff::pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

} // namespace tessarin::orb
