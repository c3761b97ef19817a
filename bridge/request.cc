// Deferred requests: sent by tessarin_send, collected by wait(),
// tessarin_wait_all and tessarin_wait_any.
#include "bridge/request.h"

#include <strings.h>

#include "bridge/hooks.h"
#include "framework/zppclass.h"
#include "framework/zppexception.h"
#include "orb/contexts.h"
#include "orb/dii.h"
#include "orb/handoff.h"
#include "state/corba_guard.h"
#include "state/failure_context.h"
#include "state/globals.h"

namespace {

ZppClass *requestClass = nullptr;

// `new TessarinRequest` makes nothing: requests come from tessarin_send.
ZppObject *refuseScriptConstruction()
{
    return nullptr;
}

zend_function_entry requestMethods[] = {{nullptr, nullptr, nullptr}};

// The milliseconds argument of a wait: none (or null) waits for ever.
std::optional<long> waitArgument(ZvalArray &args)
{
    if (args.count > 1)
        throw ZppWrongParameterCount(__FILE__, __LINE__);
    if (args.count == 0 || args.at(0)->type == IS_NULL)
        return std::nullopt;
    if (args.at(0)->type != IS_LONG)
        throw ZppTypeMismatchException(__FILE__, __LINE__);
    return args.at(0)->value.lval;
}

// Writes a copy of `source` into `target` in place.
void copyInto(ZppValue &target, const ZppValue &source)
{
    zval *copy = ZppValue::copyValue(source.get());
    zval *dst = target.get();
    zval_dtor(dst);
    dst->value = copy->value;
    dst->type = copy->type;
    _efree(copy);
}

// The reply did not come within the wait: the request goes on.
[[noreturn]] void waitTimedOut()
{
    const CORBA::TIMEOUT late(omni::TIMEOUT_NoPollerResponseInTime, CORBA::COMPLETED_MAYBE);
    throw CorbaSystemError(describeCorbaException("CORBA::SystemException: ", late), late, __FILE__,
                           __LINE__);
}

} // namespace

void registerTessarinRequestClass()
{
    requestClass = &ZppClass::make("TessarinRequest", refuseScriptConstruction, 0, requestMethods);
}

ZppClass *TessarinRequest::zppClass()
{
    if (!requestClass)
        throw ZppNullPointerException(__FILE__, __LINE__);
    return requestClass;
}

TessarinRequest::TessarinRequest(PreparedCall call, ZvalArray &args, HookedRequest hooked)
    : call_(std::move(call)), args_(args.count), hooked_(std::move(hooked))
{
    for (uint32_t i = 0; i < args.count; ++i)
        args_.items[i] = addRef(args.at(i));
    if (call_.oneway())
        finished_ = true; // no reply comes: null
    else
        reply_ = std::make_unique<tessarin::orb::DeferredReply>(call_.request.in());
    result_ = ZppValue::adopt(newValue());
}

// An outstanding request is left to the ORB, which keeps it until its reply
// or its timeout and then frees it; nothing of the script's remains in it.
TessarinRequest::~TessarinRequest()
{
    tessarin::orb::forgetDeferred(call_.arguments.in());
}

void TessarinRequest::call(const char *name, ZvalArray &args, ZppValue &result)
{
    if (strcasecmp(name, "wait") == 0) {
        wait(tessarin::orb::deadlineAfter(waitArgument(args)), result);
        return;
    }
    if (strcasecmp(name, "isReady") == 0) {
        if (args.count != 0)
            throw ZppWrongParameterCount(__FILE__, __LINE__);
        result.setBool(ready() ? 1 : 0);
        return;
    }
    throw ZppError(std::string("Could not find operation \"") + name + "\"", __FILE__, __LINE__);
}

bool TessarinRequest::ready()
{
    return finished_ || TESSARIN_CORBA_GUARD([&] { return reply_->ready(); });
}

void TessarinRequest::wait(const tessarin::orb::Deadline &deadline, ZppValue &result)
{
    // Without a bound or served objects, the ORB's own blocking wait.
    const bool blocking = !deadline && !TessarinGlobals::current()->hasHandOff();
    if (!finished_ && !blocking && waitFor({this}, Until::All, deadline) < 0)
        waitTimedOut();
    if (!finished_)
        finish();
    if (failure_)
        // Noted at every wait: each reports the failure again.
        withFailureContext([&] { return failureContext(); },
                           [&] { std::rethrow_exception(failure_); });
    copyInto(result, result_);
}

FailureContext TessarinRequest::failureContext() const
{
    FailureContext context;
    context.operation = call_.op->name.in();
    CORBA::Object_ptr target = call_.request->target(); // the request's own
    context.typeId = tessarin::orb::typeIdOf(target);
    context.address = tessarin::orb::addressOf(target);
    return context;
}

void TessarinRequest::finish()
{
    finished_ = true;
    bool systemFailure = false;
    try {
        TESSARIN_CORBA_GUARD([&] {
            try {
                reply_->collect();
            } catch (const CORBA::SystemException &) {
                systemFailure = true;
                throw;
            }
            finishCall(call_, args_, result_);
        });
    } catch (...) {
        failure_ = std::current_exception();
    }
    tessarin::orb::forgetDeferred(call_.arguments.in());
    if (!hooked_.on)
        return;
    try {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - hooked_.sent;
        reportDeferred(call_.op->name.in(), hooked_.target, took.count(), call_.request.in(),
                       systemFailure);
    } catch (...) {
        // A reply hook that fails fails the request, unless it failed already.
        if (!failure_)
            failure_ = std::current_exception();
    }
}

TessarinRequest *TessarinObject::send(const char *name, ZvalArray &args)
{
    return requestGuard("", name, [&] {
        tessarin::orb::ThreadDeadline deadline(timeout_);
        PreparedCall call = prepareCall(name, args, true);
        HookedRequest hooked;
        if (callHooked()) {
            tessarin::orb::ServiceContexts contexts =
                deferredContexts(call.op->name.in(), interfaceId_);
            if (!contexts.empty())
                tessarin::orb::carryDeferred(call.arguments.in(), std::move(contexts));
            hooked = {true, interfaceId_, std::chrono::steady_clock::now()};
        }
        try {
            if (call.oneway())
                call.request->send_oneway();
            else
                call.request->send_deferred();
        } catch (...) {
            tessarin::orb::forgetDeferred(call.arguments.in());
            throw;
        }
        return new TessarinRequest(std::move(call), args, std::move(hooked));
    });
}

void TessarinObject::setTimeout(unsigned long milliseconds)
{
    TESSARIN_CORBA_GUARD([&] {
        if (CORBA::is_nil(reference_))
            throw ZppNullPointerException(__FILE__, __LINE__);
        // omniORB keeps the timeout with the reference, which other proxies
        // of the object may share.
        reference_ = tessarin::orb::unsharedReference(orb(), reference_.in());
        tessarin::orb::setCallTimeout(reference_.in(), milliseconds);
        timeout_ = milliseconds;
    });
}

long TessarinRequest::waitFor(const std::vector<TessarinRequest *> &requests, Until until,
                              const tessarin::orb::Deadline &deadline)
{
    long found = -1;
    auto done = [&] {
        bool all = true;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i]->ready()) {
                if (until == Until::Any) {
                    found = static_cast<long>(i);
                    return true;
                }
            } else {
                all = false;
                if (until == Until::All)
                    return false;
            }
        }
        if (all)
            found = 0;
        return all;
    };
    waitServing([&](tessarin::orb::HandOff *queue) {
        if (!queue) {
            tessarin::orb::pollUntil(done, deadline);
            return;
        }
        // The queue's poll is the longest a reply waits to be noticed.
        queue->serve([&] { return done() || tessarin::orb::passed(deadline); },
                     std::chrono::milliseconds(1));
        // A closed queue serves no more: the rest of the wait only polls.
        if (found < 0 && !tessarin::orb::passed(deadline))
            tessarin::orb::pollUntil(done, deadline);
    });
    return found;
}
