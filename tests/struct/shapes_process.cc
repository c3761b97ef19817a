#include "shapes_process.h"

#include <stdexcept>
#include <vector>

namespace structtest {

Peer::Peer()
{
    int port = tessarin::test::freePort();
    std::string iorFile = dir_.file("shapes.ior");
    process_ = std::make_unique<tessarin::test::ChildProcess>(
        std::vector<std::string>{TESSARIN_SHAPES_PEER, "--ior-file", iorFile, "-ORBendPoint",
                                 "giop:tcp:127.0.0.1:" + std::to_string(port)});
    if (!tessarin::test::waitForFile(iorFile))
        throw std::runtime_error("struct_shapes_peer did not start: " + process_->stderrText());
    ior_ = tessarin::test::readFile(iorFile);
    while (!ior_.empty() && (ior_.back() == '\n' || ior_.back() == '\r'))
        ior_.pop_back();
}

} // namespace structtest
