// TessarinRequest: the native object behind a request that tessarin_send
// sent and whose reply the script collects later (deferred DII).
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bridge/object.h"
#include "framework/zppobject.h"
#include "framework/zppvalue.h"
#include "framework/zval_array.h"
#include "orb/deferred.h"
#include "state/failure_context.h"

class ZppClass;

// A deferred request whose end the reply hook hears of.
struct HookedRequest {
    bool on = false;
    std::string target; // the type id of the object it went to
    std::chrono::steady_clock::time_point sent;
};

class TessarinRequest : public ZppObject {
public:
    // `call` is sent (or, for a oneway operation, complete); the request
    // keeps a reference to each of `args`, where the reply's out and inout
    // values go.
    // `hooked`: the reply hook hears of it.
    TessarinRequest(PreparedCall call, ZvalArray &args, HookedRequest hooked = HookedRequest());
    ~TessarinRequest() override;

    static ZppClass *zppClass();
    // No alias: the class is new.
    static const char *zppAliasName() { return "TessarinRequest"; }
    ZppClass *getClass() override { return zppClass(); }

    // wait([milliseconds]) and isReady().
    void call(const char *name, ZvalArray &args, ZppValue &result) override;

    // Whether the reply is there; never blocks.
    bool ready();
    // Waits for the reply until `deadline`; the result (or the failure
    // rethrown), the same at every wait once the reply was there. Past the
    // deadline: TIMEOUT, and the request stays outstanding.
    void wait(const tessarin::orb::Deadline &deadline, ZppValue &result);

    // Waits until every request (all) or one of them (any) has its reply,
    // or the deadline passes, answering served requests meanwhile. Returns
    // the index of a request whose reply is there (any: the first in the
    // list; all: 0 once every one is there), -1 past the deadline.
    enum class Until { All, Any };
    static long waitFor(const std::vector<TessarinRequest *> &requests, Until until,
                        const tessarin::orb::Deadline &deadline);

private:
    void finish();
    // What a failure of this request concerned: its operation and object.
    FailureContext failureContext() const;

    PreparedCall call_;
    ZvalArray args_;
    std::unique_ptr<tessarin::orb::DeferredReply> reply_; // null: complete when made
    bool finished_ = false;
    ZppValue result_;
    std::exception_ptr failure_;
    HookedRequest hooked_;
};

// Registers TessarinRequest, at module start-up.
void registerTessarinRequestClass();
