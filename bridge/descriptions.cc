// What a call on a proxy or a served object reads of its interface: from
// the repository at each call, or from the process's description cache
// when tessarin.InterfaceCacheTTL is positive.
#include <cstring>

#include "bridge/object.h"
#include "framework/zppexception.h"
#include "state/descriptions.h"

namespace {

bool isScoped(const char *name)
{
    return std::strstr(name, "::") != nullptr;
}

[[noreturn]] void noOperation(const char *name)
{
    throw ZppError(std::string("Could not find operation \"") + name + "\"", __FILE__, __LINE__);
}

[[noreturn]] void noAttribute(const char *name)
{
    throw ZppError(std::string("Could not find attribute \"") + name + "\"", __FILE__, __LINE__);
}

} // namespace

std::shared_ptr<const InterfaceDescription> TessarinObject::cachedDescription()
{
    if (interfaceId_.empty())
        throw ZppNullPointerException(__FILE__, __LINE__);
    return cachedInterface(interfaceId_, [this] {
        return std::make_shared<const InterfaceDescription>(interfaceId_,
                                                            interfaceDef()->describe_interface());
    });
}

std::shared_ptr<const CORBA::OperationDescription>
TessarinObject::describeOperation(const char *name, bool withExceptions)
{
    if (descriptionCacheTtl() > 0) {
        std::shared_ptr<const InterfaceDescription> described = cachedDescription();
        const CORBA::OperationDescription *op =
            isScoped(name) ? nullptr : described->operation(name);
        if (!op)
            noOperation(name);
        // shares the ownership of the interface's description
        return {described, op};
    }
    CORBA::OperationDef_var op = findOperation(name);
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
TessarinObject::describeAttribute(const char *name, bool withMode)
{
    if (!name)
        throw ZppNullPointerException(__FILE__, __LINE__);
    if (descriptionCacheTtl() > 0) {
        std::shared_ptr<const InterfaceDescription> described = cachedDescription();
        const CORBA::AttributeDescription *attr =
            isScoped(name) ? nullptr : described->attribute(name);
        if (!attr)
            noAttribute(name);
        return {described, attr};
    }
    CORBA::AttributeDef_var attr = findAttribute(name);
    auto out = std::make_shared<CORBA::AttributeDescription>();
    out->mode = withMode ? attr->mode() : CORBA::ATTR_NORMAL;
    if (out->mode == CORBA::ATTR_READONLY)
        return out; // a write is refused before anything else is read
    out->name = attr->name();
    out->type = attr->type();
    return out;
}
