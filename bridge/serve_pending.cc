// Stand-ins until serving script objects is built.
#include "bridge/object.h"
#include "framework/zppexception.h"

void TessarinObject::serve(ZppValue &, const char *)
{
    throw ZppError("Serving script objects is not available", __FILE__, __LINE__);
}

void TessarinObject::handleRequest(CORBA::ServerRequest_ptr) {}
