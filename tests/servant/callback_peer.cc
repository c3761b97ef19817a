// callback_peer --ior-file FILE [omniORB options]: the static-skeleton Relay
// of the callback tests. Every call it gets on a listener's behalf is a call
// back into the listener before it replies.
#include <mutex>

#include "callback_test.hh"
#include "peer_main.h"

namespace {

class Relay : public POA_CallbackTest::Relay {
public:
    char *pass(CallbackTest::Listener_ptr listener, const char *what, CORBA::Long &rounds) override
    {
        CORBA::String_var answer = listener->hear(what);
        ++rounds;
        return answer._retn();
    }

    void audience(CallbackTest::Listener_ptr listener) override
    {
        CORBA::String_var ignored = listener->hear("attached");
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = CallbackTest::Listener::_duplicate(listener);
    }

    CallbackTest::Listener_ptr audience() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return CallbackTest::Listener::_duplicate(listener_.in());
    }

    char *heard() override
    {
        CallbackTest::Listener_var listener = audience();
        if (CORBA::is_nil(listener))
            throw CORBA::BAD_INV_ORDER(0, CORBA::COMPLETED_NO);
        return listener->hear("asked");
    }

    void refuse(const char *reason) override { throw CallbackTest::Refused(reason); }

    void deny(CORBA::ULong minor) override
    {
        throw CORBA::NO_PERMISSION(minor, CORBA::COMPLETED_YES);
    }

private:
    std::mutex mutex_;
    CallbackTest::Listener_var listener_;
};

} // namespace

int main(int argc, char **argv)
{
    return tessarin::test::serveOne<Relay>(argc, argv, "callback_peer");
}
