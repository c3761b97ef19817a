/*
 * Checks the process helpers against real programs, mostly small shell commands whose output, exit
 * code or files are known. Where timing matters, the tests wait for a file the child writes rather
 * than for a fixed time. Temporary directories hold those files and are removed when the test
 * ends.
 */
#include "process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace tessarin::test;

TEST(ChildProcess, CapturesOutputAndExitCode)
{
    RunResult r = runProgram({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(ChildProcess, PassesEnvironment)
{
    RunResult r = runProgram({"sh", "-c", "echo $TESSARIN_X"}, {"TESSARIN_X=set"});
    EXPECT_EQ(r.out, "set\n");
}

TEST(ChildProcess, StopKillsAProcessThatIgnoresSigterm)
{
    TempDir dir;
    std::string ready = dir.file("ready");
    ChildProcess child(
        {"sh", "-c", "trap '' TERM; echo x > " + ready + "; while :; do sleep 1; done"});
    // The file appears only after the trap is set. Without this wait, SIGTERM could arrive first
    // and end the shell with 143 instead of 137.
    ASSERT_TRUE(waitForFile(ready));
    EXPECT_EQ(child.stop(std::chrono::milliseconds(200)), 128 + SIGKILL);
    EXPECT_FALSE(child.running());
}

TEST(ChildProcess, MissingProgramExits127)
{
    // The fork succeeds and exec fails in the child, so the failure shows as an exit code and not
    // as an exception.
    EXPECT_EQ(runProgram({"/nonexistent/program"}).exitCode, 127);
}

TEST(WaitForFile, TimesOutOnAMissingFile)
{
    TempDir dir;
    EXPECT_FALSE(waitForFile(dir.file("never"), std::chrono::milliseconds(50)));
}

TEST(FreePort, CanBeBound)
{
    int port = freePort();
    EXPECT_GT(port, 0);
    EXPECT_LT(port, 65536);
}

TEST(ChildProcess, DiesWithTheProcessThatStartedIt)
{
    // An intermediate process starts a long-running child, reports its pid
    // and exits without stopping it.
    TempDir dir;
    std::string pidFile = dir.file("pid");
    pid_t middle = fork();
    if (middle == 0) {
        // Its log folder inside ours, which this test removes: the
        // intermediate process runs no destructor.
        setenv("TMPDIR", dir.path().c_str(), 1);
        ChildProcess leaked({"sleep", "60"});
        std::string text = std::to_string(leaked.pid());
        FILE *f = fopen(pidFile.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        _exit(0); // no destructors: the child is left behind
    }
    ASSERT_GT(middle, 0);
    waitpid(middle, nullptr, 0);
    ASSERT_TRUE(waitForFile(pidFile));
    pid_t orphan = std::stoi(readFile(pidFile));
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // Signal 0 sends nothing and only asks whether the pid exists. The loop allows about 5
        // seconds (500 times 10 ms) for the death signal to work and the new parent to reap the
        // process.
        gone = kill(orphan, 0) != 0;
        if (!gone)
            usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST(StartServer, ReturnsOnceTheIorFileIsThere)
{
    TempDir dir;
    std::string iorFile = dir.file("server.ior");
    // The exec makes sleep take over the shell's pid, so stopping the server reaches it directly.
    // The CRLF ending checks that readIor strips both characters.
    std::unique_ptr<ChildProcess> server = startServer(
        {"sh", "-c", "sleep 0.2; printf 'IOR:00\\r\\n' > " + iorFile + "; exec sleep 60"}, iorFile);
    EXPECT_TRUE(server->running());
    EXPECT_EQ(readIor(iorFile), "IOR:00");
}

TEST(StartServer, ServerThatEndsFirstFailsWithItsStderr)
{
    TempDir dir;
    try {
        startServer({"sh", "-c", "echo broken >&2; exit 1"}, dir.file("never.ior"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        // The message keeps the line end because stderr is passed on unchanged.
        EXPECT_EQ(std::string(e.what()), "sh did not start: broken\n");
    }
}
