// tessarin-ird as a process: start, stop, IDL errors, reload, the omniORB
// IDL corpus, and omniORB's own use of the repository.
#include "idl_corpus.h"
#include "ird_client.h"

#include "calculator.hh"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tessarin::test;

namespace {

// Resolves either form of address, a stringified IOR or a corbaloc. A corbaloc carries no type, so
// narrowing it has to ask the server, which must therefore already be listening. The result is nil
// if the object is not a Repository, and the caller's _var owns it.
CORBA::Repository_var connect(const std::string &where)
{
    CORBA::Object_var obj = IrdClient::instance().orb()->string_to_object(where.c_str());
    return CORBA::Repository::_narrow(obj);
}

// Relies on lookup_id() answering nil for an unknown id. A lost connection is not turned into
// false: it leaves here as a CORBA exception. The repository reference is only borrowed.
bool holds(CORBA::Repository_ptr repo, const char *id)
{
    CORBA::Contained_var c = repo->lookup_id(id);
    return !CORBA::is_nil(c);
}

// Polls until `done` holds; false when it never does.
template <class F> bool eventually(F done)
{
    // The condition is tested before the first sleep, so one that already holds costs no delay.
    // 2000 rounds of 10 ms give about 20 seconds, plus whatever the calls to `done` take.
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The options for starting the server by hand instead of through IrdServer, for tests that expect
// the start to fail or that need their own IOR target. The IDL files are left out, so callers
// append them.
std::vector<std::string> irdArgs(int port, const std::string &iorFile)
{
    return {irdCommand(), "--listen", "127.0.0.1:" + std::to_string(port), "--ior-file", iorFile};
}

// Cuts out the whole line around the first match. With "a\nbad.idl:3: x\nb" and "bad.idl:3" the
// match is at 2, the newline before it at 1 and the one after it at 14, which gives substr(2, 12),
// or "bad.idl:3: x". No match gives an empty string.
std::string firstLineMentioning(const std::string &text, const std::string &what)
{
    std::size_t at = text.find(what);
    if (at == std::string::npos)
        return "";
    std::size_t start = text.rfind('\n', at);
    // No newline before the match means it sits on the first line, so the cut starts at 0.
    start = start == std::string::npos ? 0 : start + 1;
    // If the last line has no newline, find() yields npos and the oversized length is clipped to
    // the end of the text.
    return text.substr(start, text.find('\n', at) - start);
}

TEST(Server, ServesUnderCorbalocAndItsIorAndStopsCleanlyOnSigterm)
{
    IrdServer server({testIdl("everything.idl")});
    // Both references are made while the server runs, and each is asked for a different
    // definition, so each way in has to work by itself.
    CORBA::Repository_var byIor = connect(server.ior());
    CORBA::Repository_var byCorbaloc = connect(server.corbaloc());
    EXPECT_TRUE(holds(byIor, "IDL:tessarin.test/Outer/Point:1.0"));
    EXPECT_TRUE(holds(byCorbaloc, "IDL:Plain/Thing:1.0"));
    EXPECT_EQ(server.process().stop(), 0) << server.process().stderrText();
    EXPECT_NE(server.process().stderrText().find("stopping"), std::string::npos);
}

TEST(Server, SigintStopsItToo)
{
    IrdServer server({testIdl("everything.idl")});
    // The default action of SIGINT would end the process by signal, so a zero exit status stands
    // for an orderly shutdown.
    server.process().signal(SIGINT);
    EXPECT_EQ(server.process().wait(), 0) << server.process().stderrText();
}

TEST(Server, SyntaxErrorGivesOmniidlsMessageAndNoServer)
{
    TempDir dir;
    // The parameter in f has a type but no name. The error is on the third line of the text, which
    // is why "bad.idl:3" is searched for below.
    std::string bad =
        dir.write("bad.idl", "module M {\n  interface I {\n    void f(in long);\n  };\n};\n");
    std::string iorFile = dir.file("ior");
    std::vector<std::string> args = irdArgs(freePort(), iorFile);
    args.push_back(bad);
    RunResult ird = runProgram(args, irdEnvironment());
    // omniidl gets the very same path as the server did, so the file name in both messages agrees
    // and the lines can be compared word for word.
    RunResult omniidl = runProgram({"omniidl", bad});
    EXPECT_NE(ird.exitCode, 0);
    EXPECT_NE(omniidl.exitCode, 0);
    std::string message = firstLineMentioning(omniidl.err, "bad.idl:3");
    // This has to stop the test: an empty string is found in any text, so the comparison that
    // follows would pass without proving anything.
    ASSERT_FALSE(message.empty()) << omniidl.err;
    EXPECT_NE(ird.err.find(message), std::string::npos) << ird.err;
    EXPECT_TRUE(readFile(iorFile).empty());
}

TEST(Server, IorFileIsThereOnlyWhileItServes)
{
    TempDir dir;
    // The file exists before the start, so the check below shows that even a start that fails
    // clears out what it found.
    std::string iorFile = dir.write("ird.ior", "IOR:left-from-an-earlier-run\n");
    std::string bad = dir.write("bad.idl", "module M { interface I { void f(in long); }; };\n");
    std::vector<std::string> args = irdArgs(freePort(), iorFile);
    args.push_back(bad);
    RunResult failed = runProgram(args, irdEnvironment());
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(readFile(iorFile).empty()) << "a stale IOR file survived a failed start";

    IrdServer server({testIdl("everything.idl")});
    // rfind() with position 0 can match only at the very beginning, which makes this a test for
    // the prefix "IOR:".
    ASSERT_EQ(server.ior().rfind("IOR:", 0), 0u);
    EXPECT_EQ(server.process().stop(), 0);
    // The path was filled while the server ran, so an empty read after stop() means that shutdown
    // took the contents away.
    EXPECT_TRUE(readFile(server.iorFile()).empty()) << "the IOR file outlived the server";
}

TEST(Server, AnIorTargetThatIsNoRegularFileIsWrittenNeverReplaced)
{
    TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = irdArgs(freePort(), fifo);
    args.push_back(testIdl("everything.idl"));
    // Started as a child in the background, because the server and the read below must run at the
    // same time: each end of a FIFO waits for the other.
    ChildProcess ird(args, irdEnvironment());
    std::string ior = readFile(fifo); // blocks until the server writes and closes
    EXPECT_EQ(ior.rfind("IOR:", 0), 0u);
    EXPECT_EQ(ird.stop(), 0);
    struct stat st {};
    // lstat() looks at the path itself and does not follow a link. Done after stop(), it covers
    // two cases: a rename over the FIFO would leave a regular file here, and removal at shutdown
    // would make the call fail.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Server, ErrorInAnyOfSeveralFilesStartsNothing)
{
    TempDir dir;
    std::string good = dir.write("good.idl", "module G { interface I {}; };\n");
    // The syntax is fine, but the member's type is declared nowhere, so this error comes from name
    // lookup and not from the grammar.
    std::string bad = dir.write("worse.idl", "module W { struct S { undefined_type x; }; };\n");
    std::vector<std::string> args = irdArgs(freePort(), dir.file("ior"));
    // The valid file goes first, so the error turns up with a good file already given, and still
    // nothing may be served.
    args.push_back(good);
    args.push_back(bad);
    RunResult ird = runProgram(args, irdEnvironment());
    EXPECT_NE(ird.exitCode, 0);
    EXPECT_NE(ird.err.find("worse.idl:1"), std::string::npos) << ird.err;
    EXPECT_TRUE(readFile(dir.file("ior")).empty());
}

TEST(Server, ABusyPortIsReportedAndNothingStarts)
{
    // Must stay alive to the end of the test, since it is what keeps the port occupied.
    IrdServer first({testIdl("everything.idl")});
    TempDir dir;
    std::vector<std::string> args = irdArgs(first.port(), dir.file("ior"));
    args.push_back(testIdl("everything.idl"));
    RunResult second = runProgram(args, irdEnvironment());
    // Status 1 marks a failure to start with a well-formed command line; the usage errors in
    // BadCommandLinesAreRefused give 2.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
              std::string::npos)
        << second.err;
    EXPECT_TRUE(readFile(dir.file("ior")).empty());
    // The failed second start must not have disturbed the server that owns the port.
    EXPECT_TRUE(first.process().running());
}

TEST(Server, BadCommandLinesAreRefused)
{
    // Each row follows the program name. 99999 is above 65535, the highest TCP port. That row and
    // the one with the unknown option also name a valid IDL file, so a missing file cannot be the
    // cause of the refusal.
    const std::vector<std::vector<std::string>> rows = {
        {"--listen", "nohost"},
        {"--listen", "127.0.0.1:99999", testIdl("everything.idl")},
        {"--bogus", testIdl("everything.idl")},
        {}, // no IDL files
    };
    for (const auto &row : rows) {
        std::vector<std::string> args{irdCommand()};
        args.insert(args.end(), row.begin(), row.end());
        RunResult r = runProgram(args, irdEnvironment());
        // Attaches the program's own output to any failure in this round, which also tells which
        // row it was.
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

TEST(Server, IncludePathsAndDefinesReachThePreprocessor)
{
    TempDir dir;
    dir.write("inc.idl", "module Inc { struct S { long x; }; };\n");
    std::string main = dir.write("main.idl", "#include \"inc.idl\"\n"
                                             "#ifdef WITH_EXTRA\n"
                                             "module Extra { interface E { Inc::S get(); }; };\n"
                                             "#endif\n");
    TempDir other;
    // A quoted include is looked for next to the including file first. Copying main.idl into
    // another directory takes inc.idl out of that place, so it can be found only through -I.
    std::string moved = other.write("main.idl", readFile(main));
    // Inc::S depends on the include path alone. Extra::E also needs the define, as it stands
    // inside the #ifdef.
    IrdServer server({moved}, {"-I", dir.path(), "-DWITH_EXTRA=1"});
    CORBA::Repository_var repo = connect(server.corbaloc());
    EXPECT_TRUE(holds(repo, "IDL:Inc/S:1.0"));
    EXPECT_TRUE(holds(repo, "IDL:Extra/E:1.0"));
}

TEST(Server, SighupReloadsAndABadReloadKeepsTheOldContents)
{
    TempDir dir;
    std::string file = dir.write("live.idl", "module R { interface A {}; };\n");
    IrdServer server({file});
    CORBA::Repository_var repo = connect(server.corbaloc());
    ASSERT_TRUE(holds(repo, "IDL:R/A:1.0"));
    // Fixes the starting point: without it, finding B later would not prove that a reload brought
    // it in.
    EXPECT_FALSE(holds(repo, "IDL:R/B:1.0"));
    // a reference to an anonymous type from before the reload
    CORBA::PrimitiveDef_var primitive = repo->get_primitive(CORBA::pk_long);

    dir.write("live.idl", "module R { interface A {}; interface B {}; };\n");
    server.process().signal(SIGHUP);
    // A signal returns before the server has acted on it, so the new contents have to be polled
    // for.
    EXPECT_TRUE(eventually([&] { return holds(repo, "IDL:R/B:1.0"); }));
    // named definitions keep their references across a reload, anonymous
    // types do not pretend to
    expectRefusal<CORBA::OBJECT_NOT_EXIST>([&] { primitive->kind(); },
                                           omni::OBJECT_NOT_EXIST_NoMatch);

    // a definition that goes away with a reload no longer exists for its
    // holders; the others stay valid
    CORBA::Contained_var a = repo->lookup_id("IDL:R/A:1.0");
    // Both references are taken while A and B exist, so the next load can remove one and keep the
    // other.
    CORBA::Contained_var b = repo->lookup_id("IDL:R/B:1.0");
    EXPECT_FALSE(a->_non_existent());
    dir.write("live.idl", "module R { interface B {}; };\n");
    server.process().signal(SIGHUP);
    EXPECT_TRUE(eventually([&] { return !holds(repo, "IDL:R/A:1.0"); }));
    EXPECT_TRUE(a->_non_existent());
    EXPECT_FALSE(b->_non_existent());
    EXPECT_FALSE(repo->_non_existent());

    // The semicolon after interface B is missing, while the declaration of A before it is valid.
    dir.write("live.idl", "module R { interface A {}; interface B {} };\n");
    server.process().signal(SIGHUP);
    // A refused reload changes nothing a client could wait for, so the log is polled instead.
    EXPECT_TRUE(eventually(
        [&] { return server.process().stderrText().find("reload failed") != std::string::npos; }));
    std::string err = server.process().stderrText();
    EXPECT_NE(err.find("live.idl:1"), std::string::npos) << err;
    EXPECT_TRUE(holds(repo, "IDL:R/B:1.0"));
    // A was valid in the refused file but had gone with the load before. Its absence shows that
    // nothing from the bad file was served, not even the part ahead of the error.
    EXPECT_FALSE(holds(repo, "IDL:R/A:1.0"));
    EXPECT_TRUE(server.process().running());
}

// Counts over the whole stderr text since the start, so the number only grows and a caller must
// compare it with an earlier one. "reload failed" does not contain "reloaded" and is not counted.
std::size_t reloadsLogged(IrdServer &server)
{
    std::string err = server.process().stderrText();
    std::size_t count = 0;
    for (std::size_t at = err.find("reloaded"); at != std::string::npos;
         at = err.find("reloaded", at + 1))
        ++count;
    return count;
}

// SIGHUP with `idl` in `file`; returns once the server says it has
// reloaded, which it says after the new contents are served.
void reloadWith(IrdServer &server, const TempDir &dir, const std::string &file,
                const std::string &idl)
{
    // Has to be read before the signal goes out. A quick reload could otherwise already be in the
    // count, and the wait for a higher one would run into its time limit.
    std::size_t before = reloadsLogged(server);
    // The file must be complete before SIGHUP, since the server may read it at once.
    dir.write(file, idl);
    server.process().signal(SIGHUP);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(eventually([&] { return reloadsLogged(server) > before; }))
        << server.process().stderrText();
}

TEST(Server, ADefinitionThatChangesItsKindIsServedAsItsNewKind)
{
    TempDir dir;
    std::string file = dir.write("kind.idl", "module K { struct X { long a; }; };\n");
    IrdServer server({file});
    CORBA::Repository_var repo = connect(server.corbaloc());
    // Kept across the reload on purpose: the last check asks this same reference again, when the
    // id belongs to an interface.
    CORBA::Contained_var before = repo->lookup_id("IDL:K/X:1.0");
    ASSERT_EQ(before->def_kind(), CORBA::dk_Struct);

    reloadWith(server, dir, "kind.idl", "module K { interface X { void f(); }; };\n");
    CORBA::Contained_var after = repo->lookup_id("IDL:K/X:1.0");
    CORBA::InterfaceDef_var iface = CORBA::InterfaceDef::_narrow(after);
    ASSERT_FALSE(CORBA::is_nil(iface));
    EXPECT_EQ(iface->def_kind(), CORBA::dk_Interface);
    CORBA::Contained_var f = iface->lookup("f");
    EXPECT_FALSE(CORBA::is_nil(f));
    // the reference from before names the same definition
    EXPECT_EQ(before->def_kind(), CORBA::dk_Interface);
}

TEST(Server, NamedReferencesOutliveARestartAndAnonymousOnesDoNot)
{
    TempDir dir;
    std::string file =
        dir.write("live.idl", "module R { interface A { attribute string<5> s; }; };\n");
    // Both servers get this one port, because the references made during the first run hold its
    // address and can reach the second only there.
    int port = freePort();
    CORBA::Repository_var byCorbaloc, byIor;
    CORBA::InterfaceDef_var a;
    CORBA::IDLType_var bounded;
    {
        IrdServer first({file}, {}, port);
        // The references are declared outside the block so that they outlive this server.
        byCorbaloc = connect(first.corbaloc());
        byIor = connect(first.ior());
        CORBA::Contained_var c = byCorbaloc->lookup_id("IDL:R/A:1.0");
        a = CORBA::InterfaceDef::_narrow(c);
        ASSERT_FALSE(CORBA::is_nil(a));
        c = a->lookup("s");
        CORBA::AttributeDef_var s = CORBA::AttributeDef::_narrow(c);
        // string<5> has no name or repository id of its own, so the attribute's type is an
        // anonymous definition.
        bounded = s->type_def();
        ASSERT_EQ(bounded->def_kind(), CORBA::dk_String);
        // The first server must be gone before the second starts, or the port would still be
        // taken.
        ASSERT_EQ(first.process().stop(), 0);
    }
    // the anonymous string's place now holds another anonymous type
    dir.write("live.idl", "module R { interface A { attribute wstring<7> w; }; };\n");
    IrdServer second({file}, {}, port);
    // `a` was obtained from the first process and is not looked up again. Finding `w`, which only
    // the new file declares, shows that it answers with the new contents.
    CORBA::Contained_var w = a->lookup("w");
    EXPECT_FALSE(CORBA::is_nil(w)) << "a named reference from before the restart";
    EXPECT_THROW(bounded->def_kind(), CORBA::OBJECT_NOT_EXIST);
    // in() lends the pointers to the loop; the two _vars remain the owners.
    for (CORBA::Repository_ptr repo : {byCorbaloc.in(), byIor.in()}) {
        EXPECT_FALSE(repo->_non_existent());
        EXPECT_TRUE(holds(repo, "IDL:R/A:1.0"));
    }
}

TEST(Server, WideCharacterConstantsReachAClientThatCameByCorbaloc)
{
    // A client takes a connection's code sets from the reference of its
    // first request; here that is a definition's.
    TempDir dir;
    std::string idl = dir.write(
        "wide.idl",
        "module W { const wstring Text = L\"h\\u00e9llo\"; const wchar Letter = L'x'; };\n");
    IrdServer server({idl});
    CORBA::Repository_var repo = connect(server.corbaloc());
    CORBA::Contained_var c = repo->lookup_id("IDL:W/Text:1.0");
    CORBA::ConstantDef_var text = CORBA::ConstantDef::_narrow(c);
    c = repo->lookup_id("IDL:W/Letter:1.0");
    CORBA::ConstantDef_var letter = CORBA::ConstantDef::_narrow(c);
    ASSERT_FALSE(CORBA::is_nil(text));
    ASSERT_FALSE(CORBA::is_nil(letter));
    CORBA::Any_var value = text->value();
    const CORBA::WChar *wide = nullptr;
    // The extracted pointer refers to storage owned by the Any, so the text must be compared
    // before `value` is assigned again below.
    ASSERT_TRUE(value.in() >>= wide);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"h\u00e9llo"));
    value = letter->value();
    CORBA::WChar one = 0;
    // A single wide character needs the to_wchar wrapper, as its C++ type alone does not tell the
    // Any which IDL type is meant.
    ASSERT_TRUE(value.in() >>= CORBA::Any::to_wchar(one));
    EXPECT_EQ(one, L'x');
}

// What params() of R::I::f and members() of R::S answer in each load.
const char kLoadA[] = "module R { interface I { void f(in long a, in long b); };\n"
                      "  struct S { long x; long y; }; };\n";
// Differs from kLoadA in names, types and number of entries, so an answer put together from both
// loads equals neither expected text.
const char kLoadB[] = "module R { interface I { void f(in string c); };\n"
                      "  struct S { string z; }; };\n";

// Writes each parameter as "name:kind:definition kind" and a space. The kind is in the sequence
// already received, but def_kind() is a further request for each parameter, and a reload may come
// in between.
std::string shape(const CORBA::ParDescriptionSeq &params)
{
    std::string text;
    for (CORBA::ULong i = 0; i < params.length(); ++i)
        text += std::string(params[i].name.in()) + ":" + std::to_string(params[i].type->kind()) +
                ":" + std::to_string(params[i].type_def->def_kind()) + " ";
    return text;
}

// Works purely on the data received, without another request, so this text comes from the single
// members() answer.
std::string shape(const CORBA::StructMemberSeq &members)
{
    std::string text;
    for (CORBA::ULong i = 0; i < members.length(); ++i)
        text +=
            std::string(members[i].name.in()) + ":" + std::to_string(members[i].type->kind()) + " ";
    return text;
}

TEST(Server, EveryRequestSeesOneLoadWhileReloadsSwapThem)
{
    TempDir dir;
    std::string file = dir.write("swap.idl", kLoadA);
    IrdServer server({file});
    CORBA::Repository_var repo = connect(server.corbaloc());
    CORBA::Contained_var c = repo->lookup_id("IDL:R/I:1.0");
    CORBA::InterfaceDef_var iface = CORBA::InterfaceDef::_narrow(c);
    c = repo->lookup_id("IDL:R/S:1.0");
    CORBA::StructDef_var strukt = CORBA::StructDef::_narrow(c);
    ASSERT_FALSE(CORBA::is_nil(iface));
    ASSERT_FALSE(CORBA::is_nil(strukt));
    // Builds the same text as shape() does, down to the trailing space. The two must be changed
    // together or every answer will count as mixed.
    auto param = [](const char *name, CORBA::TCKind kind) {
        return std::string(name) + ":" + std::to_string(kind) + ":" +
               std::to_string(CORBA::dk_Primitive) + " ";
    };
    auto member = [](const char *name, CORBA::TCKind kind) {
        return std::string(name) + ":" + std::to_string(kind) + " ";
    };
    const std::string paramsA = param("a", CORBA::tk_long) + param("b", CORBA::tk_long);
    const std::string paramsB = param("c", CORBA::tk_string);
    const std::string membersA = member("x", CORBA::tk_long) + member("y", CORBA::tk_long);
    const std::string membersB = member("z", CORBA::tk_string);

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, failed{0}, calls{0};
    std::mutex exampleMutex;
    std::string example;
    // Run by all the threads at once over the same references. The counters are atomic, and the
    // example text has its own mutex.
    auto client = [&] {
        // The limit of 5000 ends a thread even if `done` is never set; normally the flag stops it
        // after the last reload.
        for (int i = 0; i < 5000 && !done; ++i) {
            try {
                CORBA::Contained_var f = iface->lookup("f");
                CORBA::OperationDef_var op = CORBA::OperationDef::_narrow(f);
                CORBA::ParDescriptionSeq_var params = op->params();
                std::string p = shape(params.in());
                CORBA::StructMemberSeq_var members = strukt->members();
                std::string m = shape(members.in());
                // The two answers are judged separately, because a reload may fall between the
                // requests: parameters from A with members from B are fine. What must not occur
                // is, say, `a` and `c` within one parameter list.
                if ((p != paramsA && p != paramsB) || (m != membersA && m != membersB)) {
                    ++mixed;
                    std::lock_guard<std::mutex> lock(exampleMutex);
                    example = p + "| " + m;
                }
                ++calls;
            } catch (const CORBA::OBJECT_NOT_EXIST &) {
                // a parameter's anonymous type from the load before
                ++calls;
            } catch (const CORBA::Exception &) {
                // The handler for the derived OBJECT_NOT_EXIST comes first, so this one sees just
                // the other CORBA exceptions, and no reload is allowed to cause those.
                ++failed;
            }
        }
    };
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back(client);
    // The server starts with A, so even rounds load B and odd ones A: each reload really changes
    // the contents, and round 7 ends on A again. An ASSERT written directly in this stretch would
    // return with threads unjoined and so terminate the program.
    for (int round = 0; round < 8; ++round)
        reloadWith(server, dir, "swap.idl", round % 2 ? kLoadA : kLoadB);
    done = true;
    for (auto &t : clients)
        t.join();
    // Guards against an empty success, where no request completed and so none could be mixed.
    EXPECT_GT(calls, 0);
    // Read without the mutex, which is fine only because the threads have been joined.
    EXPECT_EQ(mixed, 0) << example;
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(server.process().running());
}

TEST(Server, LoadsTheOmniorbIdlCorpus)
{
    std::vector<std::string> files = tessarin::test::omniorbIdlFiles();
    // A wrong corpus directory would give an empty list and let the loops below pass without
    // testing anything.
    ASSERT_GT(files.size(), 50u);
    std::vector<std::string> accepted, rejected;
    // omniidl itself decides what the server is expected to load, so the test needs no fixed list
    // of good and bad files.
    for (const auto &f : files)
        (tessarin::test::omniidlAccepts(f) ? accepted : rejected).push_back(f);
    EXPECT_GT(accepted.size(), 50u);
    // All accepted files go into one server, so they must also get along with each other in a
    // single repository.
    IrdServer server(accepted, tessarin::test::omniorbIdlIncludes());
    CORBA::Repository_var repo = connect(server.corbaloc());
    const char *ids[] = {
        "IDL:omg.org/CosNaming/NamingContextExt:1.0",
        "IDL:omg.org/CosEventChannelAdmin/EventChannel:1.0",
        "IDL:omg.org/CosNotifyChannelAdmin/EventChannel:1.0",
        "IDL:omg.org/CosTrading/Lookup:1.0",
        "IDL:omg.org/CosTransactions/Coordinator:1.0",
        "IDL:omg.org/CORBA/InterfaceDef:1.0",
        "IDL:omg.org/PortableServer/POA:1.0",
    };
    for (const char *id : ids) {
        SCOPED_TRACE(id);
        CORBA::Contained_var c = repo->lookup_id(id);
        ASSERT_FALSE(CORBA::is_nil(c));
        CORBA::IDLType_var t = CORBA::IDLType::_narrow(c);
        CORBA::TypeCode_var tc = t->type();
        // Ties the two views together: the TypeCode must carry the id under which the definition
        // was found.
        EXPECT_STREQ(tc->id(), id);
    }
    CORBA::Contained_var ec = repo->lookup_id("IDL:omg.org/CosNotifyChannelAdmin/EventChannel:1.0");
    CORBA::InterfaceDef_var iface = CORBA::InterfaceDef::_narrow(ec);
    CORBA::InterfaceDef::FullInterfaceDescription_var full = iface->describe_interface();
    EXPECT_GT(full->operations.length(), 5u);

    TempDir dir;
    for (const auto &f : rejected) {
        SCOPED_TRACE(f);
        std::vector<std::string> args = irdArgs(freePort(), dir.file("ior"));
        // The same include paths as for the accepted files, so a refusal cannot come merely from
        // an include that was not found.
        std::vector<std::string> includes = tessarin::test::omniorbIdlIncludes();
        args.insert(args.end(), includes.begin(), includes.end());
        args.push_back(f);
        EXPECT_NE(runProgram(args, irdEnvironment()).exitCode, 0);
    }
}

TEST(Server, NativesAndLocalInterfacesAreServed)
{
    // omniidl's C++ back end refuses natives, so no stubs to compare with
    TempDir dir;
    std::string idl = dir.write("native.idl", "module N { native Handle;\n"
                                              "local interface L { void f(in Handle h); }; };\n");
    IrdServer server({idl});
    CORBA::Repository_var repo = connect(server.corbaloc());
    CORBA::Contained_var handle = repo->lookup_id("IDL:N/Handle:1.0");
    ASSERT_FALSE(CORBA::is_nil(handle));
    EXPECT_EQ(handle->def_kind(), CORBA::dk_Native);
    // Looked up by scoped name here, where the other lookups on the repository use ids.
    CORBA::Contained_var l = repo->lookup("N::L");
    CORBA::InterfaceDef_var local = CORBA::InterfaceDef::_narrow(l);
    ASSERT_FALSE(CORBA::is_nil(local));
    CORBA::TypeCode_var tc = local->type();
    EXPECT_EQ(tc->kind(), CORBA::tk_local_interface);
    CORBA::Contained_var f = local->lookup("f");
    CORBA::OperationDef_var op = CORBA::OperationDef::_narrow(f);
    CORBA::ParDescriptionSeq_var params = op->params();
    ASSERT_EQ(params->length(), 1u);
    // The parameter must lead back to a native definition, so the use of Handle inside the local
    // interface has been resolved.
    EXPECT_EQ(params[0].type_def->def_kind(), CORBA::dk_Native);
}

TEST(Server, FixedConstantsTakeTheirTypeFromTheValue)
{
    // apart from idl/everything.idl: Combat cannot read fixed values
    TempDir dir;
    std::string idl = dir.write("fixed.idl", "module F { const fixed Price = 123.45d; };\n");
    IrdServer server({idl});
    CORBA::Repository_var repo = connect(server.corbaloc());
    CORBA::Contained_var c = repo->lookup_id("IDL:F/Price:1.0");
    CORBA::ConstantDef_var price = CORBA::ConstantDef::_narrow(c);
    ASSERT_FALSE(CORBA::is_nil(price));
    CORBA::TypeCode_var type = price->type();
    ASSERT_EQ(type->kind(), CORBA::tk_fixed);
    // 123.45 has five digits, two of them after the point, which gives fixed<5,2>; the closing d
    // only marks the literal as fixed.
    EXPECT_EQ(type->fixed_digits(), 5);
    EXPECT_EQ(type->fixed_scale(), 2);
    CORBA::Any_var value = price->value();
    CORBA::Fixed fixed;
    // Digits and scale are passed to the extraction and have to agree with the type checked above.
    ASSERT_TRUE(value.in() >>= CORBA::Any::to_fixed(fixed, 5, 2));
    EXPECT_TRUE(fixed == CORBA::Fixed("123.45"));
}

TEST(Server, OmniorbGetInterfaceAsksTheRepository)
{
    TempDir dir;
    // Port 0 lets the system choose a free one, so the address is known only from the IOR file the
    // calculator writes.
    ChildProcess calculator(
        {TESSARIN_CALCULATOR_SERVER, dir.file("calc.ior"), "-ORBendPoint", "giop:tcp:127.0.0.1:0"});
    // Without this wait the file could be read before the calculator has written it.
    ASSERT_TRUE(waitForFile(dir.file("calc.ior"))) << calculator.stderrText();
    std::string ior = readFile(dir.file("calc.ior"));
    CORBA::Object_var obj = IrdClient::instance().orb()->string_to_object(ior.c_str());
    // This is a request to the calculator object, not to a repository held by the test. The answer
    // is a plain Object and has to be narrowed before use.
    CORBA::Object_var iface = obj->_get_interface();
    CORBA::InterfaceDef_var def = CORBA::InterfaceDef::_narrow(iface);
    ASSERT_FALSE(CORBA::is_nil(def));
    CORBA::String_var id = def->id();
    EXPECT_STREQ(id, "IDL:Demo/Calculator:1.0");
    // Goes one step further than the id: the returned definition must itself answer requests about
    // its contents.
    CORBA::Contained_var add = def->lookup("add");
    EXPECT_FALSE(CORBA::is_nil(add));
}

} // namespace
