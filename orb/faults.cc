/*
 * Turns a Fault into the system exception that stands for it and throws it. Each case picks an
 * exception class and a minor code, either one of omniORB's or one from ownMinor(). The caller's
 * `completed` is passed on unchanged.
 */
#include "orb/faults.h"

namespace tessarin::orb {

namespace {

// Sets `n` in a base whose low byte is zero, so 1 gives 0x54530101; `n` must stay within 0xff to
// leave the bits above alone.
constexpr CORBA::ULong ownMinor(CORBA::ULong n)
{
    return 0x54530100u | n;
}

} // namespace

void raise(Fault fault, CORBA::CompletionStatus completed)
{
    switch (fault) {
    case Fault::NilArgument:
        throw CORBA::BAD_PARAM(omni::BAD_PARAM_InvalidObjectRef, completed);
    case Fault::BadParameterMode:
    case Fault::WrongKind:
        throw CORBA::BAD_PARAM(omni::BAD_PARAM_InvalidTypeCode, completed);
    case Fault::NoRootPoa:
        throw CORBA::INITIALIZE(omni::INITIALIZE_FailedORBInit, completed);
    case Fault::OutOfOrder:
        throw CORBA::BAD_INV_ORDER(ownMinor(1), completed);
    // Both reasons give the same exception and minor code, so a catcher cannot tell them apart.
    case Fault::TooLarge:
    case Fault::SequenceTooLong:
        throw CORBA::BAD_PARAM(omni::BAD_PARAM_SequenceIsTooLong, completed);
    case Fault::NulInString:
        throw CORBA::BAD_PARAM(ownMinor(2), completed);
    case Fault::FixedOutOfRange:
        throw CORBA::DATA_CONVERSION(ownMinor(3), completed);
    case Fault::EnumOutOfRange:
        throw CORBA::MARSHAL(omni::MARSHAL_InvalidEnumValue, completed);
    case Fault::NestedTooDeep:
        throw CORBA::MARSHAL(ownMinor(4), completed);
    case Fault::OrbNotStarted:
        throw CORBA::BAD_INV_ORDER(omni::BAD_INV_ORDER_ORBNotInitialised, completed);
    case Fault::DataEnds:
        throw CORBA::MARSHAL(omni::MARSHAL_PassEndOfMessage, completed);
    case Fault::StringWithoutNul:
        throw CORBA::MARSHAL(omni::MARSHAL_StringNotEndWithNull, completed);
    case Fault::NullString:
        throw CORBA::BAD_PARAM(omni::BAD_PARAM_NullStringUnexpected, completed);
    case Fault::StringTooLong:
        throw CORBA::BAD_PARAM(omni::BAD_PARAM_StringIsTooLong, completed);
    case Fault::UndeclaredUserException:
        throw CORBA::UNKNOWN(omni::UNKNOWN_UserException, completed);
    case Fault::LocalTarget:
        throw CORBA::INV_OBJREF(omni::INV_OBJREF_InvokeOnNilObjRef, completed);
    case Fault::NoUsableProfile:
        throw CORBA::TRANSIENT(omni::TRANSIENT_NoUsableProfile, completed);
    case Fault::NoSuchObject:
        throw CORBA::OBJECT_NOT_EXIST(omni::OBJECT_NOT_EXIST_NoMatch, completed);
    // The same class as for NoUsableProfile; the minor code, 0x54530106, tells the two apart.
    case Fault::KindChanged:
        throw CORBA::TRANSIENT(ownMinor(6), completed);
    case Fault::NotImplemented:
        throw CORBA::NO_IMPLEMENT(omni::NO_IMPLEMENT_Unsupported, completed);
    // Leaves for the throw after the switch, MARSHAL with 0x54530105. A value without a case ends
    // there too, which keeps the promise never to return.
    case Fault::NotAValueBox:
        break;
    }
    throw CORBA::MARSHAL(ownMinor(5), completed);
}

} // namespace tessarin::orb
