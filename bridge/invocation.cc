// Method calls and property accesses on a proxy as dynamic requests.
#include <string>

#include "bridge/hooks.h"
#include "bridge/object.h"
#include "convert/fromcorba.h"
#include "convert/strict.h"
#include "convert/struct.h"
#include "convert/tocorba.h"
#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zval_array.h"
#include "orb/call.h"
#include "orb/deferred.h"
#include "orb/dii.h"
#include "orb/handoff.h"
#include "orb/retry.h"
#include "state/corba_guard.h"
#include "state/globals.h"

namespace {

// The members of a user exception, converted as a struct's are; null when
// they cannot be (the repository does not know the exception).
std::shared_ptr<ZppValue> userExceptionMembers(const CORBA::Any &exception)
{
    try {
        ZppValue value = ZppValue::adopt(newValue());
        FromCorba(exception, value, CORBA::TypeCode::_nil());
        if (value.type() != IS_OBJECT)
            return nullptr;
        ZppValue &members = ZppClassStatic<TessarinStruct>::get(value)->members();
        if (members.empty())
            return nullptr;
        return std::make_shared<ZppValue>(ZppValue::adopt(ZppValue::copyValue(members.get())));
    } catch (const ZppException &) {
        return nullptr;
    } catch (const CORBA::Exception &) {
        return nullptr;
    }
}

// A user exception in the reply: reported by its repository id, its
// members read only for scripts that catch it (tessarin.Exceptions).
void raiseUserException(const CORBA::Any &exception)
{
    CORBA::TypeCode_var type = exception.type();
    std::string message = std::string("User exception: ") + type->id();
    if (!tessarinOptions().exceptions)
        throw ZppError(message, __FILE__, __LINE__);
    throw CorbaUserError(message, type->id(), userExceptionMembers(exception), __FILE__, __LINE__);
}

// Converts what a reply brought: the operation has run, so a failure here
// is completed YES, and `clear` leaves the script no part of the reply.
template <class Convert, class Clear> void fromReply(Convert convert, Clear clear)
{
    try {
        try {
            convert();
        } catch (CORBA::SystemException &e) {
            e.completed(CORBA::COMPLETED_YES);
            throw;
        }
    } catch (...) {
        clear();
        throw;
    }
}

void raiseUserException(const tessarin::orb::Call &call)
{
    if (const CORBA::Any *exception = call.userException())
        raiseUserException(*exception);
}

// An exception that the request holds after invoke(): a user exception is
// reported by its repository id, its members read only for scripts that
// catch it (tessarin.Exceptions); anything else the ORB left there is
// raised for the caller's CORBA call guard to name.
void raiseStoredException(CORBA::Request_ptr request)
{
    CORBA::Exception *stored = request->env()->exception();
    if (!stored)
        return;
    if (auto *user = CORBA::UnknownUserException::_downcast(stored)) {
        CORBA::TypeCode_var type = user->exception().type();
        std::string message = std::string("User exception: ") + type->id();
        if (!tessarinOptions().exceptions)
            throw ZppError(message, __FILE__, __LINE__);
        throw CorbaUserError(message, type->id(), userExceptionMembers(user->exception()), __FILE__,
                             __LINE__);
    }
    stored->_raise();
}

// Sends the call and waits for its reply. A thread that serves objects
// answers its hand-off queue meanwhile: the peer may call back into one of
// them before it replies, and an owner blocked in invoke() would never
// answer. Only invoke() leaves the thread; what it throws is rethrown here
// for the caller's call guard. Pure clients call invoke() in place.
template <class Invoke> void invokeServing(Invoke invoke)
{
    auto retried = [&invoke] { tessarin::orb::invokeWithRetries(invoke); };
    waitServing([&retried](tessarin::orb::HandOff *queue) {
        if (queue)
            queue->serveWhile(retried);
        else
            retried();
    });
}

void invokeServing(tessarin::orb::Call &call, CORBA::Object_ptr target, const char *operation,
                   const std::string &typeId)
{
    if (!callHooked()) {
        invokeServing([&call, target] { call.invoke(target); });
        return;
    }
    sendHooked(call, operation, typeId,
               [&call, target] { invokeServing([&call, target] { call.invoke(target); }); });
}

// Whether `target` is `from` or an element or property within it. A walk
// that goes too deep or visits too many values answers yes, to be safe.
class Reach {
public:
    explicit Reach(const zval *target) : target_(target) {}

    bool from(zval *value, int depth = 0)
    {
        if (value == target_ || depth > kMaxDepth || ++visited_ > kMaxVisits)
            return true;
        HashTable *table = value->type == IS_ARRAY    ? value->value.ht
                           : value->type == IS_OBJECT ? value->value.obj.properties
                                                      : nullptr;
        if (!table)
            return false;
        HashPosition pos;
        zend_hash_internal_pointer_reset_ex(table, &pos);
        void *data = nullptr;
        for (; zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS;
             zend_hash_move_forward_ex(table, &pos)) {
            if (from(*static_cast<zval **>(data), depth + 1))
                return true;
        }
        return false;
    }

private:
    static constexpr int kMaxDepth = 32;
    static constexpr long kMaxVisits = 4096;
    const zval *target_;
    long visited_ = 0;
};

// A string argument's bytes may go into the request without a copy only if
// nothing can change them before it is sent: no other argument reaches the
// same script value (converting it may change that value in place), and no
// script code runs during the call (a serving thread answers requests while
// it waits; a deferred request lets the script go on).
bool mayLend(const ZvalArray &args, CORBA::ULong i, bool deferred)
{
    if (deferred || TessarinGlobals::current()->hasHandOff())
        return false;
    zval *target = args.at(i);
    Reach reach(target);
    for (CORBA::ULong j = 0; j < args.count; ++j) {
        if (j != i && reach.from(args.at(j)))
            return false;
    }
    return true;
}

void copyOutArguments(CORBA::NVList_ptr arguments, ZvalArray &args)
{
    for (CORBA::ULong i = 0; i < arguments->count(); ++i) {
        CORBA::NamedValue_ptr item = arguments->item(i);
        if (!tessarin::orb::isReceived(item->flags()))
            continue;
        ZppValue argument(args.at(i));
        FromCorba(item, argument);
    }
}

} // namespace

void waitServing(const std::function<void(tessarin::orb::HandOff *)> &wait)
{
    TessarinGlobals *globals = TessarinGlobals::current();
    if (!globals->hasHandOff()) {
        wait(nullptr);
        return;
    }
    std::shared_ptr<tessarin::orb::HandOff> queue = globals->handOff();
    // Each request answered meanwhile starts from no pending exception and
    // consumes its own; the one the script set before this call is kept.
    std::unique_ptr<CORBA::Any> pending = globals->releasePendingException();
    struct Restore {
        TessarinGlobals *globals;
        std::unique_ptr<CORBA::Any> &pending;
        ~Restore() { globals->setPendingException(std::move(pending)); }
    } restore{globals, pending};
    wait(queue.get());
}

void finishCall(PreparedCall &call, ZvalArray &args, ZppValue &result)
{
    raiseStoredException(call.request.in());
    CORBA::NVList_ptr arguments = call.arguments.in();
    fromReply(
        [&] {
            copyOutArguments(arguments, args);
            if (CORBA::is_nil(call.result))
                result.setNull();
            else
                FromCorba(call.result.in(), result);
        },
        [&] {
            for (CORBA::ULong i = 0; i < arguments->count(); ++i)
                if (tessarin::orb::isReceived(arguments->item(i)->flags()))
                    ZppValue(args.at(i)).setNull();
            result.setNull();
        });
}

void TessarinObject::makeExceptionList(const CORBA::OperationDescription &op,
                                       CORBA::ExceptionList_var &exceptions)
{
    orb()->create_exception_list(exceptions.out());
    for (CORBA::ULong i = 0; i < op.exceptions.length(); ++i)
        exceptions->add(op.exceptions[i].type.in());
}

void TessarinObject::makeResult(const CORBA::OperationDescription &op,
                                CORBA::NamedValue_var &resultValue)
{
    if (CORBA::is_nil(op.result))
        return;
    orb()->create_named_value(resultValue.out());
    // Typed even when void: omniORB misreads a reply into an untyped value.
    resultValue->value()->replace(op.result.in(), nullptr);
}

void TessarinObject::makeArguments(const CORBA::OperationDescription &op, ZvalArray &args,
                                   CORBA::NVList_var &arguments, bool deferred)
{
    if (args.count != op.parameters.length())
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    arguments = tessarin::orb::createOperationList(orb(), op.parameters);
    for (CORBA::ULong i = 0; i < arguments->count(); ++i) {
        CORBA::NamedValue_ptr item = arguments->item(i);
        if (!tessarin::orb::isSent(item->flags()))
            continue;
        ZppValue argument(args.at(i));
        ArgumentInConversion named(op.name.in(), i + 1, op.parameters[i].name.in());
        if (item->flags() == CORBA::ARG_IN && IsOctetsString(argument, *item->value()) &&
            mayLend(args, i, deferred))
            LendOctetsToCorba(argument, *item->value());
        else
            ToCorba(argument, *item->value(), CORBA::TypeCode::_nil());
    }
}

PreparedCall TessarinObject::prepareCall(const char *name, ZvalArray &args, bool deferred)
{
    PreparedCall call;
    call.op = describeOperation(name, true);
    makeExceptionList(*call.op, call.exceptions);
    makeResult(*call.op, call.result);
    makeArguments(*call.op, args, call.arguments, deferred);
    // The declared name, whatever letter case the script used.
    reference_->_create_request(CORBA::Context::_nil(), call.op->name.in(), call.arguments.in(),
                                call.result.in(), call.exceptions.in(), CORBA::ContextList::_nil(),
                                call.request.out(), 0);
    return call;
}

template <typename Attempt> void TessarinObject::againIfRenamed(Attempt &&attempt)
{
    if (name_.empty())
        return attempt();
    try {
        return attempt();
    } catch (const CORBA::OBJECT_NOT_EXIST &) {
    } catch (const CORBA::TRANSIENT &e) {
        if (e.completed() != CORBA::COMPLETED_NO)
            throw;
    }
    CORBA::Object_var resolved = orb()->string_to_object(name_.c_str());
    if (CORBA::is_nil(resolved))
        throw CORBA::OBJECT_NOT_EXIST(0, CORBA::COMPLETED_NO);
    reference_ = resolved._retn();
    attempt();
}

void TessarinObject::call(const char *name, ZvalArray &args, ZppValue &result)
{
    // No IDL operation's name begins with an underscore.
    if (name[0] == '_' && callOwnOperation(name, args, result))
        return;
    requestGuard("", name, [&] {
        tessarin::orb::ThreadDeadline deadline(timeout_);
        againIfRenamed([&] {
            std::shared_ptr<const CORBA::OperationDescription> op = describeOperation(name, true);
            const CORBA::ParDescriptionSeq &params = op->parameters;
            if (args.count != params.length())
                throw ZppWrongParameterCount(__FILE__, __LINE__);
            const bool oneway = op->mode == CORBA::OP_ONEWAY;
            // The declared name, whatever letter case the script used.
            tessarin::orb::Call call(op->name.in(), oneway, params, op->result.in(),
                                     op->exceptions);
            for (CORBA::ULong i = 0; i < params.length(); ++i) {
                if (params[i].mode == CORBA::PARAM_OUT)
                    continue;
                ZppValue argument(args.at(i));
                ArgumentInConversion named(op->name.in(), i + 1, params[i].name.in());
                CORBA::Any &value = call.argument(i);
                if (params[i].mode == CORBA::PARAM_IN && IsOctetsString(argument, value) &&
                    mayLend(args, i, false))
                    LendOctetsToCorba(argument, value);
                else
                    ToCorba(argument, value, CORBA::TypeCode::_nil());
            }
            invokeServing(call, reference_.in(), op->name.in(), interfaceId_);
            if (oneway) {
                // No reply comes: the script goes on at once, with null.
                result.setNull();
                return;
            }
            raiseUserException(call);
            fromReply(
                [&] {
                    for (CORBA::ULong i = 0; i < params.length(); ++i) {
                        if (params[i].mode == CORBA::PARAM_IN)
                            continue;
                        ZppValue argument(args.at(i));
                        FromCorba(call.argument(i), argument, CORBA::TypeCode::_nil());
                    }
                    if (CORBA::is_nil(op->result))
                        result.setNull();
                    else
                        FromCorba(call.result(), result, CORBA::TypeCode::_nil());
                },
                [&] {
                    for (CORBA::ULong i = 0; i < params.length(); ++i)
                        if (params[i].mode != CORBA::PARAM_IN)
                            ZppValue(args.at(i)).setNull();
                    result.setNull();
                });
        });
    });
}

void TessarinObject::getProperty(const char *name, ZppValue &value)
{
    // `value` holds a copy of this object: a read that fails reads null.
    value.setNull();
    requestGuard("_get_", name, [&] {
        tessarin::orb::ThreadDeadline deadline(timeout_);
        std::shared_ptr<const CORBA::AttributeDescription> attribute =
            describeAttribute(name, false, InheritedAttributes::NotSearched);
        std::string operation = std::string("_get_") + attribute->name.in();
        const CORBA::ParDescriptionSeq none;
        const CORBA::ExcDescriptionSeq undeclared;
        tessarin::orb::Call call(operation.c_str(), false, none, attribute->type.in(), undeclared);
        invokeServing(call, reference_.in(), operation.c_str(), interfaceId_);
        fromReply([&] { FromCorba(call.result(), value, CORBA::TypeCode::_nil()); },
                  [&] { value.setNull(); });
    });
}

void TessarinObject::setProperty(const char *name, ZppValue &value)
{
    requestGuard("_set_", name, [&] {
        tessarin::orb::ThreadDeadline deadline(timeout_);
        std::shared_ptr<const CORBA::AttributeDescription> attribute =
            describeAttribute(name, true, InheritedAttributes::NotSearched);
        if (attribute->mode == CORBA::ATTR_READONLY)
            throw ZppError("Property is read-only", __FILE__, __LINE__);
        std::string operation = std::string("_set_") + attribute->name.in();
        CORBA::ParDescriptionSeq params;
        params.length(1);
        params[0].type = CORBA::TypeCode::_duplicate(attribute->type.in());
        params[0].mode = CORBA::PARAM_IN;
        const CORBA::ExcDescriptionSeq undeclared;
        tessarin::orb::Call call(operation.c_str(), false, params, CORBA::TypeCode::_nil(),
                                 undeclared);
        ToCorba(value, call.argument(0), CORBA::TypeCode::_nil());
        invokeServing(call, reference_.in(), operation.c_str(), interfaceId_);
    });
}
