// The IDL files that Debian's omniorb-idl ships: its folder and COS below it.
#pragma once

#include <string>
#include <vector>

namespace tessarin::test {

extern const char kOmniorbIdlDir[];

// Every shipped file, each folder's files in name order.
std::vector<std::string> omniorbIdlFiles();

// The "-I" options that the shipped files need.
std::vector<std::string> omniorbIdlIncludes();

// Whether omniidl's own front end accepts `file` (a few shipped ones it
// rejects).
bool omniidlAccepts(const std::string &file);

} // namespace tessarin::test
