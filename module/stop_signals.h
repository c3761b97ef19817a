// SIGTERM, SIGINT and SIGQUIT while tessarin_run serves. The handlers only note the
// signal (the serving loop asks at every poll) and pass it on to a handler
// that was installed before, such as a script's own pcntl handler, which
// then decides what happens.
#pragma once

class StopSignals {
public:
    // Installs the handlers; an ignored signal stays ignored. Nested
    // instances share the outermost one's handlers.
    StopSignals();
    // Puts back what was installed before.
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Whether one of the signals arrived since construction.
    bool raised() const;
    // Whether it went to a handler installed before ours: the process does
    // not end by default then, and the server should not stop on its own.
    bool passedOn() const;
};
