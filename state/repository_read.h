// Reads of the repository and of its definitions change nothing, so a read
// that met a connection the repository had closed (it restarted, or its
// idle scan ran: COMM_FAILURE, completed MAYBE) goes again once, on the new
// connection omniORB opens for it. Requests to other objects are never
// repeated this way: they may have run.
#pragma once

#include <omniORB4/CORBA.h>

template <typename Read> decltype(auto) readingAgainOnce(Read &&read)
{
    try {
        return read();
    } catch (const CORBA::COMM_FAILURE &) {
        return read();
    }
}
