// Combat's idl2tcl reads the whole repository attribute by attribute; the
// type file it writes lets a Tcl client call a static-skeleton server.
#include "ird_client.h"

#include <gtest/gtest.h>

using namespace tessarin::test;

namespace {

// Takes the repository's content through idl2tcl into calc.tcl, then has a Tcl script call a
// separate calculator process using only that file and the server's reference.
TEST(Combat, Idl2tclTypeFileDrivesATclClient)
{
    IrdClient &ir = IrdClient::instance();
    TempDir dir;
    RunResult gen = runProgram(
        {"sh", "-c",
         "cd '" + dir.path() + "' && idl2tcl --name calc --ir " + ir.server().corbaloc()});
    ASSERT_EQ(gen.exitCode, 0) << gen.err;
    std::string types = readFile(dir.file("calc.tcl"));
    EXPECT_NE(types.find("IDL:Demo/Calculator/add:1.0"), std::string::npos);
    EXPECT_NE(types.find("IDL:tessarin.test/Outer/Diamond:1.0"), std::string::npos);

    // Port 0 lets the system choose a free port. The client learns it from the reference in
    // calc.ior, so the test waits for that file before going on.
    ChildProcess calculator(
        {TESSARIN_CALCULATOR_SERVER, dir.file("calc.ior"), "-ORBendPoint", "giop:tcp:127.0.0.1:0"});
    ASSERT_TRUE(waitForFile(dir.file("calc.ior"))) << calculator.stderrText();
    std::string client =
        dir.write("client.tcl", "package require combat\n"
                                "source calc.tcl\n"
                                "set obj [corba::string_to_object file://" +
                                    dir.file("calc.ior") +
                                    "]\n"
                                    "puts \"add [$obj add 2 3]\"\n"
                                    "puts \"sum [$obj sum {a 4 b 5}]\"\n"
                                    "if {[catch {$obj divide 1 0} e]} { puts \"raised $e\" }\n"
                                    "puts \"calls [$obj calls]\"\n");
    // The script sources calc.tcl by its bare name, so tclsh has to start in the temporary
    // directory.
    RunResult run = runProgram({"sh", "-c", "cd '" + dir.path() + "' && tclsh client.tcl"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("add 5\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sum 9\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("raised IDL:Demo/DivisionByZero:1.0"), std::string::npos) << run.out;
    // add, sum and divide count one call each, divide doing so before it throws, and reading calls
    // adds none. So the total is 3 even though the division failed.
    EXPECT_NE(run.out.find("calls 3\n"), std::string::npos) << run.out;
}

} // namespace
