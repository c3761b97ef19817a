// sleeper_peer IOR_DIR [omniORB options]: the static-skeleton server of the
// deferred request tests. Writes sleeper.ior into IOR_DIR and serves, each
// call on a thread of its own connection, until it is stopped.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "deferred_test.hh"
#include "peer_main.h"

namespace {

// Blocks the thread that serves the call; zero or a negative time returns at once.
void pause(CORBA::Long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Sleeper : public POA_DeferredTest::Sleeper {
public:
    CORBA::Long sleep(CORBA::Long ms) override
    {
        pause(ms);
        return ms;
    }
    // mix(50, label, 4) returns 50 with label "slept 50" and counter 5. The label is a fresh CORBA
    // string because the ORB frees it after sending the reply.
    CORBA::Long mix(CORBA::Long ms, CORBA::String_out label, CORBA::Long &counter) override
    {
        pause(ms);
        label = CORBA::string_dup(("slept " + std::to_string(ms)).c_str());
        counter = tessarin::test::wrappingAdd(counter, 1);
        return ms;
    }
    void refuse(CORBA::Long ms) override
    {
        pause(ms);
        throw DeferredTest::Refused("not now");
    }
    void die(CORBA::Long ms) override
    {
        pause(ms);
        // Ends the process on the spot, without unwinding or a reply, so the caller sees its
        // connection break in the middle of a call.
        _exit(3);
    }
    // Holds this call open until the callback has answered; an exception from poke passes through
    // to the caller.
    CORBA::Long relay(DeferredTest::Callback_ptr c, CORBA::Long n) override { return c->poke(n); }
    void ping() override { ++pings_; }
    CORBA::Long pings() override { return pings_.load(); }

private:
    // Atomic because calls from different connections run on different threads.
    std::atomic<CORBA::Long> pings_{0};
};

} // namespace

int main(int argc, char **argv)
{
    try {
        tessarin::test::PeerServer server(argc, argv);
        if (argc < 2) {
            std::cerr << "usage: sleeper_peer IOR_DIR [omniORB options]\n";
            return 2;
        }
        CORBA::Object_var sleeper = server.activate(new Sleeper);
        return server.serve({{sleeper.in(), std::string(argv[1]) + "/sleeper.ior"}});
    } catch (const CORBA::Exception &e) {
        std::cerr << "sleeper_peer: CORBA exception " << e._name() << "\n";
        return 1;
    }
}
