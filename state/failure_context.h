// What a failure concerned, beyond its message, for the scripts that catch
// it (tessarin.Exceptions): noted by the code the failure passes through on
// its way out, and so built only when there is a failure.
#pragma once

#include <omniORB4/CORBA.h>

#include <exception>
#include <string>

struct FailureContext {
    std::string operation;  // the IDL operation (_get_NAME, _set_NAME for attributes)
    std::string typeId;     // of the object the request was for
    std::string address;    // "host:port" of that object
    std::string repository; // where definitions were looked for
};

// Adds what `more` knows and the context of `failure` (the exception being
// handled, by its address) lacks. Call only from a catch handler that
// rethrows `failure`.
void noteFailureContext(const void *failure, const FailureContext &more) noexcept;

// The context of `from` becomes that of `to`, the failure thrown in its place.
void carryFailureContext(const void *from, const void *to) noexcept;

// Notes what `context()` gives; the failure goes on without it when that
// fails in turn.
template <typename Context>
void noteFailureContextOf(const void *failure, Context &context) noexcept
{
    try {
        noteFailureContext(failure, context());
    } catch (...) {
    }
}

// Runs `body`; a failure that leaves it notes what `context()` gives.
template <typename Context, typename Body>
decltype(auto) withFailureContext(Context &&context, Body &&body)
{
    try {
        return body();
    } catch (const CORBA::Exception &e) {
        noteFailureContextOf(&e, context);
        throw;
    } catch (const std::exception &e) {
        noteFailureContextOf(&e, context);
        throw;
    }
}

// The context noted for `failure`, then forgotten; empty when none was
// noted for it (a context noted for an exception never reported is dropped).
FailureContext takeFailureContext(const std::exception &failure) noexcept;

// Where the Interface Repository is looked for: "tessarin.EmbeddedRepository",
// the address or IOR setting, else omniORB's default address.
std::string repositoryAddress();

// The context of a failure met looking up definitions: the repository's address.
FailureContext repositoryContext();
