// A request sent with a call descriptor of the module's own, as omniORB's
// static stubs send theirs (omniORBpy does the same): no Request, NVList,
// NamedValue or ExceptionList objects are made and released per call. The
// caller converts the arguments into Anys before anything is sent, and
// reads the results from Anys after the reply: no script code runs while
// omniORB marshals.
#pragma once

#include "orb/contexts.h"
#include "orb/corba.h"

#include <memory>
#include <vector>

namespace tessarin::orb {

class Call {
public:
    // `operation`, `parameters` and `exceptions` (the declared ones, by
    // TypeCode) must outlive the call. Each parameter gets an Any of its
    // type; the result one of `result` (nil: void).
    Call(const char *operation, bool oneway, const CORBA::ParDescriptionSeq &parameters,
         CORBA::TypeCode_ptr result, const CORBA::ExcDescriptionSeq &exceptions);
    ~Call();
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    // The value of parameter i: written before invoke() for in and inout
    // parameters, read after it for out and inout ones.
    CORBA::Any &argument(CORBA::ULong i) { return arguments_[i]; }
    CORBA::Any &result() { return result_; }

    // Sends the request to `target` and, unless oneway, waits for the
    // reply. System exceptions are thrown; a declared user exception is
    // kept for userException(), an undeclared one is UNKNOWN.
    void invoke(CORBA::Object_ptr target);

    // The request carries `contexts` (borrowed until invoke() returns);
    // null: none of the script's.
    void carry(const ServiceContexts *contexts) { contexts_ = contexts; }

    // The declared user exception the reply carried, or null.
    const CORBA::Any *userException() const { return userException_.get(); }

private:
    class Descriptor;

    const CORBA::ParDescriptionSeq &parameters_;
    const CORBA::ExcDescriptionSeq &exceptions_;
    std::vector<CORBA::Any> arguments_;
    CORBA::Any result_;
    std::unique_ptr<CORBA::Any> userException_;
    std::unique_ptr<Descriptor> descriptor_;
    const ServiceContexts *contexts_ = nullptr;
};

} // namespace tessarin::orb
