// Method calls and property accesses on a proxy as dynamic requests.
#include <string>

#include "bridge/object.h"
#include "convert/fromcorba.h"
#include "convert/strict.h"
#include "convert/struct.h"
#include "convert/tocorba.h"
#include "framework/zppclass.h"
#include "framework/zppclassstatic.h"
#include "framework/zppexception.h"
#include "framework/zval_array.h"
#include "orb/dii.h"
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

// Sends `request` and waits for its reply. A thread that serves objects
// answers its hand-off queue meanwhile: the peer may call back into one of
// them before it replies, and an owner blocked in invoke() would never
// answer. Only invoke() leaves the thread; what it throws is rethrown here
// for the caller's call guard. Pure clients call invoke() in place.
void invokeServing(CORBA::Request_ptr request)
{
    TessarinGlobals *globals = TessarinGlobals::current();
    if (!globals->hasHandOff()) {
        request->invoke();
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
    queue->serveWhile([request] { request->invoke(); });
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
// it waits).
bool mayLend(const ZvalArray &args, CORBA::ULong i)
{
    if (TessarinGlobals::current()->hasHandOff())
        return false;
    zval *target = args.at(i);
    Reach reach(target);
    for (CORBA::ULong j = 0; j < args.count; ++j) {
        if (j != i && reach.from(args.at(j)))
            return false;
    }
    return true;
}

} // namespace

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
                                   CORBA::NVList_var &arguments)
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
            mayLend(args, i))
            LendOctetsToCorba(argument, *item->value());
        else
            ToCorba(argument, *item->value(), CORBA::TypeCode::_nil());
    }
}

void TessarinObject::copyOutArguments(CORBA::NVList_ptr arguments, ZvalArray &args)
{
    for (CORBA::ULong i = 0; i < arguments->count(); ++i) {
        CORBA::NamedValue_ptr item = arguments->item(i);
        if (!tessarin::orb::isReceived(item->flags()))
            continue;
        ZppValue argument(args.at(i));
        FromCorba(item, argument);
    }
}

void TessarinObject::call(const char *name, ZvalArray &args, ZppValue &result)
{
    TESSARIN_CORBA_GUARD([&] {
        std::shared_ptr<const CORBA::OperationDescription> op = describeOperation(name, true);
        CORBA::ExceptionList_var exceptions;
        makeExceptionList(*op, exceptions);
        CORBA::NamedValue_var resultValue;
        makeResult(*op, resultValue);
        CORBA::NVList_var arguments;
        makeArguments(*op, args, arguments);
        // The declared name, whatever letter case the script used.
        CORBA::Request_var request;
        reference_->_create_request(CORBA::Context::_nil(), op->name.in(), arguments.in(),
                                    resultValue.in(), exceptions.in(), CORBA::ContextList::_nil(),
                                    request.out(), 0);
        if (op->mode == CORBA::OP_ONEWAY) {
            // No reply comes: the script goes on at once, with null.
            request->send_oneway();
            result.setNull();
            return;
        }
        invokeServing(request.in());
        raiseStoredException(request.in());
        copyOutArguments(arguments.in(), args);
        if (CORBA::is_nil(resultValue))
            result.setNull();
        else
            FromCorba(resultValue.in(), result);
    });
}

void TessarinObject::getProperty(const char *name, ZppValue &value)
{
    // `value` holds a copy of this object: a read that fails reads null.
    value.setNull();
    TESSARIN_CORBA_GUARD([&] {
        std::shared_ptr<const CORBA::AttributeDescription> attribute =
            describeAttribute(name, false);
        std::string operation = std::string("_get_") + attribute->name.in();
        CORBA::NamedValue_var resultValue;
        orb()->create_named_value(resultValue.out());
        resultValue->value()->replace(attribute->type.in(), nullptr);
        CORBA::Request_var request;
        reference_->_create_request(CORBA::Context::_nil(), operation.c_str(),
                                    CORBA::NVList::_nil(), resultValue.in(), request.out(), 0);
        invokeServing(request.in());
        FromCorba(resultValue.in(), value);
    });
}

void TessarinObject::setProperty(const char *name, ZppValue &value)
{
    TESSARIN_CORBA_GUARD([&] {
        std::shared_ptr<const CORBA::AttributeDescription> attribute =
            describeAttribute(name, true);
        if (attribute->mode == CORBA::ATTR_READONLY)
            throw ZppError("Property is read-only", __FILE__, __LINE__);
        std::string operation = std::string("_set_") + attribute->name.in();
        CORBA::NVList_var arguments;
        orb()->create_list(0, arguments.out());
        CORBA::NamedValue_ptr item = arguments->add(CORBA::ARG_IN);
        item->value()->replace(attribute->type.in(), nullptr);
        ToCorba(value, *item->value(), CORBA::TypeCode::_nil());
        CORBA::Request_var request;
        reference_->_create_request(CORBA::Context::_nil(), operation.c_str(), arguments.in(),
                                    CORBA::NamedValue::_nil(), request.out(), 0);
        invokeServing(request.in());
    });
}
