// Serving script objects: the dynamic skeleton servant and the TessarinObject
// side of each request.
#include "bridge/servant.h"

#include <cstdio>
#include <cstring>

#include "bridge/object.h"
#include "convert/fromcorba.h"
#include "convert/tocorba.h"
#include "framework/zppexception.h"
#include "framework/zval_array.h"
#include "module/corba_guard.h"
#include "module/tessarin.h"
#include "orb/dii.h"
#include "orb/servant.h"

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
    case Refusal::Failed:
        break;
    }
    // The script method may have run before the failure.
    throw CORBA::BAD_OPERATION(minor, CORBA::COMPLETED_MAYBE);
}

TessarinImplementation::TessarinImplementation(const char *repositoryId, RequestHandler *handler,
                                               std::shared_ptr<tessarin::orb::HandOff> queue,
                                               CORBA::InterfaceDef_ptr interface)
    : repositoryId_(CORBA::string_dup(repositoryId)), handler_(handler), queue_(std::move(queue)),
      channel_(queue_->openChannel()), interface_(CORBA::InterfaceDef::_duplicate(interface))
{
}

TessarinImplementation::~TessarinImplementation()
{
    queue_->closeChannel(channel_);
}

char *TessarinImplementation::_primary_interface(const PortableServer::ObjectId &,
                                                 PortableServer::POA_ptr)
{
    return CORBA::string_dup(repositoryId_.in());
}

// Runs on the ORB's worker thread: it asks the repository, never the script.
CORBA::Boolean TessarinImplementation::_is_a(const char *repositoryId)
{
    if (std::strcmp(repositoryId, repositoryId_.in()) == 0 ||
        std::strcmp(repositoryId, "IDL:omg.org/CORBA/Object:1.0") == 0)
        return true;
    return !CORBA::is_nil(interface_) && interface_->is_a(repositoryId);
}

CORBA::Object_ptr TessarinImplementation::activate(PortableServer::POA_ptr poa)
{
    CORBA::Object_var ref = tessarin::orb::activateWithType(poa, repositoryId_.in(), this);
    poa_ = PortableServer::POA::_duplicate(poa);
    reference_ = CORBA::Object::_duplicate(ref.in());
    return ref._retn();
}

void TessarinImplementation::withdraw()
{
    queue_->closeChannel(channel_);
    handler_ = nullptr;
    if (CORBA::is_nil(poa_))
        return;
    try {
        tessarin::orb::deactivate(poa_.in(), reference_.in());
    } catch (const CORBA::Exception &) {
        // The ORB is shut down: its POA has already let the servant go.
    }
    poa_ = PortableServer::POA::_nil();
    reference_ = CORBA::Object::_nil();
}

void TessarinImplementation::invoke(CORBA::ServerRequest_ptr request)
{
    // What answer() throws reaches the ORB as the client's exception.
    auto outcome = queue_->post(channel_, [this, request] { answer(request); });
    if (outcome == tessarin::orb::HandOff::Outcome::NotRun)
        raiseRefusal(Refusal::Withdrawn);
}

void TessarinImplementation::answer(CORBA::ServerRequest_ptr request)
{
    try {
        if (!handler_)
            throw RequestRefused{Refusal::Withdrawn};
        handler_->handleRequest(request);
    } catch (const RequestRefused &refused) {
        raiseRefusal(refused.why);
    } catch (...) {
        std::fputs("[TessarinImplementation::invoke] Exception\n", stderr);
        raiseRefusal(Refusal::Failed);
    }
}

void ServantRelease::operator()(TessarinImplementation *servant) const
{
    servant->withdraw();
    // The POA let go of its own reference on deactivation, or does so when
    // a call in progress ends.
    servant->_remove_ref();
}

void TessarinObject::serve(ZppValue &object, const char *repositoryId)
{
    served_ = object;
    if (served_.type() != IS_OBJECT)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    TESSARIN_CORBA_GUARD([&] {
        CORBA::Contained_var contained =
            repositoryId ? TessarinGlobals::current()->repository()->lookup_id(repositoryId)
                         : CORBA::Contained::_nil();
        interface_ = CORBA::InterfaceDef::_narrow(contained.in());
        if (CORBA::is_nil(interface_))
            throw ZppError("Could not find interface", __FILE__, __LINE__);
        CORBA::String_var id = interface_->id();
        servant_.reset(new TessarinImplementation(
            id.in(), this, TessarinGlobals::current()->handOff(), interface_.in()));
        PortableServer::POA_var poa = tessarin::orb::rootPoa(orb());
        reference_ = servant_->activate(poa.in());
        // Remote clients reach it with no script value in between.
        keepUntilRequestEnd();
    });
}

void TessarinObject::handleRequest(CORBA::ServerRequest_ptr request)
{
    const char *operation = request->operation();
    if (std::strncmp(operation, "_get_", 5) == 0) {
        std::fputs("Getting properties from PHP is not implemented yet.\n", stderr);
        throw RequestRefused{Refusal::AttributeRead};
    }
    if (std::strncmp(operation, "_set_", 5) == 0) {
        std::fputs("Setting properties in PHP is not implemented yet.\n", stderr);
        throw RequestRefused{Refusal::AttributeWrite};
    }
    Invoke(request);
}

void TessarinObject::argumentsToScript(CORBA::NVList_ptr list, ZvalArray &args)
{
    const bool none = CORBA::is_nil(list);
    if ((none && args.count > 0) || (!none && list->count() != args.count))
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    if (none)
        return;
    for (CORBA::ULong i = 0; i < list->count(); ++i) {
        CORBA::NamedValue_ptr item = list->item(i);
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
    for (CORBA::ULong i = 0; i < list->count(); ++i) {
        CORBA::NamedValue_ptr item = list->item(i);
        if (!tessarin::orb::isReceived(item->flags()))
            continue;
        ZppValue argument(args.at(i));
        ToCorba(argument, *item->value(), CORBA::TypeCode::_nil());
    }
}

void TessarinObject::Invoke(CORBA::ServerRequest_ptr request)
{
    TessarinGlobals *globals = TessarinGlobals::current();
    globals->setPendingException(nullptr);
    CORBA::OperationDef_var op = findOperation(request->operation());
    CORBA::ParDescriptionSeq_var params = op->params();
    CORBA::NVList_ptr list = tessarin::orb::createOperationList(orb(), op.in());
    // The request owns the list from here and fills in the in values.
    request->arguments(list);

    ZvalArray args(params->length(), true);
    argumentsToScript(list, args);
    ZppValue result = ZppValue::adopt(newValue());
    CORBA::String_var declared = op->name();
    ZppValue name = ZppValue::adopt(newValue());
    name.setString(declared.in());

    zval *object = served_.get();
    TSRMLS_FETCH();
    if (call_user_function(nullptr, &object, name.get(), result.get(), args.count,
                           args.items TSRMLS_CC) == FAILURE) {
        std::fputs("[TessarinObject::Invoke] call_user_function failed\n", stderr);
        throw RequestRefused{Refusal::NoMethod};
    }
    if (globals->hasPendingException()) {
        request->set_exception(globals->pendingException());
        globals->setPendingException(nullptr);
        return;
    }
    argumentsFromScript(args, list);
    CORBA::TypeCode_var resultType = op->result();
    if (CORBA::is_nil(resultType) || resultType->kind() == CORBA::tk_void)
        return;
    CORBA::Any value;
    value.replace(resultType.in(), nullptr);
    ToCorba(result, value, CORBA::TypeCode::_nil());
    request->set_result(value);
}
