// Serving script objects: the dynamic skeleton servant and the TessarinObject
// side of each request.
#include "bridge/servant.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "bridge/object.h"
#include "convert/anyvalue.h"
#include "convert/fromcorba.h"
#include "convert/strict.h"
#include "convert/tocorba.h"
#include "framework/zppexception.h"
#include "framework/zval_array.h"
#include "host/script_failure.h"
#include "orb/contexts.h"
#include "orb/dii.h"
#include "orb/options.h"
#include "orb/servant.h"
#include "state/corba_guard.h"
#include "state/descriptions.h"
#include "state/failure_context.h"
#include "state/globals.h"

// Turns a refusal into the CORBA system exception the client receives, and leaves by a throw
// whatever `why` is. The completion status tells the client whether a retry could repeat effects:
// NO where the refusal is decided without the served method having done its work, MAYBE once
// script code may have changed something.
void raiseRefusal(Refusal why)
{
    const CORBA::ULong minor = refusalMinor(why);
    switch (why) {
    case Refusal::AttributeRead:
    case Refusal::AttributeWrite:
    case Refusal::NoMethod:
        throw CORBA::NO_IMPLEMENT(minor, CORBA::COMPLETED_NO);
    case Refusal::Withdrawn:
        throw CORBA::OBJECT_NOT_EXIST(minor, CORBA::COMPLETED_NO);
    case Refusal::ScriptFailed:
    case Refusal::ScriptEnded:
        // The method ran for a while: what it changed is unknown.
        throw CORBA::UNKNOWN(minor, CORBA::COMPLETED_MAYBE);
    case Refusal::NoOperation:
    case Refusal::NotRun:
    case Refusal::NoAttribute:
    case Refusal::NoProperty:
        throw CORBA::BAD_OPERATION(minor, CORBA::COMPLETED_NO);
    case Refusal::BadProperty:
        throw CORBA::BAD_PARAM(minor, CORBA::COMPLETED_NO);
    // Leaves the switch for the final throw, so a general failure reports MAYBE, unlike the other
    // BAD_OPERATION cases, which report NO.
    case Refusal::Failed:
        break;
    }
    // The script method may have run before the failure.
    throw CORBA::BAD_OPERATION(minor, CORBA::COMPLETED_MAYBE);
}

// `channel_` is opened through the member `queue_`, as the parameter has been moved from by then;
// this needs `queue_` declared before `channel_` in the class. A negative cache time is raised to
// 0, so -5 switches the keeping of type answers off just as 0 does.
TessarinImplementation::TessarinImplementation(const char *repositoryId, RequestHandler *handler,
                                               std::shared_ptr<tessarin::orb::HandOff> queue,
                                               CORBA::InterfaceDef_ptr interface)
    : repositoryId_(CORBA::string_dup(repositoryId)), handler_(handler), queue_(std::move(queue)),
      channel_(queue_->openChannel()), interface_(CORBA::InterfaceDef::_duplicate(interface)),
      typeAnswersKept_(std::max(0L, descriptionCacheTtl()))
{
}

TessarinImplementation::~TessarinImplementation()
{
    // After withdraw() this closes the same channel a second time, so closeChannel() has to accept
    // that. A servant destroyed without a withdraw() is covered here.
    queue_->closeChannel(channel_);
}

char *TessarinImplementation::_primary_interface(const PortableServer::ObjectId &,
                                                 PortableServer::POA_ptr)
{
    // The caller frees the returned string, so it gets a copy and the member stays intact.
    return CORBA::string_dup(repositoryId_.in());
}

// Runs on the ORB's worker thread: it asks the repository, never the script.
CORBA::Boolean TessarinImplementation::_is_a(const char *repositoryId)
{
    // These two ids need no repository call, so they are answered even when the repository is down
    // or `interface_` is nil.
    if (std::strcmp(repositoryId, repositoryId_.in()) == 0 ||
        std::strcmp(repositoryId, "IDL:omg.org/CORBA/Object:1.0") == 0)
        return true;
    if (CORBA::is_nil(interface_))
        return false;
    // With a keeping time of 0 the map and its lock stay unused, and each question goes to the
    // repository.
    if (typeAnswersKept_.count() == 0)
        return interface_->is_a(repositoryId);
    // Taken before the repository is asked, so the time spent asking counts against the answer's
    // life: kept for 60 units and fetched in 2, it serves for 58 more.
    const auto now = std::chrono::steady_clock::now();
    {
        // The lock ends with this block, before the remote call below, so a slow repository does
        // not hold up threads whose answer is kept. Two threads may ask the same question at once;
        // the later one simply overwrites the entry.
        std::lock_guard<std::mutex> lock(typeAnswersLock_);
        auto kept = typeAnswers_.find(repositoryId);
        // An expired entry counts as missing and stays in the map until the new answer replaces
        // it.
        if (kept != typeAnswers_.end() && now < kept->second.second)
            return kept->second.first;
    }
    // If the repository throws, the exception leaves here and nothing is stored, so the next
    // question asks again.
    const bool answer = interface_->is_a(repositoryId);
    std::lock_guard<std::mutex> lock(typeAnswersLock_);
    // A "no" is kept as long as a "yes": an interface that gains a base in the repository may be
    // denied until the entry expires.
    typeAnswers_[repositoryId] = {answer, now + typeAnswersKept_};
    return answer;
}

CORBA::InterfaceDef_ptr TessarinImplementation::_get_interface()
{
    // The caller releases what it gets, so it receives a reference of its own; a nil interface
    // stays nil.
    return CORBA::InterfaceDef::_duplicate(interface_.in());
}

CORBA::Object_ptr TessarinImplementation::activate(PortableServer::POA_ptr poa)
{
    // Activation comes before the members are set: if it throws, `poa_` stays nil and a later
    // withdraw() does not try to deactivate anything. The servant keeps one reference for that
    // withdraw(), and the caller owns the returned one.
    CORBA::Object_var ref = tessarin::orb::activateWithType(poa, repositoryId_.in(), this);
    poa_ = PortableServer::POA::_duplicate(poa);
    reference_ = CORBA::Object::_duplicate(ref.in());
    return ref._retn();
}

CORBA::Object_ptr TessarinImplementation::activate(PortableServer::POA_ptr poa,
                                                   const std::string &key)
{
    // An occupied key surfaces here as ObjectAlreadyActive, which serve() turns into a script
    // error. The members are still unset at that point.
    CORBA::Object_var ref = tessarin::orb::activateWithKey(poa, repositoryId_.in(), key, this);
    poa_ = PortableServer::POA::_duplicate(poa);
    reference_ = CORBA::Object::_duplicate(ref.in());
    return ref._retn();
}

// Ends serving in three steps: the channel is closed, the handler is cut off, then the object is
// deactivated. A second call finds `poa_` nil and stops before deactivating.
void TessarinImplementation::withdraw()
{
    queue_->closeChannel(channel_);
    // A request that still gets as far as answer() finds no handler and is refused as withdrawn,
    // instead of reaching a script object that may be going away.
    handler_ = nullptr;
    // Taken out first: once deactivated, the servant may be destroyed on the
    // POA's thread as its last call ends, so nothing here touches it after.
    PortableServer::POA_var poa = poa_._retn();
    CORBA::Object_var reference = reference_._retn();
    // Nil when the servant was not activated, or when an earlier withdraw() has taken the POA out.
    if (CORBA::is_nil(poa))
        return;
    try {
        tessarin::orb::deactivate(poa.in(), reference.in());
    } catch (const CORBA::Exception &) {
        // The ORB is shut down: its POA has already let the servant go.
    }
}

// Hands the request from the ORB's worker to the thread that runs the script. The job uses
// `request` and the local `contexts` by address, so post() must not return while the job can still
// run.
void TessarinImplementation::invoke(CORBA::ServerRequest_ptr request)
{
    // Taken on the worker that received the request, read on the thread
    // that answers it.
    tessarin::orb::ServiceContexts contexts = tessarin::orb::takeReceivedContexts();
    // What answer() throws reaches the ORB as the client's exception.
    auto outcome = queue_->post(channel_, [this, request, &contexts] {
        // Has to live across the whole answer() call, so that the received contexts are available
        // while the script method runs.
        tessarin::orb::ServedContexts served(contexts);
        answer(request);
    });
    // The job was dropped without running, so the client hears OBJECT_NOT_EXIST with completed NO.
    if (outcome == tessarin::orb::HandOff::Outcome::NotRun)
        raiseRefusal(Refusal::Withdrawn);
}

// The point where failures of serving become CORBA exceptions. A RequestRefused brings its own
// reason; anything else but MARSHAL, such as a ZppException from converting a result, becomes
// Refusal::Failed and so BAD_OPERATION with completed MAYBE. A declared user exception does not
// pass through here as a throw: Invoke() stores it in the request.
void TessarinImplementation::answer(CORBA::ServerRequest_ptr request)
{
    try {
        if (!handler_)
            throw RequestRefused{Refusal::Withdrawn};
        handler_->handleRequest(request);
    } catch (const RequestRefused &refused) {
        raiseRefusal(refused.why);
    } catch (const CORBA::MARSHAL &) {
        // Request data that cannot be converted: the client hears why.
        std::fputs("[TessarinImplementation::invoke] Exception\n", stderr);
        // Rethrown as it is, keeping its minor code and completion status, which raiseRefusal()
        // would replace.
        throw;
    } catch (...) {
        std::fputs("[TessarinImplementation::invoke] Exception\n", stderr);
        raiseRefusal(Refusal::Failed);
    }
}

void ServantRelease::operator()(TessarinImplementation *servant) const
{
    // Taken while the servant surely exists: after the release below, the pointer may dangle, and
    // the weak reference is the remaining way to see whether the servant is gone. The wait makes
    // up to 2000 checks 1 ms apart, so about two seconds or somewhat more.
    std::weak_ptr<void> alive = servant->lifetime();
    // Comes before this owner's reference is dropped, since that reference keeps the servant alive
    // while withdraw() works on its members.
    servant->withdraw();
    // The POA let go of its own reference on deactivation, or does so when
    // a call in progress ends.
    servant->_remove_ref();
    // A reply in progress goes out before the request ends: the script, and
    // with it the process, may be ending. Bounded: a call may be stuck.
    for (int i = 0; i < 2000 && !alive.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Binds a script object to an IDL interface and makes it reachable. The interface is resolved
// first, then the servant is made with this object as its handler, and activation comes last, so
// no request can arrive before the members it reads are set.
void TessarinObject::serve(ZppValue &object, const char *repositoryId, const std::string *key)
{
    served_ = object;
    if (served_.type() != IS_OBJECT)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    TESSARIN_CORBA_GUARD([&] {
        // A null `repositoryId` skips the lookup and gives nil, which ends in the same "Could not
        // find interface" as an unknown id.
        CORBA::Contained_var contained =
            repositoryId ? TessarinGlobals::current()->repository()->lookup_id(repositoryId)
                         : CORBA::Contained::_nil();
        // Also nil when the id names something other than an interface, such as a struct.
        interface_ = CORBA::InterfaceDef::_narrow(contained.in());
        if (CORBA::is_nil(interface_))
            throw ZppError("Could not find interface", __FILE__, __LINE__);
        CORBA::String_var id = interface_->id();
        // Must follow the nil check: a null `repositoryId` has left by then, and a std::string
        // cannot be assigned from null.
        interfaceId_ = repositoryId;
        servant_.reset(new TessarinImplementation(
            id.in(), this, TessarinGlobals::current()->handOff(), interface_.in()));
        // An object with a key goes to the keyed POA, where the key can be taken already; one
        // without goes to the root POA.
        if (key) {
            PortableServer::POA_var poa = tessarin::orb::keyedPoa(orb());
            try {
                reference_ = servant_->activate(poa.in(), *key);
            } catch (const PortableServer::POA::ObjectAlreadyActive &) {
                throw ZppError("Object key already in use: " + *key, __FILE__, __LINE__);
            }
        } else {
            PortableServer::POA_var poa = tessarin::orb::rootPoa(orb());
            reference_ = servant_->activate(poa.in());
        }
        // Remote clients reach it with no script value in between.
        keepUntilRequestEnd();
    });
}

namespace {

// A line of PHP's error log (error_log, or the web server's): under a web
// server nobody reads the serving process's standard error.
void logServed(const std::string &line)
{
    TSRMLS_FETCH();
    php_log_err(const_cast<char *>(line.c_str()) TSRMLS_CC);
}

bool servesAttributes()
{
    // Any value but 0 turns attributes on, a negative one included.
    return settingLong("tessarin.ServeAttributes") != 0;
}

// The log line is written before the throw because answer() turns a RequestRefused into the
// client's exception without logging its cause.
[[noreturn]] void refuse(Refusal why, const std::string &line)
{
    logServed(line);
    throw RequestRefused{why};
}

std::string repositoryUnreachable(const std::string &what)
{
    return "the Interface Repository at " + repositoryAddress() + " cannot be reached (" + what +
           ")";
}

// Runs what a request needs before the served method runs. Nothing has run
// when it fails: the client hears completed NO (`why`), and the line
// written names the cause. Only the repository is called meanwhile, so a
// system exception is its.
template <typename Step>
void beforeMethod(const TessarinObject &served, const char *operation, Refusal why, Step &&step)
{
    // Made only for a failure: requests that succeed build no text.
    auto prefix = [&] {
        return std::string("[TessarinImplementation::invoke] \"") + operation +
               "\" not served by " + served.servedBy() + ": ";
    };
    try {
        step();
    } catch (const RequestRefused &) {
        // Already logged by whoever refused, so it passes without a second line.
        throw;
    } catch (const CORBA::MARSHAL &) {
        // Request data that cannot be converted: the client hears why.
        logServed(prefix() + "the request's data does not convert");
        // MARSHAL is itself a SystemException, so its handler must stay above the general one, or
        // bad request data would be logged as an unreachable repository.
        throw;
    } catch (const UnknownInterface &e) {
        refuse(why, prefix() + (e.id().empty() ? std::string("a reference carries no type id")
                                               : "the type id \"" + e.id() +
                                                     "\" is no interface of the repository"));
    } catch (const CorbaSystemError &e) {
        // Cuts the leading label so both repository failures read alike: "CORBA::SystemException:
        // X" becomes "X", as the last handler gets by passing an empty label.
        std::string what = e.what();
        const std::string named = "CORBA::SystemException: ";
        if (what.compare(0, named.size(), named) == 0)
            what.erase(0, named.size());
        // Uses NotRun instead of the caller's `why`: with the repository unreachable, nothing is
        // known about whether the operation exists.
        refuse(Refusal::NotRun, prefix() + repositoryUnreachable(what));
    } catch (const ZppException &e) {
        refuse(why, prefix() + e.what());
    } catch (const CORBA::SystemException &e) {
        refuse(Refusal::NotRun, prefix() + repositoryUnreachable(describeCorbaException("", e)));
    }
}

} // namespace

std::string TessarinObject::servedClass() const
{
    HashTable *properties = served_.propertyTable();
    void *data = nullptr;
    // The key starts with a NUL byte, so its length is given explicitly: six characters plus the
    // terminator that PHP's hash keys count make 7. If the entry is absent or no string, the
    // engine's class name is used.
    if (properties && zend_hash_find(properties, "\0class", 7, &data) == SUCCESS && data) {
        ZppValue name(*static_cast<zval **>(data));
        if (name.type() == IS_STRING)
            return name.string();
    }
    return served_.className();
}

std::string TessarinObject::servedBy() const
{
    return servedClass() + " (" + interfaceId_ + ")";
}

std::string TessarinObject::servedCall(const char *operation, const char *method) const
{
    // Operation and method are separate because they differ for attributes: reading `size` arrives
    // as "_get_size" but runs __get.
    return "[TessarinObject::Invoke] " + servedClass() + "::" + method + "() for operation \"" +
           operation + "\" of " + interfaceId_ + ": ";
}

void TessarinObject::handleRequest(CORBA::ServerRequest_ptr request)
{
    const char *operation = request->operation();
    // CORBA sends attribute access as operations with these prefixes. Both are 5 characters long,
    // so `operation + 5` turns "_get_size" into "size".
    const bool read = std::strncmp(operation, "_get_", 5) == 0;
    const bool write = !read && std::strncmp(operation, "_set_", 5) == 0;
    if ((read || write) && servesAttributes()) {
        serveAttribute(request, operation + 5, write);
        return;
    }
    if (read || write) {
        std::fputs(read ? "Getting properties from PHP is not implemented yet.\n"
                        : "Setting properties in PHP is not implemented yet.\n",
                   stderr);
        logServed(servedCall(operation, read ? "__get" : "__set") +
                  "attributes are not served; set tessarin.ServeAttributes=1 to answer them "
                  "from the object's properties");
        // Thrown before any argument is read or script code runs, which is why the client can be
        // told completed NO.
        throw RequestRefused{read ? Refusal::AttributeRead : Refusal::AttributeWrite};
    }
    Invoke(request);
}

// Answers an attribute from the object's __get or __set, in the order the request needs: find the
// description, hand over the argument list, call the method, then set the result for a read.
void TessarinObject::serveAttribute(CORBA::ServerRequest_ptr request, const char *name, bool write)
{
    // A client of the served interface reads its bases' attributes too.
    const char *operation = request->operation();
    const char *method = write ? "__set" : "__get";
    std::shared_ptr<const CORBA::AttributeDescription> attribute;
    try {
        attribute = describeAttribute(name, write, InheritedAttributes::Searched);
    } catch (const ZppError &) {
        refuse(Refusal::NoAttribute,
               servedCall(operation, method) + "No attribute \"" + name + "\" to serve");
    }
    if (write && attribute->mode == CORBA::ATTR_READONLY)
        refuse(Refusal::NoAttribute,
               servedCall(operation, method) + "Attribute \"" + name + "\" is read-only");
    // This and `type` are borrowed from the description, which the shared pointer `attribute`
    // keeps alive to the end of the method.
    const char *declared = attribute->name.in();
    CORBA::TypeCode_ptr type = attribute->type.in();
    CORBA::NVList_ptr list = nullptr;
    // A read passes an empty list too, because a server request must have its arguments() called
    // before a result is set.
    orb()->create_list(0, list);
    if (write)
        list->add(CORBA::ARG_IN)->value()->replace(type, nullptr);
    // The request owns the list from here and fills in the new value.
    request->arguments(list);

    // __get takes the name alone, __set the name and the new value.
    ZvalArray args(write ? 2 : 1, true);
    ZppValue(args.at(0)).setString(declared);
    if (write) {
        ZppValue value(args.at(1));
        FromCorba(list->item(0), value);
    }
    ZppValue result = ZppValue::adopt(newValue());
    ZppValue methodName = ZppValue::adopt(newValue());
    methodName.setString(method);
    if (!callServed(operation, methodName, result, args))
        refuse(Refusal::NoProperty, servedCall(operation, method) +
                                        "The served object has no property \"" + declared + "\"");
    // A write has no result to send; what __set returned is ignored.
    if (write)
        return;
    CORBA::Any value;
    value.replace(type, nullptr);
    try {
        ToCorba(result, value, CORBA::TypeCode::_nil());
    } catch (const ZppException &e) {
        refuse(Refusal::BadProperty,
               servedCall(operation, method) + "The property \"" + declared +
                   "\" does not convert to the attribute's type: " + e.what());
    }
    // Reached only after the conversion succeeded, so a value that does not fit leaves the request
    // without a half-made result.
    request->set_result(value);
}

void TessarinObject::argumentsToScript(CORBA::NVList_ptr list, ZvalArray &args)
{
    const bool none = CORBA::is_nil(list);
    // A nil list is accepted for zero arguments only. Otherwise the counts must agree, since item
    // i is paired with argument i below and in argumentsFromScript().
    if ((none && args.count > 0) || (!none && list->count() != args.count))
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    if (none)
        return;
    for (CORBA::ULong i = 0; i < list->count(); ++i) {
        CORBA::NamedValue_ptr item = list->item(i);
        // A pure out parameter is skipped here, as the client sent no value for it, but it still
        // takes up its position in the call.
        if (tessarin::orb::isSent(item->flags())) {
            ZppValue argument(args.at(i));
            FromCorba(item, argument);
        }
        // The method assigns its out values through the argument.
        if (tessarin::orb::isReceived(item->flags()))
            args.at(i)->is_ref = 1;
    }
}

void TessarinObject::argumentsFromScript(ZvalArray &args, CORBA::NVList_ptr list)
{
    // Runs after the method, over the same pairs as argumentsToScript(), which has checked the
    // counts. In parameters are passed over, so what the method did to them stays local.
    for (CORBA::ULong i = 0; i < list->count(); ++i) {
        CORBA::NamedValue_ptr item = list->item(i);
        if (!tessarin::orb::isReceived(item->flags()))
            continue;
        ZppValue argument(args.at(i));
        // The item's Any already carries the parameter's declared type, and that is what the
        // script value is converted to.
        ToCorba(argument, *item->value(), CORBA::TypeCode::_nil());
    }
}

// Runs the script method with three outcomes: true when it ran, false when there is no such
// method, and a RequestRefused when it threw or ended the script. On false nothing is logged here,
// because the callers word it differently: NoMethod for an operation, NoProperty for an attribute.
bool TessarinObject::callServed(const char *operation, ZppValue &method, ZppValue &result,
                                ZvalArray &args)
{
    zval *object = served_.get();
    TSRMLS_FETCH();
    try {
        // The function table is null because the name is looked up among the methods of `object`.
        return call_user_function(nullptr, &object, method.get(), result.get(), args.count,
                                  args.items TSRMLS_CC) != FAILURE;
    } catch (const tessarin::host::ScriptFailure &failure) {
        const std::string line = servedCall(operation, method.string());
        switch (failure.kind) {
        case tessarin::host::ScriptFailure::Ended:
            logServed(line + "the script ended (exit or a fatal error) in the method; its "
                             "objects serve no more requests (the client gets UNKNOWN)");
            // tessarin_run returns and the script goes on ending; later
            // requests find the object withdrawn.
            TessarinGlobals::current()->handOff()->close();
            throw RequestRefused{Refusal::ScriptEnded};
        case tessarin::host::ScriptFailure::Missing:
            // Gives the same answer as FAILURE above, so callers have one case for a missing
            // method.
            return false;
        case tessarin::host::ScriptFailure::Threw:
            break;
        }
        logServed(line +
                  (failure.what.empty() ? std::string("the method failed")
                                        : "the method threw " + failure.what) +
                  "; catch it there, or throw a TessarinUserException of a declared exception "
                  "(the client gets UNKNOWN)");
        throw RequestRefused{Refusal::ScriptFailed};
    }
}

void TessarinObject::Invoke(CORBA::ServerRequest_ptr request)
{
    TessarinGlobals *globals = TessarinGlobals::current();
    // Cleared before anything else, so an exception left by an earlier request cannot be sent as
    // this one's reply.
    globals->setPendingException(nullptr);
    const char *operation = request->operation();
    std::shared_ptr<const CORBA::OperationDescription> op;
    beforeMethod(*this, operation, Refusal::NoOperation,
                 [&] { op = describeOperation(operation, false); });
    // Built from the same description as `args` below, so both have one entry per parameter in the
    // same order.
    CORBA::NVList_ptr list = tessarin::orb::createOperationList(orb(), op->parameters);
    // The request owns the list from here and fills in the in values.
    request->arguments(list);

    ZvalArray args(op->parameters.length(), true);
    // The operation exists by now, so a failure here means its arguments could not be prepared,
    // hence NotRun and not NoOperation.
    beforeMethod(*this, operation, Refusal::NotRun, [&] { argumentsToScript(list, args); });
    ZppValue result = ZppValue::adopt(newValue());
    ZppValue name = ZppValue::adopt(newValue());
    name.setString(op->name.in());

    if (!callServed(operation, name, result, args)) {
        std::fputs("[TessarinObject::Invoke] call_user_function failed\n", stderr);
        logServed(servedCall(operation, op->name.in()) + "the class has no such method; declare "
                                                         "it public (or give the class __call) "
                                                         "(the client gets NO_IMPLEMENT)");
        throw RequestRefused{Refusal::NoMethod};
    }
    // Checked before out values and result, because an exception reply carries neither; converting
    // them could replace the declared exception with a conversion error.
    if (globals->hasPendingException()) {
        request->set_exception(globals->pendingException());
        globals->setPendingException(nullptr);
        return;
    }
    try {
        argumentsFromScript(args, list);
    } catch (const ZppException &e) {
        logServed(servedCall(operation, op->name.in()) +
                  "an out value does not convert to its IDL type: " + e.what() +
                  " (the client gets BAD_OPERATION)");
        // Goes on to answer(), which reports completed MAYBE, as the method has already run.
        throw;
    }
    CORBA::TypeCode_ptr resultType = op->result.in();
    // A void operation is complete here, and whatever the method returned is dropped.
    if (CORBA::is_nil(resultType) || resultType->kind() == CORBA::tk_void)
        return;
    CORBA::Any value;
    // The declared type goes in first and steers ToCorba(), so the result is converted to what the
    // IDL promises and not to what the PHP type suggests.
    value.replace(resultType, nullptr);
    try {
        ToCorba(result, value, CORBA::TypeCode::_nil());
    } catch (const ZppException &e) {
        logServed(servedCall(operation, op->name.in()) + "the result (" +
                  phpTypeName(result.get()) + ") does not convert to " + typeName(resultType) +
                  ": " + e.what() + " (the client gets BAD_OPERATION)");
        throw;
    }
    request->set_result(value);
}
