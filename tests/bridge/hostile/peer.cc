// hostile_peer IOR_DIR [omniORB options]: serves Hostile::Peer, writing
// nul.ior (the same interface from a dynamic skeleton that answers the
// broken replies) and then peer.ior, and serves until it is stopped.
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <omniORB4/anyStream.h>

#include "hostile.hh"
#include "peer_main.h"

namespace {

// Requests that have reached the counting methods of Peer. The ORB may run upcalls on several
// threads at once, so the count is atomic.
std::atomic<CORBA::Long> received{0};

// Builds a chain of depth nodes, each holding the following one as the only element of its next
// sequence, and hands ownership to the caller. With depth 3 the loop runs for levels 1 and 2 and
// adds two nodes to the root. A depth of 1 or less gives the root alone.
Hostile::Node *nested(CORBA::Long depth)
{
    auto *root = new Hostile::Node;
    Hostile::Node *inner = root;
    for (CORBA::Long level = 1; level < depth; ++level) {
        inner->next.length(1);
        // The pointer stays good because a node's sequence is sized once and is not resized after
        // the walk has moved into it.
        inner = &inner->next[0];
    }
    return root;
}

class Peer : public POA_Hostile::Peer {
public:
    Hostile::Node *deep(CORBA::Long depth) override
    {
        ++received;
        return nested(depth);
    }
    // Builds the chain here and sends it on to target, so the nested value is marshalled by this
    // process as a client. A system exception from that inner call comes back as its name in an
    // ordinary string, which the caller can tell from a failure of sendDeep itself.
    char *sendDeep(Hostile::Sink_ptr target, CORBA::Long depth) override
    {
        ++received;
        // The _var frees the whole chain on both the normal and the exception path.
        Hostile::Node_var node = nested(depth);
        try {
            return CORBA::string_dup(("depth " + std::to_string(target->take(node.in()))).c_str());
        } catch (const CORBA::SystemException &e) {
            return CORBA::string_dup(e._name());
        }
    }
    CORBA::Long add(CORBA::Long a, CORBA::Long b) override
    {
        ++received;
        return tessarin::test::wrappingAdd(a, b);
    }
    // Holds the reply back for ms milliseconds. The request is counted before the sleep, so
    // requests() can already show it while the reply is outstanding.
    CORBA::Long pause(CORBA::Long ms) override
    {
        ++received;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return ms;
    }
    CORBA::Long loop() override
    {
        ++received;
        // Forwards the client to the very object it has just called. A client that follows the
        // forward arrives here again, and each arrival adds one to the count.
        throw omniORB::LOCATION_FORWARD(_this());
    }
    // This method and the three named for broken replies answer with well-formed values here;
    // NulPeer gives the malformed ones for the same operation names.
    char *withNul() override { return CORBA::string_dup("ab"); }
    CORBA::WChar *wideWithNul() override { return CORBA::wstring_dup(L"ab"); }
    Hostile::Pick *pickOutOfRange() override
    {
        auto *pick = new Hostile::Pick;
        pick->r(1);
        return pick;
    }
    Hostile::Colours *coloursOutOfRange() override { return new Hostile::Colours; }
    CORBA::WChar *echoWide(const CORBA::WChar *w) override { return CORBA::wstring_dup(w); }
    CORBA::WChar *wideThrough(Hostile::Sink_ptr target, const CORBA::WChar *w) override
    {
        try {
            return target->echoWide(w);
        } catch (const CORBA::SystemException &e) {
            // Widening character by character is enough because CORBA exception names are plain
            // ASCII.
            const std::string name = e._name();
            return CORBA::wstring_dup(std::wstring(name.begin(), name.end()).c_str());
        }
    }
    CORBA::Any *anyValue() override
    {
        CORBA::Any *any = new CORBA::Any;
        *any <<= static_cast<CORBA::Long>(7);
        return any;
    }
    // Reads the count without adding to it, so asking does not disturb the number.
    CORBA::Long requests() override { return received; }
    // Builds depth values from the deepest up, each pointing to the one below through both left
    // and right. Depth 3 makes three values, but a reader that ignored the sharing would unfold
    // them into seven. The value returned has level 1, and depth 0 returns a null value.
    Hostile::Shared *sharedGraph(CORBA::Long depth) override
    {
        ++received;
        Hostile::Shared *next = nullptr;
        for (CORBA::Long level = depth; level > 0; --level) {
            auto *value = new OBV_Hostile::Shared;
            value->level(level);
            value->left(next);
            value->right(next);
            // A new value starts with one reference and each setter adds its own, so the builder's
            // must be dropped or the value would leak. The last value built keeps that reference,
            // which passes to the caller.
            if (next)
                CORBA::remove_ref(next); // held by the two members now
            next = value;
        }
        return next;
    }
};

// Replies written as CDR data, which the static skeleton cannot send: a
// string or wstring with a NUL inside, enum ordinals past the enumerators.
class NulPeer : public PortableServer::DynamicImplementation {
public:
    // Answers any operation by its name alone. Each branch gives the Any a type without a value
    // and then writes the encoded bytes by hand, so nothing checks that they fit the type.
    void invoke(CORBA::ServerRequest_ptr request) override
    {
        CORBA::NVList_ptr none;
        orb_->create_list(0, none);
        // A dynamic skeleton has to call arguments() before it may set a result, even when, as
        // here, the list is empty.
        request->arguments(none);
        const std::string operation = request->operation();
        CORBA::Any result;
        if (operation == "wideWithNul") {
            result.replace(CORBA::_tc_wstring, nullptr);
            cdrAnyMemoryStream &out = result.PR_streamToWrite();
            // UTF-16 with a byte order mark, in the stream's order.
            const CORBA::UShort units[] = {0xFEFF, 'a', 'b', 0, 'c', 'd'};
            // The length of a wstring in GIOP 1.2 counts octets, not characters: six units of two
            // bytes give 12.
            out.marshalULong(sizeof units);
            for (CORBA::UShort unit : units)
                out.marshalUShort(unit);
        } else if (operation == "pickOutOfRange") {
            result.replace(Hostile::_tc_Pick, nullptr);
            // Only the discriminant is written, with no member after it.
            result.PR_streamToWrite().marshalULong(7);
        } else if (operation == "coloursOutOfRange") {
            result.replace(Hostile::_tc_Colours, nullptr);
            cdrAnyMemoryStream &out = result.PR_streamToWrite();
            // The first number is the sequence length and the rest are ordinals 0, 1 and 9, so the
            // bad element comes after two that decode.
            for (CORBA::ULong n : {3u, 0u, 1u, 9u})
                out.marshalULong(n);
        } else {
            result.replace(CORBA::_tc_string, nullptr);
            cdrAnyMemoryStream &out = result.PR_streamToWrite();
            static const char text[] = "ab\0cd";
            // sizeof counts the inner NUL and the terminator, giving 6, and a CDR string length
            // includes the terminator. strlen would stop at 2.
            out.marshalULong(sizeof text);
            out.put_octet_array(reinterpret_cast<const CORBA::Octet *>(text), sizeof text);
        }
        request->set_result(result);
    }
    char *_primary_interface(const PortableServer::ObjectId &, PortableServer::POA_ptr) override
    {
        return CORBA::string_dup("IDL:Hostile/Peer:1.0");
    }
    explicit NulPeer(CORBA::ORB_ptr orb) : orb_(CORBA::ORB::_duplicate(orb)) {}

private:
    CORBA::ORB_var orb_;
};

} // namespace

int main(int argc, char **argv)
{
    try {
        tessarin::test::PeerServer server(argc, argv);
        if (argc < 2) {
            std::cerr << "usage: hostile_peer IOR_DIR [omniORB options]\n";
            return 2;
        }
        const std::string dir = argv[1];
        CORBA::Object_var peer = server.activate(new Peer);
        CORBA::Object_var nulObject = server.activate(new NulPeer(server.orb()));
        // A dynamic skeleton's reference names no type of its own.
        CORBA::Object_var poaObject = server.orb()->resolve_initial_references("RootPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObject.in());
        PortableServer::ObjectId_var id = poa->reference_to_id(nulObject.in());
        // The new reference carries the object id of the NulPeer activated above, so its calls
        // reach that servant, while its type is now stated. The POA asked must be the one that
        // activated the servant, or reference_to_id raises an exception.
        CORBA::Object_var nul = poa->create_reference_with_id(id.in(), "IDL:Hostile/Peer:1.0");
        return server.serve({{nul.in(), dir + "/nul.ior"}, {peer.in(), dir + "/peer.ior"}});
    } catch (const CORBA::Exception &e) {
        std::cerr << "hostile_peer: CORBA exception " << e._name() << "\n";
        return 1;
    }
}
