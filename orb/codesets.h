// A check of stringified IORs before omniORB reads them: omniORB 4.2.5
// takes a code set component's count of conversion code sets as given and
// then visits every entry it claims, so a few hundred bytes claiming 2^31
// entries keep string_to_object busy for seconds (13 s measured).
#pragma once

namespace tessarin::orb {

// Whether the stringified IOR `text` holds a code set component that claims
// more conversion code sets than its bytes hold. Text that is no readable
// IOR gives false: omniORB refuses it on its own.
bool claimsMissingCodeSets(const char *text);

} // namespace tessarin::orb
