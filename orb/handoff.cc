#include "orb/handoff.h"

#include <exception>
#include <string>

namespace tessarin::orb {

// A posted job, on the stack of the thread that waits for it.
struct HandOff::Ticket {
    Ticket(Channel c, Job *j) : channel(c), job(j) {}
    Channel channel;
    Job *job;
    bool done = false;
    Outcome outcome = Outcome::NotRun;
    std::exception_ptr error;
    std::condition_variable answered;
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

HandOff::~HandOff()
{
    close();
}

void HandOff::requireOwner(const char *what) const
{
    if (std::this_thread::get_id() != owner_)
        throw WrongThread(std::string("HandOff::") + what + " called off the owner thread");
}

// Called with the mutex held; notifying under it keeps the waiter from
// destroying the ticket before the notification is done.
void HandOff::finish(Ticket &ticket, Outcome outcome)
{
    ticket.outcome = outcome;
    ticket.done = true;
    ticket.answered.notify_one();
}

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
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->channel == channel) {
            finish(**it, Outcome::NotRun);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
}

HandOff::Outcome HandOff::post(Channel channel, Job job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_ || open_.count(channel) == 0)
        return Outcome::NotRun;
    if (std::this_thread::get_id() == owner_) {
        lock.unlock();
        job();
        return Outcome::Ran;
    }
    Ticket ticket(channel, &job);
    queue_.push_back(&ticket);
    posted_.notify_all();
    ticket.answered.wait(lock, [&ticket] { return ticket.done; });
    if (ticket.error)
        std::rethrow_exception(ticket.error);
    return ticket.outcome;
}

// Runs the first job with the mutex released. Returns false when there was none.
bool HandOff::runOne(std::unique_lock<std::mutex> &lock)
{
    if (queue_.empty())
        return false;
    Ticket *ticket = queue_.front();
    queue_.pop_front();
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
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_) {
        lock.unlock();
        const bool stopped = stop();
        lock.lock();
        if (stopped || closed_)
            return;
        if (runOne(lock))
            continue;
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
    for (Ticket *ticket : queue_)
        finish(*ticket, Outcome::NotRun);
    queue_.clear();
    posted_.notify_all();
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
