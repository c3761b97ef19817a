// TessarinImplementation: the dynamic skeleton servant behind a TessarinObject
// that serves a script object.
//
// omniORB runs every upcall on one of its worker threads, but a request must
// be answered on the host thread that created the served object, with that
// thread's per-thread state. invoke() therefore posts the request to the
// owner thread's hand-off queue and blocks until the owner has answered it:
// inside tessarin_run, or while the owner waits for the reply of a call of
// its own (a callback). Requests that arrive while the owner is elsewhere
// wait for it.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "orb/corba.h"
#include "orb/handoff.h"

class RequestHandler;

// Why a request gets a system exception instead of an answer. A reply that
// carries neither result nor exception would be unreadable to the client.
enum class Refusal : CORBA::ULong {
    AttributeRead = 1,  // NO_IMPLEMENT: attribute reads are not served
    AttributeWrite = 2, // NO_IMPLEMENT: attribute writes are not served
    NoMethod = 3,       // NO_IMPLEMENT: the script object cannot be called
    Failed = 4,         // BAD_OPERATION: bad arguments, conversion
    Withdrawn = 5,      // OBJECT_NOT_EXIST: the served object is gone
    ScriptFailed = 6,   // UNKNOWN: the script method threw
    ScriptEnded = 7,    // UNKNOWN: the script ended (exit, fatal error) in the method
    NoOperation = 8,    // BAD_OPERATION, completed NO: the interface has no such operation
    NoAttribute = 9,    // BAD_OPERATION, completed NO: no such attribute, or it is read-only
    NoProperty = 10,    // BAD_OPERATION, completed NO: the object lacks the attribute's property
    BadProperty = 11,   // BAD_PARAM: the property's value does not convert
    NotRun = 12,        // BAD_OPERATION, completed NO: failed before the method ran
};

// The minor code a refused request carries: "TS" in the vendor bits.
constexpr CORBA::ULong refusalMinor(Refusal why)
{
    return 0x54530000u | static_cast<CORBA::ULong>(why);
}

// Thrown by the serving side once it has written its own line to standard
// error; the servant turns it into the system exception for the client.
struct RequestRefused {
    Refusal why;
};

// Throws the CORBA system exception of `why`.
[[noreturn]] void raiseRefusal(Refusal why);

class TessarinImplementation : public PortableServer::DynamicImplementation {
public:
    // Copies `repositoryId`; `handler` is not owned. Requests are answered
    // on the thread that owns `queue`. `interface` (duplicated) answers
    // type questions about the bases.
    TessarinImplementation(const char *repositoryId, RequestHandler *handler,
                           std::shared_ptr<tessarin::orb::HandOff> queue,
                           CORBA::InterfaceDef_ptr interface);
    ~TessarinImplementation() override;

    void invoke(CORBA::ServerRequest_ptr request) override;
    char *_primary_interface(const PortableServer::ObjectId &oid,
                             PortableServer::POA_ptr poa) override;
    // The served interface and every interface it inherits from: the
    // skeleton's default knows only the primary id, so a client narrowing
    // to a base would be told no.
    CORBA::Boolean _is_a(const char *repositoryId) override;
    // The repository's definition of the served interface, for clients that
    // learn types from the object itself.
    CORBA::InterfaceDef_ptr _get_interface() override;

    // Activates the servant in `poa` under a reference that carries the
    // stored repository id. The caller owns the reference.
    CORBA::Object_ptr activate(PortableServer::POA_ptr poa);
    // Under the object key `key` of the keyed POA (orb/servant.h).
    CORBA::Object_ptr activate(PortableServer::POA_ptr poa, const std::string &key);
    // Owner thread. Requests waiting and arriving from now on are answered
    // OBJECT_NOT_EXIST and never reach the handler; the object leaves the POA.
    void withdraw();
    // Expires when the servant is destroyed: once its POA and every call in
    // progress, reply included, have let it go.
    std::weak_ptr<void> lifetime() const { return alive_; }

private:
    // On the owner thread: the handler's answer, every failure turned into
    // the exception the client receives.
    void answer(CORBA::ServerRequest_ptr request);

    CORBA::String_var repositoryId_;
    RequestHandler *handler_;
    std::shared_ptr<tessarin::orb::HandOff> queue_;
    tessarin::orb::HandOff::Channel channel_;
    CORBA::InterfaceDef_var interface_;
    // The repository's answers to _is_a while the description cache keeps
    // them (tessarin.InterfaceCacheTTL, read on the owner thread: _is_a
    // runs on the ORB's).
    std::chrono::seconds typeAnswersKept_;
    std::mutex typeAnswersLock_;
    std::unordered_map<std::string, std::pair<bool, std::chrono::steady_clock::time_point>>
        typeAnswers_;
    PortableServer::POA_var poa_;
    CORBA::Object_var reference_;
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};
