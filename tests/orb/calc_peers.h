// Real peers of the DII and DSI tests: tessarin-ird loaded with orbtest.idl,
// and the static-skeleton Calc server in a process of its own.
#pragma once

#include "orb/corba.h"
#include "process.h"

#include <memory>
#include <string>

namespace tessarin::test {

// One repository per test binary, started on first use.
IrdServer &orbTestRepository();
CORBA::Repository_ptr repositoryRef(); // borrowed, lives as long as the process

// The operation `name` of OrbTest::Calc as the repository describes it.
CORBA::OperationDef_ptr calcOperation(const char *name);

class CalcServer {
public:
    CalcServer();
    const std::string &ior() const { return ior_; }
    ChildProcess &process() { return *process_; }

private:
    TempDir dir_;
    std::string ior_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace tessarin::test
