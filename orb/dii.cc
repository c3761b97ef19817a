/*
 * Builds argument lists for dynamic calls and reads what a reference says about itself. modeFlag()
 * gives each list item its mode, in the flags that isSent() and isReceived() interpret. The
 * reference readers first turn away nil and local objects through isLocalObject(), because the
 * rest relies on a real omniObjRef behind the object.
 */
#include "orb/dii.h"
#include "orb/exceptions.h"
#include "orb/valuebox.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

#include <string>

namespace tessarin::orb {

CORBA::Flags modeFlag(CORBA::ParameterMode mode)
{
    switch (mode) {
    case CORBA::PARAM_IN:
        return CORBA::ARG_IN;
    case CORBA::PARAM_OUT:
        return CORBA::ARG_OUT;
    case CORBA::PARAM_INOUT:
        return CORBA::ARG_INOUT;
    }
    // Reached by a value outside the enumerators, such as one cast from a number; raise() does not
    // return, so no flag is made up for it.
    raise(Fault::BadParameterMode, CORBA::COMPLETED_NO);
}

CORBA::NVList_ptr createOperationList(CORBA::ORB_ptr orb, CORBA::OperationDef_ptr op)
{
    if (CORBA::is_nil(orb) || CORBA::is_nil(op))
        raise(Fault::NilArgument, CORBA::COMPLETED_NO);
    CORBA::ParDescriptionSeq_var params = op->params();
    return createOperationList(orb, params.in());
}

CORBA::NVList_ptr createOperationList(CORBA::ORB_ptr orb, const CORBA::ParDescriptionSeq &params)
{
    if (CORBA::is_nil(orb))
        raise(Fault::NilArgument, CORBA::COMPLETED_NO);
    // Owned here until _retn(), so a throw from modeFlag() halfway through frees the unfinished
    // list.
    CORBA::NVList_var list;
    orb->create_list(static_cast<CORBA::Long>(params.length()), list.out());
    for (CORBA::ULong i = 0; i < params.length(); ++i) {
        const CORBA::ParameterDescription &param = params[i];
        // The list keeps the item it returns.
        CORBA::NamedValue_ptr item = list->add_item(param.name.in(), modeFlag(param.mode));
        item->value()->replace(param.type.in(), nullptr);
        learnValueTypesIn(param.type.in());
    }
    return list._retn();
}

// The mode bits of a flag word; the other bits (IN_COPY_VALUE...) are not modes.
static CORBA::Flags modeOf(CORBA::Flags flags)
{
    // A word with no mode bits gives 0, for which both isSent() and isReceived() answer false.
    return flags & (CORBA::ARG_IN | CORBA::ARG_OUT | CORBA::ARG_INOUT);
}

bool isSent(CORBA::Flags flags)
{
    const CORBA::Flags mode = modeOf(flags);
    return mode == CORBA::ARG_IN || mode == CORBA::ARG_INOUT;
}

bool isReceived(CORBA::Flags flags)
{
    const CORBA::Flags mode = modeOf(flags);
    return mode == CORBA::ARG_OUT || mode == CORBA::ARG_INOUT;
}

bool isLocalObject(CORBA::Object_ptr obj)
{
    // A pseudo object's reference field holds omniORB's marker (the pointer
    // value 1), not an object reference.
    return CORBA::is_nil(obj) || obj->_NP_is_pseudo() || !obj->_PR_getobj();
}

std::string typeIdOf(CORBA::Object_ptr obj)
{
    if (isLocalObject(obj))
        return {};
    omniObjRef *ref = obj->_PR_getobj();
    // A std::string must not be built from a null pointer.
    if (!ref->_mostDerivedRepoId())
        return {};
    return ref->_mostDerivedRepoId();
}

bool firstIiopProfile(CORBA::Object_ptr obj, IIOP::ProfileBody &body)
{
    if (isLocalObject(obj))
        return false;
    // Holds the IOR while `profiles` refers into it.
    omniIOR_var ior = obj->_PR_getobj()->_getIOR();
    const IOP::TaggedProfileList &profiles = ior->iopProfiles();
    for (CORBA::ULong i = 0; i < profiles.length(); ++i) {
        if (profiles[i].tag != IOP::TAG_INTERNET_IOP)
            continue;
        // A profile that fails to decode is passed over, not reported: given one with another tag,
        // a broken IIOP one and a good one, the third fills `body`.
        try {
            IIOP::unmarshalProfile(profiles[i], body);
            return true;
        } catch (const CORBA::SystemException &) {
        }
    }
    return false;
}

std::string addressOf(CORBA::Object_ptr obj)
{
    IIOP::ProfileBody body;
    if (!firstIiopProfile(obj, body))
        return {};
    return std::string(body.address.host.in()) + ":" + std::to_string(body.address.port);
}

} // namespace tessarin::orb
