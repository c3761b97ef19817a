// The CORBA call guard: CORBA work runs inside corbaGuard, which rethrows
// every CORBA exception as a ZppError. ZppException passes through unchanged.
//
//   TESSARIN_CORBA_GUARD([&] { orb->run(); });
//   CORBA::String_var s = TESSARIN_CORBA_GUARD([&] { return orb->object_to_string(o); });
#pragma once

#include <omniORB4/CORBA.h>

#include <memory>
#include <string>
#include <utility>

#include "framework/zppexception.h"
#include "framework/zppvalue.h"
#include "orb/fork.h"
#include "state/failure_context.h"

// A CORBA system exception as the module's error: the message of the
// warning, and the exception's name, minor code and completion status for
// the scripts that catch it (tessarin.Exceptions).
class CorbaSystemError : public ZppError {
public:
    CorbaSystemError(const std::string &message, const CORBA::SystemException &e, const char *file,
                     int line)
        : ZppError(message, file, line), name_(e._name()), minor_(e.minor()),
          completed_(static_cast<int>(e.completed()))
    {
    }
    const std::string &name() const { return name_; }
    CORBA::ULong minor() const { return minor_; }
    // CORBA's numbering: 0 yes, 1 no, 2 maybe.
    int completed() const { return completed_; }

private:
    std::string name_;
    CORBA::ULong minor_;
    int completed_;
};

// A user exception that a remote call raised: its repository id and, when
// they were converted, its members as an array by name.
class CorbaUserError : public ZppError {
public:
    CorbaUserError(const std::string &message, std::string id, std::shared_ptr<ZppValue> members,
                   const char *file, int line)
        : ZppError(message, file, line), id_(std::move(id)), members_(std::move(members))
    {
    }
    const std::string &id() const { return id_; }
    // Null when the members were not converted.
    const std::shared_ptr<ZppValue> &members() const { return members_; }

private:
    std::string id_;
    std::shared_ptr<ZppValue> members_;
};

// "CORBA::SystemException: " or another prefix followed by the exception as
// the ORB prints it.
std::string describeCorbaException(const char *prefix, const CORBA::Exception &e);

// Raised at once in a process forked after the ORB started (orb/fork.h).
[[noreturn]] void refuseForkedOrb(const char *file, int line);

// Throws `error` in place of `from`, with the context noted for `from`.
template <typename Error> [[noreturn]] void throwInstead(const void *from, Error &&error)
{
    try {
        throw std::forward<Error>(error);
    } catch (const std::exception &thrown) {
        carryFailureContext(from, &thrown);
        throw;
    }
}

template <typename Body> decltype(auto) corbaGuard(const char *file, int line, Body &&body)
{
    if (tessarin::orb::forkedAfterOrbStart())
        refuseForkedOrb(file, line);
    try {
        return body();
    } catch (const CORBA::COMM_FAILURE &e) {
        throwInstead(&e, CorbaSystemError("CORBA::COMM_FAILURE", e, file, line));
    } catch (const CORBA::SystemException &e) {
        throwInstead(&e, CorbaSystemError(describeCorbaException("CORBA::SystemException: ", e), e,
                                          file, line));
    } catch (const CORBA::Exception &e) {
        throwInstead(&e, ZppError(describeCorbaException("CORBA::Exception: ", e), file, line));
    }
}

#define TESSARIN_CORBA_GUARD(...) ::corbaGuard(__FILE__, __LINE__, __VA_ARGS__)
