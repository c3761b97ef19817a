// Giving up a synchronous call that waits for its reply, from a signal
// handler. omniORB retries a receive that a signal interrupts, so a signal
// alone does not end the wait; shutting the connection's socket down does:
// the receive sees the end of the stream, the call ends with COMM_FAILURE
// (completed MAYBE) and omniORB closes the connection, so a late reply
// reaches nobody.
#pragma once

namespace tessarin::orb {

// From now on, calls note the socket they wait on (until then the call path
// does nothing more). Arming again changes nothing.
void armWaitingCalls();

// Called on every ORB initialisation: its interceptor lists start empty.
void watchWaitingCalls();

// Shuts down the socket of the call that waits, if any. Async-signal-safe.
void abandonWaitingCall() noexcept;

// Marks the extent of one synchronous call on this thread: the socket noted
// while it sends is forgotten when it ends.
class WaitingCall {
public:
    WaitingCall();
    ~WaitingCall();
    WaitingCall(const WaitingCall &) = delete;
    WaitingCall &operator=(const WaitingCall &) = delete;

private:
    bool noting_;
};

} // namespace tessarin::orb
