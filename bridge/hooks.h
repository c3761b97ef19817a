// Script hooks around the calls a script makes: one before each request is
// sent, which may add service contexts to it, and one after each call with
// what became of it (operation, target, duration, outcome), for logs and
// traces. Both belong to the request that registered them.
#pragma once

#include <functional>
#include <string>

#include "framework/zppvalue.h"
#include "orb/call.h"

// `hook` is null (unregisters) or an object that __invoke calls.
void setRequestHook(ZppValue &hook);
void setReplyHook(ZppValue &hook);

// Whether a hook would run for a call made now: calls made by a hook
// itself run none.
bool callHooked();

// Sends `call` with `send`: the request hook's contexts go with it and the
// reply hook hears how it ended. A hook that fails fails the call
// (ZppError); the call's own exceptions reach the caller unchanged.
// For a request sent now and answered later (tessarin_send): the request
// hook's contexts (none without a hook; ZppError when it fails), then, once
// the reply is there, what the reply hook hears of how it ended.
tessarin::orb::ServiceContexts deferredContexts(const char *operation, const std::string &target);
void reportDeferred(const char *operation, const std::string &target, double seconds,
                    CORBA::Request_ptr request, bool systemFailure);

void sendHooked(tessarin::orb::Call &call, const char *operation, const std::string &target,
                const std::function<void()> &send);
