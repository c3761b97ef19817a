// Runs the .phpt files of the struct tests with PHP's run-tests.php, against
// a tessarin-ird loaded with shapes.idl and the shapes peer, both on free
// loopback ports. The scripts find the peer's IOR in $TESSARIN_SHAPES_IOR.
// usage: struct_phpt_runner PHP RUN_TESTS EXTENSION MODULE [run-tests option or PATH]...
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "process.h"
#include "shapes_process.h"

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: struct_phpt_runner PHP RUN_TESTS EXTENSION MODULE PATH...\n");
        return 2;
    }
    try {
        tessarin::test::IrdServer ird({std::string(TESSARIN_STRUCT_IDL_DIR) + "/shapes.idl"});
        structtest::Peer peer;
        std::string php = argv[1];
        std::vector<std::string> command{php,
                                         argv[2],
                                         "-n",
                                         "-q",
                                         "--show-diff",
                                         "-d",
                                         std::string("extension=") + argv[3],
                                         "-d",
                                         std::string("tessarin_php.module=") + argv[4],
                                         "-d",
                                         "tessarin.ORBIfaceRepoAddr=inet:127.0.0.1:" +
                                             std::to_string(ird.port())};
        for (int i = 5; i < argc; ++i)
            command.emplace_back(argv[i]);
        tessarin::test::RunResult run = tessarin::test::runProgram(
            command, {"NO_INTERACTION=1", "REPORT_EXIT_STATUS=1", "TEST_PHP_EXECUTABLE=" + php,
                      "TESSARIN_SHAPES_IOR=" + peer.ior()});
        std::fputs(run.out.c_str(), stdout);
        std::fputs(run.err.c_str(), stderr);
        return run.exitCode;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "struct_phpt_runner: %s\n", e.what());
        return 1;
    }
}
