/*
 * Constructing a Peer starts the server process and keeps the IOR read from its file for ior() to
 * hand out.
 */
#include "shapes_process.h"

namespace structtest {

Peer::Peer()
{
    const std::string iorFile = dir_.file("shapes.ior");
    process_ = tessarin::test::startServer(
        {TESSARIN_SHAPES_PEER, "--ior-file", iorFile, "-ORBendPoint",
         "giop:tcp:127.0.0.1:" + std::to_string(tessarin::test::freePort())},
        iorFile);
    ior_ = tessarin::test::readIor(iorFile);
}

} // namespace structtest
