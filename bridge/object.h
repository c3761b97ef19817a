// TessarinObject: the native object behind a script object that stands for a
// CORBA object. As a proxy it holds the reference and the Interface
// Repository's description of its interface, and turns method calls and
// property accesses into dynamic requests.
#pragma once

#include <memory>
#include <string>

#include "convert/references.h"
#include "framework/zppexception.h"
#include "framework/zppobject.h"
#include "framework/zppvalue.h"
#include "orb/corba.h"

class InterfaceDescription;
class TessarinImplementation;
class ZppClass;
class ZvalArray;

namespace tessarin::orb {
class AnyReader;
class AnyWriter;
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
    // A null `repositoryId` names no interface.
    void serve(ZppValue &object, const char *repositoryId);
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
    bool callServed(ZppValue &method, ZppValue &result, ZvalArray &args);

    // Borrowed; taken from the thread's state on first use and kept.
    CORBA::ORB_ptr orb();
    // The caller owns the results.
    CORBA::OperationDef_ptr findOperation(const char *name);
    CORBA::AttributeDef_ptr findAttribute(const char *name);
    // What a call reads of an operation or attribute (bridge/descriptions.cc):
    // from the repository, or kept while the description cache is on.
    // Without `withExceptions` an operation's exceptions may be left out;
    // `withMode` reads the attribute's mode as well, and a read-only
    // attribute's description then holds nothing more.
    std::shared_ptr<const CORBA::OperationDescription> describeOperation(const char *name,
                                                                         bool withExceptions);
    std::shared_ptr<const CORBA::AttributeDescription> describeAttribute(const char *name,
                                                                         bool withMode);
    CORBA::String_var toString();

    // Borrowed.
    CORBA::Object_ptr reference() const { return reference_.in(); }

    // A new proxy for the reference in `ior` (a string), made the script
    // object in `target`.
    static void newFromIOR(ZppValue &ior, ZppValue &target);

private:
    // Whether the repository knows `typeId` as an interface; sets interface_
    // when it reads the definition (with the description cache on, a kept
    // description answers and interface_ stays nil until needed).
    bool knownInterface(const std::string &typeId);
    // interface_, read again when the description cache answered for it.
    // Borrowed.
    CORBA::InterfaceDef_ptr interfaceDef();
    std::shared_ptr<const InterfaceDescription> cachedDescription();
    void makeExceptionList(const CORBA::OperationDescription &op,
                           CORBA::ExceptionList_var &exceptions);
    void makeResult(const CORBA::OperationDescription &op, CORBA::NamedValue_var &resultValue);
    void makeArguments(const CORBA::OperationDescription &op, ZvalArray &args,
                       CORBA::NVList_var &arguments);
    void copyOutArguments(CORBA::NVList_ptr arguments, ZvalArray &args);

    // Members go in the reverse of this order: the servant first, withdrawn
    // before what it serves.
    ZppValue served_;
    CORBA::ORB_var orb_;
    CORBA::Object_var reference_;
    CORBA::InterfaceDef_var interface_;
    // The repository id interface_ was found by: the description cache's key.
    std::string interfaceId_;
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

// The operation `name` declared in `interface` or, depth first in the order
// of the base lists, in one of its bases. Nil when none declares it; the
// caller owns the result.
CORBA::OperationDef_ptr findOperationIn(CORBA::InterfaceDef_ptr interface, const char *name);

// Registers TessarinObject with its alias VavedObject, at module start-up.
void registerTessarinObjectClass();
