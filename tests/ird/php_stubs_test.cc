// tessarin-ird --php-stubs: the declarations it writes load in PHP, carry
// the IDL's types, and a class implementing one is served and called.
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tessarin::test;

namespace {

// The interface the stubs are made from, picked to touch each mapping the probe prints: in, out
// and inout parameters, a oneway call, an enum (string in PHP), an octet sequence (string), a
// sequence of structs (array), an object reference (nullable TessarinObject) and inherited
// attributes. The struct is called list because that word is reserved in PHP: its class becomes
// list_, while the repository id keeps the IDL name.
const char kIdl[] = R"(module S {
    struct list { long a; };
    enum Color { red, green };
    typedef sequence<octet> Octets;
    typedef sequence<list> ListSeq;
    exception Oops { string why; };
    interface Base { readonly attribute long id; attribute string name; };
    interface I : Base {
        void modes(in long a, out string b, inout double c);
        oneway void paint(in Color k);
        Octets bytes();
        ListSeq lists();
        I next() raises (Oops);
    };
};
)";

// Loads every stub of `$argv[1]`, serves a class implementing S\I and calls
// it, then prints what reflection says of the declarations.
const char kProbe[] = R"(<?php
spl_autoload_register(function ($class) use ($argv) {
    $file = $argv[1] . '/' . str_replace('\\', '/', $class) . '.php';
    if (is_file($file)) require $file;
});
class Impl implements S\I {
    public function modes(int $a, mixed &$b, float &$c): void { $b = "b$a"; $c *= 2; }
    public function paint(string $k): void {}
    public function bytes(): string { return "\x00\x01"; }
    public function lists(): array { return []; }
    public function next(): ?TessarinObject { return null; }
}
$served = new TessarinObject(new Impl, "IDL:S/I:1.0");
$proxy = new TessarinObject(tessarin_object_to_string($served));
$b = null;
$c = 1.5;
$proxy->modes(7, $b, $c);
echo "call: $b $c ", bin2hex($proxy->bytes()), "\n";
function signature(ReflectionMethod $m) {
    $params = [];
    foreach ($m->getParameters() as $p)
        $params[] = $p->getType() . ($p->isPassedByReference() ? ' &$' : ' $') . $p->getName();
    return $m->getName() . '(' . implode(', ', $params) . '): ' . $m->getReturnType();
}
foreach ((new ReflectionClass('S\I'))->getMethods() as $m)
    echo signature($m), "\n";
echo implode(',', class_implements('Impl')), "\n";
$list = new ReflectionClass('S\list_');
echo $list->getParentClass()->getName(), ' ', $list->getConstant('REPOSITORY_ID'), "\n";
echo preg_match_all('/@property(-read)? \S+ \$\w+/', (new ReflectionClass('S\Base'))->getDocComment(), $m), "\n";
echo implode(' ', $m[0]), "\n";
)";

// Googletest builds a new fixture for each test, so every test writes into its own TempDir. The
// two helpers run the stub generator and PHP with the same environment.
class PhpStubsTest : public ::testing::Test {
protected:
    TempDir dir;

    RunResult stubs(const std::string &folder, const std::vector<std::string> &idl)
    {
        // The folder has to follow --php-stubs directly, and everything after it goes to the IDL
        // side. That lets a caller pass options such as -I in the same list as the IDL files.
        std::vector<std::string> argv{irdCommand(), "--php-stubs", folder};
        argv.insert(argv.end(), idl.begin(), idl.end());
        return runProgram(argv, irdEnvironment());
    }

    // `args` may begin with the wrapper's own --idl FILE.
    RunResult php(std::vector<std::string> args)
    {
        std::vector<std::string> argv{std::string(TESSARIN_SOURCE_DIR) + "/bin/tessarin-php"};
        // The wrapper's own option has to come before the PHP options added below. The arguments
        // --idl s.idl probe.php stubs therefore become --idl s.idl, the two -d settings, then
        // probe.php stubs. The size check makes sure there is a second element to move.
        if (args.size() > 1 && args[0] == "--idl") {
            argv.insert(argv.end(), args.begin(), args.begin() + 2);
            // Erased only after the copy, since erasing invalidates the iterators the copy reads
            // from.
            args.erase(args.begin(), args.begin() + 2);
        }
        // Sending errors to stderr keeps stdout exact enough to compare as a whole. Port 0 on the
        // loopback address lets the system pick a free port, so runs side by side do not collide.
        argv.insert(argv.end(),
                    {"-d", "display_errors=stderr", "-d", "tessarin.ORBIIOPAddr=inet:127.0.0.1:0"});
        // These come last because PHP passes everything after the script name on to the script and
        // no longer reads it as its own options.
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, irdEnvironment());
    }
};

TEST_F(PhpStubsTest, DeclarationsCarryTheIdlTypesAndAServedImplementationAnswers)
{
    std::string idl = dir.write("s.idl", kIdl);
    // Only a path at this point; the generator creates the folder.
    std::string out = dir.file("stubs");
    RunResult written = stubs(out, {idl});
    // Without stubs the probe could only fail with a misleading autoload error, so the test stops
    // here and shows the generator's message.
    ASSERT_EQ(written.exitCode, 0) << written.err;

    // The output folder follows the script, so the probe sees it as $argv[1] and its autoloader
    // searches there.
    RunResult run = php({"--idl", idl, dir.write("probe.php", kProbe), out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The first line traces one call of modes with 7 and 1.5: the out parameter becomes "b7", the
    // inout one 1.5 * 2, which PHP prints as 3, and the two octets come back as hex 0001. The
    // remaining lines are what reflection reports: signatures, interfaces, the parent and id of
    // list_, and the two documented properties of Base.
    EXPECT_EQ(run.out, "call: b7 3 0001\n"
                       "modes(int $a, mixed &$b, float &$c): void\n"
                       "paint(string $k): void\n"
                       "bytes(): string\n"
                       "lists(): array\n"
                       "next(): ?TessarinObject\n"
                       "S\\I,S\\Base\n"
                       "TessarinStruct IDL:S/list:1.0\n"
                       "2\n"
                       "@property-read int $id @property string $name\n")
        << run.err;
}

TEST_F(PhpStubsTest, EveryFileOfTheTestIdlIsValidPhp)
{
    std::string out = dir.file("stubs");
    // The "-I" literal and the path macro join into one argument, which makes the test IDL folder
    // an include folder as well.
    RunResult written =
        stubs(out, {"-I" TESSARIN_IRD_TEST_IDL, TESSARIN_IRD_TEST_IDL "/everything.idl",
                    TESSARIN_IRD_TEST_IDL "/values.idl"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    int files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        // With -l PHP only checks the syntax and runs nothing, so a file may name classes that are
        // not loaded.
        RunResult lint = php({"-l", entry.path().string()});
        EXPECT_EQ(lint.exitCode, 0) << entry.path() << "\n" << lint.out << lint.err;
    }
    // With no files at all the loop would pass without having checked anything.
    EXPECT_GT(files, 0);
}

TEST_F(PhpStubsTest, IdlErrorsWriteNothing)
{
    std::string out = dir.file("stubs");
    // An interface without a name is a syntax error, so the generator has to give up before it
    // writes.
    RunResult written = stubs(out, {dir.write("bad.idl", "module M { interface { }; };\n")});
    EXPECT_NE(written.exitCode, 0);
    EXPECT_NE(written.err.find("nothing written"), std::string::npos) << written.err;
    // Not even an empty folder may be left behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace

namespace {

// Compares the complete output of both programs, newline included. The PHP side builds the same
// line from the version the loaded extension reports.
TEST(Version, TheServerAndTheExtensionReportOneVersion)
{
    RunResult ird = runProgram({irdCommand(), "--version"}, irdEnvironment());
    RunResult php = runProgram({std::string(TESSARIN_SOURCE_DIR) + "/bin/tessarin-php", "-r",
                                "echo 'tessarin-ird ', phpversion('tessarin'), \"\\n\";"},
                               irdEnvironment());
    EXPECT_EQ(ird.exitCode, 0) << ird.err;
    EXPECT_EQ(ird.out, php.out) << php.err;
    // Guards against both sides agreeing on an empty version: phpversion gives false for an
    // extension that is not loaded, which prints as nothing.
    EXPECT_NE(ird.out.find('.'), std::string::npos) << ird.out;
}

} // namespace
