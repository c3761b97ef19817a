// A process forked after its ORB started has no ORB it can use: omniORB's
// threads (connection readers, scavenger, server workers) are not there in
// the child, its locks may be held by one of them for good, and its
// connections are the parent's sockets, so a request from the child mixes
// with the parent's on the same stream and both wait for ever.
#pragma once

namespace tessarin::orb {

// Called once the process's ORB is up: from then on a fork marks the child.
void watchForks();

// Whether this process was forked from one whose ORB had started. Cheap:
// read on every CORBA call.
bool forkedAfterOrbStart();

} // namespace tessarin::orb
