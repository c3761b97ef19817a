// What a call on a proxy or a served object reads of its interface, from
// whichever source: the repository at each call, or the description kept
// for the process (the embedded repository) or for the TTL of the cache.
// The one place where names written by a script or a client meet the
// declared ones.
#include <string>

#include "bridge/object.h"
#include "framework/zppexception.h"
#include "ird/identifiers.h"
#include "state/descriptions.h"
#include "state/failure_context.h"
#include "state/repository_read.h"

namespace {

[[noreturn]] void notFound(const char *what, const char *name)
{
    throw ZppError(std::string("Could not find ") + what + " \"" + name + "\"", __FILE__, __LINE__);
}

// The definition of kind Def named `name` in `interface` itself or, when
// `bases` says so, depth first in the order of the base lists, in one of its
// bases. The repository's lookup matches the name; a scoped name is never
// passed in, since it would reach definitions of other interfaces. Nil
// when none; the caller owns the result.
template <class Def>
typename Def::_ptr_type findDeclaredIn(CORBA::InterfaceDef_ptr interface, const char *name,
                                       bool bases)
{
    CORBA::Contained_var contained = interface->lookup(name);
    typename Def::_var_type found = Def::_narrow(contained.in());
    if (!CORBA::is_nil(found) || !bases)
        return found._retn();
    CORBA::InterfaceDefSeq_var all = interface->base_interfaces();
    for (CORBA::ULong i = 0; i < all->length(); ++i) {
        typename Def::_var_type inherited = findDeclaredIn<Def>(all[i].in(), name, true);
        if (!CORBA::is_nil(inherited))
            return inherited._retn();
    }
    return Def::_nil();
}

bool isIdentifier(const char *name)
{
    return *name && !tessarin::ird::isScopedName(name);
}

} // namespace

std::shared_ptr<const InterfaceDescription> TessarinObject::keptDescription()
{
    CORBA::InterfaceDef_ptr interface = definition();
    if (described_ && (describedUntil_ == DescriptionClock::time_point::max() ||
                       DescriptionClock::now() < describedUntil_))
        return described_;
    described_ = cachedInterface(
        interfaceId_,
        [this, interface] {
            return std::make_shared<const InterfaceDescription>(interfaceId_,
                                                                interface->describe_interface());
        },
        &describedUntil_);
    if (describedUntil_ == DescriptionClock::time_point::min())
        described_ = nullptr;
    return described_;
}

bool TessarinObject::keepsDescriptions()
{
    // The settings that decide it are the system's: fixed while the process runs.
    if (keeping_ == Keeping::Unknown)
        keeping_ = descriptionsKeptUntil() == DescriptionClock::time_point::min() ? Keeping::No
                                                                                  : Keeping::Yes;
    return keeping_ == Keeping::Yes;
}

std::shared_ptr<const CORBA::OperationDescription>
TessarinObject::describeOperation(const char *name, bool withExceptions)
{
    return withFailureContext(repositoryContext, [&] {
        return readingAgainOnce([&] { return readOperation(name, withExceptions); });
    });
}

std::shared_ptr<const CORBA::AttributeDescription>
TessarinObject::describeAttribute(const char *name, bool withMode, InheritedAttributes inherited)
{
    return withFailureContext(repositoryContext, [&] {
        return readingAgainOnce([&] { return readAttribute(name, withMode, inherited); });
    });
}

std::shared_ptr<const CORBA::OperationDescription>
TessarinObject::readOperation(const char *name, bool withExceptions)
{
    if (!name)
        throw ZppNullPointerException(__FILE__, __LINE__);
    if (keepsDescriptions()) {
        std::shared_ptr<const InterfaceDescription> described = keptDescription();
        const CORBA::OperationDescription *op = described->operation(name);
        if (!op)
            notFound("operation", name);
        // shares the ownership of the interface's description
        return {described, op};
    }
    CORBA::InterfaceDef_ptr interface = definition();
    CORBA::OperationDef_var op = isIdentifier(name)
                                     ? findDeclaredIn<CORBA::OperationDef>(interface, name, true)
                                     : CORBA::OperationDef::_nil();
    if (CORBA::is_nil(op))
        notFound("operation", name);
    auto out = std::make_shared<CORBA::OperationDescription>();
    if (withExceptions) {
        // A call needs its mode too: a oneway request waits for no reply.
        out->mode = op->mode();
        CORBA::ExceptionDefSeq_var declared = op->exceptions();
        out->exceptions.length(declared->length());
        for (CORBA::ULong i = 0; i < declared->length(); ++i)
            out->exceptions[i].type = declared[i]->type();
    }
    out->result = op->result();
    CORBA::ParDescriptionSeq_var params = op->params();
    out->parameters = params.in();
    out->name = op->name();
    return out;
}

std::shared_ptr<const CORBA::AttributeDescription>
TessarinObject::readAttribute(const char *name, bool withMode, InheritedAttributes inherited)
{
    if (!name)
        throw ZppNullPointerException(__FILE__, __LINE__);
    if (keepsDescriptions()) {
        std::shared_ptr<const InterfaceDescription> described = keptDescription();
        const CORBA::AttributeDescription *attr = described->attribute(name, inherited);
        if (!attr)
            notFound("attribute", name);
        return {described, attr};
    }
    CORBA::InterfaceDef_ptr interface = definition();
    CORBA::AttributeDef_var attr =
        isIdentifier(name) ? findDeclaredIn<CORBA::AttributeDef>(
                                 interface, name, inherited == InheritedAttributes::Searched)
                           : CORBA::AttributeDef::_nil();
    if (CORBA::is_nil(attr))
        notFound("attribute", name);
    auto out = std::make_shared<CORBA::AttributeDescription>();
    out->mode = withMode ? attr->mode() : CORBA::ATTR_NORMAL;
    if (out->mode == CORBA::ATTR_READONLY)
        return out; // a write is refused before anything else is read
    out->name = attr->name();
    out->type = attr->type();
    return out;
}
