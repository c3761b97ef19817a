// ORB start-up: the MICO-style option vector that the module builds is
// translated into omniORB's options before ORB_init.
#pragma once

#include "orb/corba.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tessarin::orb {

// An option value omniORB cannot be given; the message names option and value.
struct BadOption : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// args[0] is the program name and is kept. MICO options become their omniORB
// equivalents, options without one are dropped, anything else passes through;
// "-ORBdiiThrowsSysExceptions 1" is always appended. Throws BadOption for a
// malformed inet address, a missing or empty value, or a non-numeric level.
std::vector<std::string> translateOptions(const std::vector<std::string> &args);

// The repository address used when no setting names one, in MICO's form.
std::string defaultRepositoryAddress();

// translateOptions + CORBA::ORB_init under omniORB's ORB id. The caller owns
// the reference. omniORB hands every later ORB_init the first ORB, whatever
// its arguments. Throws BadOption or the CORBA exception of ORB_init.
CORBA::ORB_ptr initOrb(const std::vector<std::string> &micoArgs);

} // namespace tessarin::orb
