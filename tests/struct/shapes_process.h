// The struct tests' peer process, shared by the GoogleTest fixture and the
// runner of the .phpt files.
#pragma once

#include <memory>
#include <string>

#include "process.h"

namespace structtest {

// A running struct_shapes_peer on a free loopback port.
class Peer {
public:
    Peer();
    const std::string &ior() const { return ior_; }

private:
    tessarin::test::TempDir dir_;
    std::unique_ptr<tessarin::test::ChildProcess> process_;
    std::string ior_;
};

} // namespace structtest
