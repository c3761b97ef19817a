// The module with a repository of its own (tessarin.EmbeddedRepository, from
// IDL or from tessarin-ird --compile) and with the description cache
// (tessarin.InterfaceCacheTTL), as scripts see them through bin/tessarin-php.
#include "process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>

#include <string>
#include <thread>
#include <vector>

using namespace tessarin::test;

namespace {

// The two versions differ by one struct member, b, and one operation, g. These are the two things
// the probe script reports, so "a ... no" means the old definitions and "ab ... yes" the new ones.
const char kIdlBefore[] = "module T { struct S { long a; }; interface I { long f(); }; };\n";
const char kIdlAfter[] =
    "module T { struct S { long a; long b; }; interface I { long f(); long g(); }; };\n";

// What a script sees of T: the members of S and whether I has g, one line
// per probe. It serves an I itself and calls it through a proxy.
const char kProbe[] = R"(<?php
class Impl { function f() { return 1; } function g() { return 2; } }
$served = new TessarinObject(new Impl, "IDL:T/I:1.0");
$proxy = new TessarinObject(tessarin_object_to_string($served));
function probe($proxy) {
    $s = new TessarinStruct("IDL:T/S:1.0");
    $members = strpos(serialize($s), 's:1:"b"') !== false ? "ab" : "a";
    echo $members, " f=", $proxy->f(), " g=", @$proxy->g() === 2 ? "yes" : "no", "\n";
}
probe($proxy);
// the test changes the repository between these
if (isset($argv[1])) {
    file_put_contents("$argv[1]/ready", "1");
    while (!file_exists("$argv[1]/go")) usleep(10000);
    probe($proxy);
    usleep((int)($argv[2] * 1000000));
    probe($proxy);
}
)";

// Builds a command line for the wrapper: fixed settings, then the test's own, then the script and
// its arguments. Errors go to standard output as plain text, so warnings turn up in the output the
// tests compare. Port 0 lets the system choose a free one.
std::vector<std::string> php(std::vector<std::string> settings, std::vector<std::string> args)
{
    std::vector<std::string> argv{std::string(TESSARIN_SOURCE_DIR) + "/bin/tessarin-php",
                                  "-d",
                                  "display_errors=stdout",
                                  "-d",
                                  "html_errors=0",
                                  "-d",
                                  "tessarin.ORBIIOPAddr=inet:127.0.0.1:0"};
    // Settings have to come before the script, since what follows the script name is passed to it
    // as arguments.
    for (std::string &s : settings)
        argv.insert(argv.end(), {"-d", s});
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class EmbeddedTest : public ::testing::Test {
protected:
    // Must stay declared before script, whose initializer writes into this directory; members are
    // initialized in order of declaration.
    TempDir dir;
    std::string script = dir.write("probe.php", kProbe);
};

TEST_F(EmbeddedTest, ServesItsDefinitionsFromIdlAndFromACompiledDescription)
{
    std::string idl = dir.write("t.idl", kIdlBefore);
    std::string description = dir.file("t.description");
    RunResult compiled =
        runProgram({irdCommand(), "--compile", description, idl}, irdEnvironment());
    // Stops the test here, because the cases below need the compiled description.
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;

    // The setting takes either compiler options followed by an IDL file, or a single compiled
    // description. Both must give the same probe line.
    for (const std::string &setting : {"tessarin.EmbeddedRepository=-I " + dir.path() + " " + idl,
                                       "tessarin.EmbeddedRepository=" + description}) {
        SCOPED_TRACE(setting);
        RunResult run = runProgram(php({setting}, {script}), irdEnvironment());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "a f=1 g=no\n") << run.err;
    }
    // the server loads the same description
    IrdServer ird({description});
    // The same description, now reached over the network: this run names the server's address and
    // sets no embedded repository.
    RunResult remote = runProgram(
        php({"tessarin.ORBIfaceRepoAddr=inet:127.0.0.1:" + std::to_string(ird.port())}, {script}),
        irdEnvironment());
    EXPECT_EQ(remote.out, "a f=1 g=no\n") << remote.err;
    // --idl of the wrapper sets the same, a path with a blank included
    std::string spaced = dir.file("with blank.idl");
    // Moves the file, so the old path in idl no longer exists from here on.
    std::rename(idl.c_str(), spaced.c_str());
    // Written out instead of using php(), because --idl is an option of the wrapper and not a -d
    // setting.
    std::vector<std::string> argv{std::string(TESSARIN_SOURCE_DIR) + "/bin/tessarin-php",
                                  "--idl",
                                  spaced,
                                  "-d",
                                  "tessarin.ORBIIOPAddr=inet:127.0.0.1:0",
                                  script};
    RunResult run = runProgram(argv, irdEnvironment());
    EXPECT_EQ(run.out, "a f=1 g=no\n") << run.err;
}

TEST_F(EmbeddedTest, WhatCannotBeLoadedIsSaidOnceThenNoRepositoryIsAvailable)
{
    // setting is the value given to tessarin.EmbeddedRepository, said is text the first warning
    // must contain, and limits holds further settings for that run.
    struct Case {
        const char *what;
        std::string setting;
        std::string said;
        std::vector<std::string> limits = {};
    };
    // The unknown type stands on the second line, which is why the expected message contains
    // ":2:".
    std::string bad = dir.write("bad.idl", "module T {\n  struct S { nosuchtype a; };\n};\n");
    std::string broken = dir.write("broken.description", "tessarin-ird 1 3\n0\tnonsense\n");
    // Each macro doubles the one before: 2^40 tokens.
    std::string macros = "#define A0 long x;\n";
    for (int i = 1; i <= 40; ++i)
        macros += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
                  std::to_string(i - 1) + "\n";
    std::string bomb = dir.write("bomb.idl", macros + "struct S { A40 };\n");
    // struct P { struct N { sequence<P> outer; sequence<N> kids; } x; }
    std::string unresolvable = dir.write("outer-first.description",
                                         "tessarin-ird 1 4\n0\tstruct\t-1\tP\tIDL:P:1.0\t1.0\tx:1\n"
                                         "1\tstruct\t-1\tN\tIDL:N:1.0\t1.0\touter:2,kids:3\n"
                                         "2\tsequence\t-1\t\t\t\t0\t0\n"
                                         "3\tsequence\t-1\t\t\t\t0\t1\n");
    // The two macro cases load the same file and differ in which bound is reached. The memory case
    // raises the time limit to 60 s so that the 200 MB limit is the one reported.
    std::vector<Case> cases = {
        {"IDL with an error", bad, bad + ":2:"},
        {"a missing file", dir.file("missing.idl"), dir.file("missing.idl")},
        {"a broken description", broken, "description"},
        {"an unknown option", "-X " + bad, "unknown option -X"},
        {"a macro bomb past the time bound",
         bomb,
         "tessarin.EmbeddedRepositoryTimeLimit of 2 s",
         {"tessarin.EmbeddedRepositoryTimeLimit=2"}},
        {"a macro bomb past the memory bound",
         bomb,
         "tessarin.EmbeddedRepositoryMemoryLimit of 200 MB",
         {"tessarin.EmbeddedRepositoryMemoryLimit=200", "tessarin.EmbeddedRepositoryTimeLimit=60"}},
        {"a description whose recursion omniORB cannot resolve", unresolvable,
         "cannot build the TypeCode of IDL:N:1.0"},
    };
    // Two uses in one script: the first has to give the full reason, the second only a short
    // warning.
    const std::string twoStructs =
        "<?php new TessarinStruct('IDL:T/S:1.0'); new TessarinStruct('IDL:T/S:1.0');";
    std::string twice = dir.write("twice.php", twoStructs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> settings = c.limits;
        settings.push_back("tessarin.EmbeddedRepository=" + c.setting);
        const auto start = std::chrono::steady_clock::now();
        RunResult run = runProgram(php(settings, {twice}), irdEnvironment());
        // Bounds the whole run. It is below the 60 s time limit of the memory case, so that case
        // cannot pass by running out of time instead.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        // A repository that cannot be loaded causes warnings and does not end the script with an
        // error.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string first =
            "Warning: No interface repository available: tessarin.EmbeddedRepository: ";
        std::size_t at = run.out.find(first);
        // Without a match the substr below would start at npos and throw, so the test stops here.
        ASSERT_NE(at, std::string::npos) << run.out;
        // Cuts out the first warning alone, so the expected reason has to be in that line and not
        // somewhere later.
        std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
        // The first warning reads "available:" and this one "available in", so starting at the
        // first match cannot find the first again.
        std::size_t second = run.out.find("Warning: No interface repository available in", at);
        EXPECT_NE(second, std::string::npos) << run.out;
        // Nothing more may be said after the second warning.
        EXPECT_EQ(run.out.find("Warning", second + 1), std::string::npos) << run.out;
    }
}

TEST_F(EmbeddedTest, CompileRefusesBadIdlAndWritesNothing)
{
    std::string bad = dir.write("bad.idl", "module T { struct S { nosuchtype a; }; };\n");
    RunResult run = runProgram({irdCommand(), "--compile", dir.file("out"), bad}, irdEnvironment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(bad + ":1:"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.file("out")), "");
}

// A repository server reloaded with changed IDL between the first and the
// second probe; the third comes `wait` seconds after the second.
std::string probeAcrossReload(TempDir &dir, const std::string &script, long ttl, double wait)
{
    std::string idl = dir.write("t.idl", kIdlBefore);
    IrdServer ird({idl});
    ChildProcess client(
        php({"tessarin.ORBIfaceRepoAddr=inet:127.0.0.1:" + std::to_string(ird.port()),
             "tessarin.InterfaceCacheTTL=" + std::to_string(ttl)},
            {script, dir.path(), std::to_string(wait)}),
        irdEnvironment());
    // The script creates this file after its first probe. If it does not appear, the text returned
    // differs from the expected lines, and the caller's comparison fails showing the client's
    // output.
    if (!waitForFile(dir.file("ready")))
        return "no first probe: " + client.stdoutText() + client.stderrText();
    // Overwrites the file the server was started with; the signal then makes it load the new
    // definitions.
    dir.write("t.idl", kIdlAfter);
    ird.process().signal(SIGHUP);
    // Waits up to 2000 times 10 ms, about 20 seconds, for the server to report the reload. Letting
    // the script continue earlier could make its second probe see the old definitions.
    for (int i = 0; i < 2000 && ird.process().stderrText().find("reloaded") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    dir.write("go", "go");
    // A fatal assertion needs a function returning void, so this helper uses the non-fatal form.
    EXPECT_EQ(client.wait(std::chrono::seconds(30)), 0) << client.stderrText();
    return client.stdoutText();
}

TEST_F(EmbeddedTest, WithoutTheCacheAReloadIsSeenAtTheNextCall)
{
    // With a lifetime of 0 the second probe, the first after the reload, already shows b and g.
    EXPECT_EQ(probeAcrossReload(dir, script, 0, 0), "a f=1 g=no\n"
                                                    "ab f=1 g=yes\n"
                                                    "ab f=1 g=yes\n");
}

TEST_F(EmbeddedTest, WithTheCacheAReloadIsSeenOnceTheTtlHasPassed)
{
    // The second probe must come within 3 seconds of the descriptions being cached to show the old
    // line, so a slow reload can upset it. The third comes 3.5 seconds later, after the lifetime
    // has passed.
    EXPECT_EQ(probeAcrossReload(dir, script, 3, 3.5), "a f=1 g=no\n"
                                                      "a f=1 g=no\n"
                                                      "ab f=1 g=yes\n");
}

// A sequence of structs read from CORBA, by a served object's argument and
// by a reply, asks the repository for the members of their type once per
// conversion, not once per element. The repository traces its requests.
TEST_F(EmbeddedTest, ASequenceOfStructsReadsTheirDescriptionOncePerConversion)
{
    std::string idl =
        dir.write("t.idl", "module T { struct S { long a; }; typedef sequence<S> Ss;\n"
                           "  interface I { long take(in Ss s); Ss same(in Ss s); };\n"
                           "};\n");
    // Counts "_get_members" in the server's trace, whose path is the script's argument. The counts
    // taken before, between and after the two calls keep the requests made while building the list
    // out of the result. With 1000 elements, one request per element would be plain to see.
    std::string script = dir.write("structs.php", R"(<?php
class Impl {
    function take($s) { return count($s); }
    function same($s) { return $s; }
}
$served = new TessarinObject(new Impl, "IDL:T/I:1.0");
$proxy = new TessarinObject(tessarin_object_to_string($served));
$reads = fn() => substr_count(file_get_contents($argv[1]), "'_get_members'");
$list = [];
for ($i = 0; $i < 1000; $i++) {
    $s = new TessarinStruct("IDL:T/S:1.0");
    $s->a = $i;
    $list[] = $s;
}
$before = $reads();
$taken = $proxy->take($list);
$between = $reads();
$back = $proxy->same($list);
echo $taken, " ", count($back), " ", $back[999]->a, " ", $between - $before, " ",
    $reads() - $between, "\n";
)");
    // Chosen beforehand because both the server's command line and the client's setting need it.
    int port = freePort();
    std::string iorFile = dir.file("ird.ior");
    std::vector<std::string> env = irdEnvironment();
    // Set for the server only: its trace goes to standard error, the file handed to the script
    // below. The client runs with a fresh environment.
    env.push_back("ORBtraceInvocations=1");
    auto ird = startServer(
        {irdCommand(), "--listen", "127.0.0.1:" + std::to_string(port), "--ior-file", iorFile, idl},
        iorFile, env);
    RunResult run =
        runProgram(php({"tessarin.ORBIfaceRepoAddr=inet:127.0.0.1:" + std::to_string(port)},
                       {script, ird->stderrPath()}),
                   irdEnvironment());
    // take: the served side's argument; same: that and the caller's reply
    EXPECT_EQ(run.out, "1000 1000 999 1 2\n") << run.err;
}

} // namespace
