// hooks_peer IOR_DIR [omniORB options]: the static-skeleton server of the
// call hook tests. Writes hooks.ior into IOR_DIR and serves until stopped.
// Its own interceptors keep the contexts each request brought and add one
// to the calls relay() makes.
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "hooks_test.hh"
#include "peer_main.h"

#include <omniORB4/IOP_C.h>
#include <omniORB4/IOP_S.h>
#include <omniORB4/omniInterceptors.h>
// clang-format off
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
#include <omniORB4/internal/GIOP_S.h>
// clang-format on

namespace {

// The upcall runs on the thread that received its request.
thread_local IOP::ServiceContextList arrived;
// Points at a context on the stack of relay() and owns nothing. Null means that this thread has no
// relay under way, and being per thread keeps concurrent relays apart.
thread_local const IOP::ServiceContext *sending = nullptr;

CORBA::Boolean keep(omni::omniInterceptors::serverReceiveRequest_T::info_T &info)
{
    // Replaces the whole list, so a request without contexts leaves none of the previous request's
    // behind on this thread.
    arrived = info.giop_s.service_contexts();
    return true;
}

CORBA::Boolean add(omni::omniInterceptors::clientSendRequest_T::info_T &info)
{
    if (!sending)
        return true;
    // The new context goes behind those already there: with two present, the length becomes 3 and
    // index 2 is filled with a copy.
    CORBA::ULong at = info.service_contexts.length();
    info.service_contexts.length(at + 1);
    info.service_contexts[at] = *sending;
    return true;
}

class Peer : public POA_HookTest::Peer {
public:
    CORBA::Boolean received(CORBA::ULong id, HookTest::Bytes_out out) override
    {
        // Allocated before the search because an out sequence must not be null, even when the
        // answer is false. A context found with empty data gives true and an empty sequence; with
        // a repeated id the first one wins.
        out = new HookTest::Bytes;
        for (CORBA::ULong i = 0; i < arrived.length(); ++i) {
            if (arrived[i].context_id != id)
                continue;
            const auto &data = arrived[i].context_data;
            out->length(data.length());
            if (data.length())
                std::memcpy(out->get_buffer(), data.get_buffer(), data.length());
            return true;
        }
        return false;
    }
    CORBA::Long sleep(CORBA::Long ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return ms;
    }
    void refuse() override { throw HookTest::Refused("not now"); }
    CORBA::Long relay(HookTest::Callback_ptr c, CORBA::Long n, CORBA::ULong id,
                      const HookTest::Bytes &bytes) override
    {
        IOP::ServiceContext context;
        context.context_id = id;
        context.context_data.length(bytes.length());
        if (bytes.length())
            std::memcpy(context.context_data.get_buffer(), bytes.get_buffer(), bytes.length());
        sending = &context;
        // Clears the pointer also when poke throws; otherwise a later call from this thread would
        // read a context that is gone. Declared after context, it is destroyed before it.
        struct Reset {
            ~Reset() { sending = nullptr; }
        } reset;
        return c->poke(n);
    }
};

} // namespace

int main(int argc, char **argv)
{
    try {
        tessarin::test::PeerServer server(argc, argv);
        if (argc < 2) {
            std::cerr << "usage: hooks_peer IOR_DIR [omniORB options]\n";
            return 2;
        }
        omni::omniInterceptors *interceptors = omniORB::getInterceptors();
        // Both hooks are added before the object is activated, so the first request to it is
        // already covered.
        interceptors->serverReceiveRequest.add(keep);
        interceptors->clientSendRequest.add(add);
        CORBA::Object_var peer = server.activate(new Peer);
        return server.serve({{peer.in(), std::string(argv[1]) + "/hooks.ior"}});
    } catch (const CORBA::Exception &e) {
        std::cerr << "hooks_peer: CORBA exception " << e._name() << "\n";
        return 1;
    }
}
