// Service contexts a script adds to the requests it sends, and those that
// served requests arrived with, through omniORB's interceptors.
#pragma once

#include "orb/corba.h"

#include <string>
#include <utility>
#include <vector>

namespace tessarin::orb {

// Context id and its bytes, in the order they are sent or arrived.
using ServiceContexts = std::vector<std::pair<CORBA::ULong, std::string>>;

// Installs in the initialised ORB the interceptors behind the classes
// below. Installing them again changes nothing.
void carryServiceContexts();

// While one lives, the requests that the constructing thread sends carry
// `contexts` (borrowed) after the ORB's own. Collocated calls send no
// request and carry none.
class OutgoingContexts {
public:
    explicit OutgoingContexts(const ServiceContexts &contexts);
    ~OutgoingContexts();
    OutgoingContexts(const OutgoingContexts &) = delete;
    OutgoingContexts &operator=(const OutgoingContexts &) = delete;

private:
    const ServiceContexts *enclosing_;
};

// The contexts a deferred request carries: omniORB sends it from a thread of
// its own, which finds them by the request's argument list (borrowed, the
// key). Kept for resends until forgotten.
void carryDeferred(CORBA::NVList_ptr arguments, ServiceContexts contexts);
void forgetDeferred(CORBA::NVList_ptr arguments) noexcept;

// The contexts of the request that the calling ORB worker thread is
// dispatching, taken from it (a second take gives none).
ServiceContexts takeReceivedContexts();

// While one lives, servedContext() on the constructing thread answers from
// `contexts` (borrowed): the served request that thread runs.
class ServedContexts {
public:
    explicit ServedContexts(const ServiceContexts &contexts);
    ~ServedContexts();
    ServedContexts(const ServedContexts &) = delete;
    ServedContexts &operator=(const ServedContexts &) = delete;

private:
    const ServiceContexts *enclosing_;
};

// The bytes of context `id` of the served request in progress on this
// thread; null outside one, or when it did not arrive with that context.
const std::string *servedContext(CORBA::ULong id);

} // namespace tessarin::orb
