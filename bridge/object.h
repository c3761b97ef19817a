// TessarinObject: the native object behind a script object that stands for a
// CORBA object. As a proxy it holds the reference and the Interface
// Repository's description of its interface, and turns method calls and
// property accesses into dynamic requests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "convert/references.h"
#include "framework/zppexception.h"
#include "framework/zppobject.h"
#include "framework/zppvalue.h"
#include "orb/corba.h"
#include "orb/tls.h"
#include "state/corba_guard.h"
#include "state/descriptions.h"
#include "state/failure_context.h"

class TessarinImplementation;
class TessarinRequest;
class ZppClass;
class ZvalArray;

namespace tessarin::orb {
class AnyReader;
class AnyWriter;
class HandOff;
} // namespace tessarin::orb

// What the servant of a served script object forwards its requests to.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual void handleRequest(CORBA::ServerRequest_ptr request) = 0;
};

// Withdraws a servant from its POA and drops the reference its TessarinObject
// holds (bridge/servant.cc); a call in progress keeps the servant alive
// until it ends.
struct ServantRelease {
    void operator()(TessarinImplementation *servant) const;
};

// A call's request made from the operation's description and the converted
// arguments, not yet sent (bridge/invocation.cc).
struct PreparedCall {
    std::shared_ptr<const CORBA::OperationDescription> op;
    CORBA::ExceptionList_var exceptions;
    CORBA::NamedValue_var result;
    CORBA::NVList_var arguments;
    CORBA::Request_var request;

    bool oneway() const { return op->mode == CORBA::OP_ONEWAY; }
};

// What a reply brings to the script, once it is there: the user exception
// raised, or the out and inout values written into `args` and the result
// into `result`.
void finishCall(PreparedCall &call, ZvalArray &args, ZppValue &result);

// Runs `wait` while the calling thread answers the requests for the objects
// it serves (a peer may call back into one of them before it replies);
// `wait` gets the thread's hand-off queue, null on a thread that serves
// none.
void waitServing(const std::function<void(tessarin::orb::HandOff *)> &wait);

class TessarinObject : public ZppObject, public RequestHandler {
public:
    TessarinObject() = default;
    ~TessarinObject() override;

    // The descriptor of "TessarinObject" and the alias that ZppClassStatic
    // accepts besides it.
    static ZppClass *zppClass();
    static const char *zppAliasName() { return objectProxyAlias; }

    void construct(ZvalArray &args) override;
    void call(const char *name, ZvalArray &args, ZppValue &result) override;
    void getProperty(const char *name, ZppValue &value) override;
    void setProperty(const char *name, ZppValue &value) override;
    void sleep(ZppValue &self, ZppValue &names) override;
    void wakeup(ZppValue &self) override;
    ZppClass *getClass() override { return zppClass(); }
    // A reference of a known interface, or a served object: what a
    // successful construction leaves.
    bool usable() const override
    {
        return !CORBA::is_nil(reference_.in()) && !interfaceId_.empty();
    }

    // Sends the request for operation `name` and returns at once; the
    // request, bound to nothing yet, holds the arguments until its reply.
    TessarinRequest *send(const char *name, ZvalArray &args);
    // Calls and requests through this proxy end with TIMEOUT after
    // `milliseconds`, repository reads for them included; 0: the process's
    // setting again. The proxy takes a reference of its own for it.
    void setTimeout(unsigned long milliseconds);

    // A proxy of type `typeId` (checked with the object), or when null of
    // the type the reference carries or, failing that, the object names.
    void createFromIOR(const char *ior, const char *typeId = nullptr);
    // new TessarinObject($reference, $typeId) (bridge/typed.cc).
    void createTyped(ZppValue &reference, ZppValue &typeId);
    // `obj` is borrowed; `expected` as createFromIOR's `typeId`.
    void setReference(CORBA::Object_ptr obj, const char *expected = nullptr);
    // The object's own operations, which no repository declares
    // (bridge/typed.cc): true when `name` is one, `result` set.
    bool callOwnOperation(const char *name, ZvalArray &args, ZppValue &result);
    // A null `repositoryId` names no interface. With a `key`, the object
    // key the object is served under, the same in every run of the server.
    void serve(ZppValue &object, const char *repositoryId, const std::string *key = nullptr);
    void handleRequest(CORBA::ServerRequest_ptr request) override;
    // A _get_ or _set_ request answered from the served object's property
    // `name` (bridge/servant.cc).
    void serveAttribute(CORBA::ServerRequest_ptr request, const char *name, bool write);
    // One request on the served object (bridge/servant.cc).
    void Invoke(CORBA::ServerRequest_ptr request);
    void argumentsToScript(CORBA::NVList_ptr list, ZvalArray &args);
    void argumentsFromScript(ZvalArray &args, CORBA::NVList_ptr list);
    // call_user_function on the served object; false when it cannot be
    // called. A failure of the script code is the client's exception.
    bool callServed(const char *operation, ZppValue &method, ZppValue &result, ZvalArray &args);
    // For the serving side's log lines: the served object's class, that and
    // the interface, and the start of a line on one call of its method.
    std::string servedClass() const;
    std::string servedBy() const;
    std::string servedCall(const char *operation, const char *method) const;

    // Borrowed; taken from the thread's state on first use and kept.
    CORBA::ORB_ptr orb();
    // What a call reads of an operation or attribute (bridge/descriptions.cc),
    // for proxies and served objects alike: from the repository, or kept for
    // the process or the cache's TTL. Operations are found in the interface
    // and its bases. ZppError "Could not find operation/attribute" when
    // none matches. Without `withExceptions` an operation's exceptions may
    // be left out; `withMode` reads the attribute's mode as well, and a
    // read-only attribute's description then holds nothing more.
    std::shared_ptr<const CORBA::OperationDescription> describeOperation(const char *name,
                                                                         bool withExceptions);
    std::shared_ptr<const CORBA::AttributeDescription>
    describeAttribute(const char *name, bool withMode, InheritedAttributes inherited);
    CORBA::String_var toString();
    // The interface's definition, borrowed; ZppNullPointerException when
    // there is none.
    CORBA::InterfaceDef_ptr definition();
    // Runs `attempt` (a request on reference_), and once more on the
    // reference the name resolves to now when the object named is gone
    // (OBJECT_NOT_EXIST, or TRANSIENT before anything was sent): its
    // server restarted and bound the name anew (bridge/invocation.cc).
    template <typename Attempt> void againIfRenamed(Attempt &&attempt);
    // One attempt of each of the two above.
    std::shared_ptr<const CORBA::OperationDescription> readOperation(const char *name,
                                                                     bool withExceptions);
    std::shared_ptr<const CORBA::AttributeDescription>
    readAttribute(const char *name, bool withMode, InheritedAttributes inherited);

    // Borrowed.
    CORBA::Object_ptr reference() const { return reference_.in(); }

    // A new proxy for the reference in `ior` (a string), made the script
    // object in `target`.
    static void newFromIOR(ZppValue &ior, ZppValue &target);
    // Makes `target` a new proxy for `reference` (borrowed).
    static void newForReference(CORBA::Object_ptr reference, ZppValue &target);

private:
    // The CORBA call guard of a request through this proxy: a failure notes
    // the operation (`prefix` and `name`) and the object, for its context.
    template <typename Body>
    decltype(auto) requestGuard(const char *prefix, const char *name, Body &&body)
    {
        return withFailureContext([&] { return requestContext(prefix, name); },
                                  [&]() -> decltype(auto) {
                                      return TESSARIN_CORBA_GUARD([&]() -> decltype(auto) {
                                          return tessarin::orb::notingTlsOnly(reference_.in(),
                                                                              body);
                                      });
                                  });
    }
    FailureContext requestContext(const char *prefix, const char *name) const;
    void setReferenceGuarded(CORBA::Object_ptr obj, const char *expected);
    // Whether descriptions are kept, decided on first use.
    bool keepsDescriptions();
    // The kept description of the interface, read again once it expires.
    std::shared_ptr<const InterfaceDescription> keptDescription();
    // Whether the repository knows `typeId` as an interface; sets interface_
    // when it reads the definition (with the description cache on, a kept
    // description answers and interface_ stays nil until definition() needs it).
    bool knownInterface(const std::string &typeId);
    void makeExceptionList(const CORBA::OperationDescription &op,
                           CORBA::ExceptionList_var &exceptions);
    void makeResult(const CORBA::OperationDescription &op, CORBA::NamedValue_var &resultValue);
    // `deferred`: the request is marshalled later, on another thread, so no
    // argument's bytes are lent to it.
    PreparedCall prepareCall(const char *name, ZvalArray &args, bool deferred);
    void makeArguments(const CORBA::OperationDescription &op, ZvalArray &args,
                       CORBA::NVList_var &arguments, bool deferred);

    // Members go in the reverse of this order: the servant first, withdrawn
    // before what it serves.
    ZppValue served_;
    CORBA::ORB_var orb_;
    CORBA::Object_var reference_;
    CORBA::InterfaceDef_var interface_;
    // The repository id interface_ was found by: the description cache's key.
    std::string interfaceId_;
    enum class Keeping { Unknown, No, Yes } keeping_ = Keeping::Unknown;
    std::shared_ptr<const InterfaceDescription> described_;
    DescriptionClock::time_point describedUntil_;
    // Milliseconds calls through this proxy may take; 0: the process's setting.
    unsigned long timeout_ = 0;
    // The corbaname: URL the reference was resolved from, "" for others.
    std::string name_;
    std::unique_ptr<TessarinImplementation, ServantRelease> servant_;
};

// "Could not find interface" for a type id the repository does not know as
// an interface; the id for the serving side's log.
class UnknownInterface : public ZppError {
public:
    UnknownInterface(std::string id, const char *file, int line)
        : ZppError("Could not find interface", file, line), id_(std::move(id))
    {
    }
    const std::string &id() const { return id_; }

private:
    std::string id_;
};

// The type id of a standard initial reference that `uri` (corbaloc:) names
// by its key, as NameService; "" for any other.
std::string initialReferenceType(const char *uri);
// The type id the object gives of itself (_get_interface), for a reference
// that carries none; "" when it gives none.
std::string askedTypeId(CORBA::Object_ptr obj);

// Registers TessarinObject with its alias VavedObject, at module start-up.
void registerTessarinObjectClass();
