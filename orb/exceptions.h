// Text of a CORBA exception as the module reports it, and the one way the
// module raises a system exception of its own.
#pragma once

#include "orb/corba.h"

#include <iosfwd>
#include <string>

namespace tessarin::orb {

// System exception: "TRANSIENT (minor TRANSIENT_ConnectFailed, completed NO)"
// (a minor code omniORB has no name for is written in hex). User exception:
// its repository id; for CORBA::UnknownUserException, the id of the exception
// it carries.
std::string describe(const CORBA::Exception &e);

// Writes describe(e) to out.
void print(std::ostream &out, const CORBA::Exception &e);

// Why the module raises a system exception. Each reason has one exception
// kind and one minor code: omniORB's own where one names the reason, else
// the module's ("TS" in the vendor bits, 0x545301xx; served requests'
// refusals are 0x545300xx).
enum class Fault {
    NilArgument,             // BAD_PARAM_InvalidObjectRef: a nil ORB, POA or definition passed in
    BadParameterMode,        // BAD_PARAM_InvalidTypeCode: no such parameter mode
    NoRootPoa,               // INITIALIZE_FailedORBInit: the ORB gives no root POA
    OutOfOrder,              // BAD_INV_ORDER, TS 0x101: a value written out of its type's order
    WrongKind,               // BAD_PARAM_InvalidTypeCode: a value of another kind than the Any's
    TooLarge,                // BAD_PARAM_SequenceIsTooLong: more bytes than one CDR block holds
    SequenceTooLong,         // BAD_PARAM_SequenceIsTooLong: more elements than the bound
    NulInString,             // BAD_PARAM, TS 0x102: a NUL inside a string for a CORBA string
    FixedOutOfRange,         // DATA_CONVERSION, TS 0x103: a number the fixed type cannot hold
    EnumOutOfRange,          // MARSHAL_InvalidEnumValue: an ordinal beyond the enumerators
    NestedTooDeep,           // MARSHAL, TS 0x104: values nested deeper than conversions follow
    NotAValueBox,            // MARSHAL, TS 0x105: a value type's data where a box was declared
    OrbNotStarted,           // BAD_INV_ORDER_ORBNotInitialised: no ORB for the code sets yet
    DataEnds,                // MARSHAL_PassEndOfMessage: data shorter than it claims
    StringWithoutNul,        // MARSHAL_StringNotEndWithNull: a CDR (w)string whose text ends early
    NullString,              // BAD_PARAM_NullStringUnexpected
    StringTooLong,           // BAD_PARAM_StringIsTooLong: longer than its bound
    UndeclaredUserException, // UNKNOWN_UserException: an exception the operation does not raise
    LocalTarget,             // INV_OBJREF_InvokeOnNilObjRef: nil or this process's pseudo object
    NoUsableProfile,         // TRANSIENT_NoUsableProfile: no transport the settings allow
};

// Throws the system exception of `fault`, completed as `completed` says.
[[noreturn]] void raise(Fault fault, CORBA::CompletionStatus completed);

} // namespace tessarin::orb
