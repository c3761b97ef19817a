// tessarin-ird figures: round trips of lookup_id, lookup and params against
// an empty operation of a static-skeleton omniORB server, and against
// static-skeleton servants returning what the repository returns, measured
// in the same run; loading the omniorb-idl corpus against omniidl's own parse; and
// resident memory per definition, loaded and served.
#define ENABLE_CLIENT_IR_SUPPORT
#include "everything.hh"
#include "idl_corpus.h"
#include "ird/noimpl.h"
#include "ird/references.h"
#include "process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace tessarin::test;
using Clock = std::chrono::steady_clock;

namespace {

// Calls timed per operation. It has to stay a multiple of the 500-call block in
// interleavedMedians, which takes the median at index kCalls / 2 and so relies on exactly this
// many samples.
const int kCalls = 20000;

// The empty operation is the unit of the round-trip table: each other median is printed as a
// multiple of this one.
class Thing : public POA_Plain::Thing {
public:
    void noop() override {}
};

// An operation that returns one object reference, made once.
class Forward : public POA_Outer::Forward {
public:
    // The _var member releases its reference at the end, so it takes a count of its own and leaves
    // the caller's alone.
    explicit Forward(Outer::Diamond_ptr target) : target_(Outer::Diamond::_duplicate(target)) {}
    // The skeleton releases what an operation returns once the reply is written, so each call
    // hands out a fresh count and the member keeps its own.
    Outer::Diamond_ptr back() override { return Outer::Diamond::_duplicate(target_); }

private:
    Outer::Diamond_var target_;
};

// References as the repository makes them: the same POA name and object
// ids, without the ORB-type component, so that the static servants below
// send the repository's very replies.
class Definitions {
public:
    // USER_ID lets make() choose the object ids, and PERSISTENT keeps the references free of
    // anything tied to this run of the process. The ORB pointer is borrowed, so the ORB must
    // outlive this object.
    Definitions(CORBA::ORB_ptr orb, PortableServer::POA_ptr root) : orb_(orb)
    {
        CORBA::PolicyList policies;
        policies.length(2);
        policies[0] = root->create_id_assignment_policy(PortableServer::USER_ID);
        policies[1] = root->create_lifespan_policy(PortableServer::PERSISTENT);
        PortableServer::POAManager_var manager = root->the_POAManager();
        poa_ = root->create_POA("definitions", manager, policies);
    }
    // Makes a reference of type T for an object id without activating a servant for it. The
    // unchecked narrow takes the type on trust instead of asking the object, which nothing in this
    // POA could answer. The caller owns the result.
    template <class T> typename T::_ptr_type make(const char *oid) const
    {
        PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(oid);
        CORBA::Object_var full = poa_->create_reference_with_id(id, T::_PD_repoId);
        CORBA::Object_var obj = tessarin::ird::withoutOrbType(orb_, full);
        return T::_unchecked_narrow(obj);
    }

private:
    CORBA::ORB_ptr orb_;
    PortableServer::POA_var poa_;
};

const char kDiamondId[] = "IDL:tessarin.test/Outer/Diamond:1.0";
const char kModesId[] = "IDL:tessarin.test/Outer/Diamond/modes:1.0";

// Repository::lookup_id of Diamond from a static skeleton.
class StaticRepository : public tessarin::ird::noimpl::Repository {
public:
    explicit StaticRepository(const Definitions &defs)
        : diamond_(defs.make<CORBA::InterfaceDef>(kDiamondId))
    {
    }
    // The id is ignored and no search is done, so the gap between this figure and the repository's
    // is the cost of the repository's own work.
    CORBA::Contained_ptr lookup_id(const char *) override
    {
        return CORBA::InterfaceDef::_duplicate(diamond_);
    }

private:
    CORBA::InterfaceDef_var diamond_;
};

// InterfaceDef::lookup of "modes" from a static skeleton.
class StaticInterface : public tessarin::ird::noimpl::InterfaceDef {
public:
    // The reference is made once here, so that a timed call pays only for duplicating and
    // marshalling it.
    explicit StaticInterface(const Definitions &defs)
        : modes_(defs.make<CORBA::OperationDef>(kModesId))
    {
    }
    // The name is ignored, as the id is in StaticRepository; the reply is the same whatever is
    // asked for.
    CORBA::Contained_ptr lookup(const char *) override
    {
        return CORBA::OperationDef::_duplicate(modes_);
    }

private:
    CORBA::OperationDef_var modes_;
};

// OperationDef::params of `long modes(in long a, out string b, inout double
// c)` from a static skeleton, a copy of a list made once.
class StaticOperation : public tessarin::ird::noimpl::OperationDef {
public:
    explicit StaticOperation(const Definitions &defs)
    {
        // The four arrays run in parallel, one index per parameter: index 1 is `b`, a string, an
        // out parameter, with the object id "#1:7".
        const CORBA::TypeCode_ptr types[] = {CORBA::_tc_long, CORBA::_tc_string, CORBA::_tc_double};
        const CORBA::ParameterMode modes[] = {CORBA::PARAM_IN, CORBA::PARAM_OUT,
                                              CORBA::PARAM_INOUT};
        const char *names[] = {"a", "b", "c"};
        const char *oids[] = {"#1:4", "#1:7", "#1:9"};
        params_.length(3);
        for (CORBA::ULong i = 0; i < 3; ++i) {
            params_[i].name = names[i];
            // The sequence element owns its TypeCode, while the _tc_ constants belong to the ORB
            // and the array only borrows them.
            params_[i].type = CORBA::TypeCode::_duplicate(types[i]);
            params_[i].type_def = defs.make<CORBA::PrimitiveDef>(oids[i]);
            params_[i].mode = modes[i];
        }
    }
    // The skeleton deletes the sequence it is given, so each call returns a new one. The copy is
    // therefore part of the measured time.
    CORBA::ParDescriptionSeq *params() override { return new CORBA::ParDescriptionSeq(params_); }

private:
    CORBA::ParDescriptionSeq params_;
};

// Activates the servant under an id the POA picks and returns its IOR as text. The POA is given
// the address of the caller's object, so the servant must live as long as requests may arrive.
template <class S> std::string activate(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa, S &servant)
{
    PortableServer::ObjectId_var id = poa->activate_object(&servant);
    CORBA::Object_var obj = poa->id_to_reference(id);
    CORBA::String_var ior = orb->object_to_string(obj);
    return ior.in();
}

// The static-skeleton peers, in a process of their own like the repository
// (a forked copy of the client would share its warm code and answer 0.5 µs
// sooner); their IORs go to `iorFile`, one a line.
int serveStatically(const std::string &iorFile)
{
    // on 127.0.0.1 like the repository, so both take the same path
    const char *argv[] = {"bench-peer", "-ORBendPoint", "giop:tcp:127.0.0.1:", nullptr};
    int argc = 3;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, const_cast<char **>(argv));
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    Definitions defs(orb, poa);
    Thing thing;
    // No servant stands behind this reference. It only travels as the return value of back(), and
    // the client never calls it.
    CORBA::Object_var diamond = poa->create_reference(Outer::Diamond::_PD_repoId);
    Outer::Diamond_var target = Outer::Diamond::_narrow(diamond);
    Forward forward(target);
    StaticRepository repository(defs);
    StaticInterface iface(defs);
    StaticOperation operation(defs);
    // The order of the lines is a contract with roundTrips, which picks the peers by position: 0
    // is thing, 1 forward, 2 repository, 3 iface and 4 operation.
    std::string iors = activate(orb, poa, thing) + "\n" + activate(orb, poa, forward) + "\n" +
                       activate(orb, poa, repository) + "\n" + activate(orb, poa, iface) + "\n" +
                       activate(orb, poa, operation) + "\n";
    PortableServer::POAManager_var manager = poa->the_POAManager();
    // The manager starts out holding requests, so it is activated before the IORs are published
    // and the first client call is answered at once.
    manager->activate();
    // The temporary stream closes at the end of this statement, so the text is complete before the
    // rename. A reader waiting for `iorFile` thus never finds it half written.
    std::ofstream(iorFile + ".tmp") << iors;
    std::rename((iorFile + ".tmp").c_str(), iorFile.c_str());
    // Blocks until the ORB is shut down, which also keeps the servants on this stack frame alive.
    orb->run();
    return 0;
}

std::string selfPath()
{
    std::vector<char> path(4096);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this program's path");
    // readlink writes no terminating zero, so the string is built from the length it returned.
    return std::string(path.data(), static_cast<std::size_t>(n));
}

// The shipped files that omniidl itself accepts.
std::vector<std::string> corpus()
{
    // Both programs are timed on this one list, so a file that omniidl rejects is left out for
    // both.
    std::vector<std::string> accepted;
    for (const auto &f : tessarin::test::omniorbIdlFiles())
        if (tessarin::test::omniidlAccepts(f))
            accepted.push_back(f);
    return accepted;
}

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy because sorting reorders it. Five values give index 2, the middle one; an even
// count gives the upper of the two middle values. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads the VmRSS line of the process's status file. For "VmRSS:  5120 kB" the six characters of
// the label are cut off, and stol skips the blanks and stops at the unit, giving 5120. Returns -1
// when the file or the line is not there.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Takes the count from the server's own message: the number after "serving ", which is eight
// characters long, so "serving 412" gives 412. Returns -1 when the text does not occur.
long definitionsServed(const std::string &stderrText)
{
    std::size_t at = stderrText.find("serving ");
    return at == std::string::npos ? -1 : std::stol(stderrText.substr(at + 8));
}

// Medians of several calls measured in turn, a block of each per round, so
// that a change in the machine's load affects them all alike.
std::vector<double> interleavedMedians(const std::vector<std::function<void()>> &calls)
{
    // 2000 calls of each, in turn, with no time recorded.
    for (int i = 0; i < kCalls / 10; ++i)
        for (const auto &call : calls)
            call(); // warm up connections and caches
    std::vector<std::vector<double>> times(calls.size());
    // Room for all samples is set aside first, so that no reallocation falls between timed calls.
    for (auto &t : times)
        t.reserve(kCalls);
    // 20000 / 500 makes 40 rounds, and 40 blocks of 500 fill each vector with exactly kCalls
    // samples.
    const int block = 500;
    for (int round = 0; round < kCalls / block; ++round) {
        for (std::size_t c = 0; c < calls.size(); ++c) {
            for (int i = 0; i < block; ++i) {
                // Each call is timed by itself. The cost of going through std::function is in
                // every sample, so it weighs on all operations alike.
                auto start = Clock::now();
                calls[c]();
                times[c].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        }
    }
    std::vector<double> medians;
    for (auto &t : times) {
        // Puts at index 10000 the value a full sort would put there, without sorting the rest.
        std::nth_element(t.begin(), t.begin() + kCalls / 2, t.end());
        medians.push_back(t[kCalls / 2]);
    }
    return medians;
}

// Splits at newlines and drops them. A final newline adds no empty entry, so "a\nb\n" gives two
// lines.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

void roundTrips()
{
    // Declared before the child processes so that it is destroyed after them: the peer writes its
    // IOR file into this directory.
    TempDir dir;
    // Runs this same program again; the flag makes main go to serveStatically.
    ChildProcess peer({selfPath(), "--static-peer", dir.file("peer.ior")});
    IrdServer ird({std::string(TESSARIN_IRD_TEST_IDL) + "/everything.idl"});
    if (!waitForFile(dir.file("peer.ior")))
        throw std::runtime_error("the static-skeleton peer did not start");
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    std::vector<CORBA::Object_var> peers;
    for (const std::string &ior : lines(readFile(dir.file("peer.ior"))))
        peers.push_back(orb->string_to_object(ior.c_str()));
    // at() throws when the file held fewer than five lines, instead of reading past the end.
    Plain::Thing_var thing = Plain::Thing::_narrow(peers.at(0));
    Outer::Forward_var forward = Outer::Forward::_narrow(peers.at(1));
    CORBA::Repository_var staticRepository = CORBA::Repository::_narrow(peers.at(2));
    CORBA::InterfaceDef_var staticInterface = CORBA::InterfaceDef::_narrow(peers.at(3));
    CORBA::OperationDef_var staticOperation = CORBA::OperationDef::_narrow(peers.at(4));

    CORBA::Object_var obj = orb->string_to_object(ird.corbaloc().c_str());
    CORBA::Repository_var repo = CORBA::Repository::_narrow(obj);
    // The definitions are looked up and narrowed once here, so that the timed calls below hold one
    // operation each and no preparation.
    CORBA::Contained_var c = repo->lookup_id(kDiamondId);
    CORBA::InterfaceDef_var diamond = CORBA::InterfaceDef::_narrow(c);
    c = diamond->lookup("modes");
    CORBA::OperationDef_var modes = CORBA::OperationDef::_narrow(c);

    // Position matters: entry i is printed under labels[i], and entry 0 is the divisor of the
    // ratios. With 40.0 us for the empty operation, a call of 60.0 us prints as 1.50x. The _var
    // locals release each result inside the timed call.
    std::vector<double> m = interleavedMedians({
        [&] { thing->noop(); },
        [&] { Outer::Diamond_var d = forward->back(); },
        [&] { CORBA::Contained_var x = staticRepository->lookup_id(kDiamondId); },
        [&] { CORBA::Contained_var x = repo->lookup_id(kDiamondId); },
        [&] { CORBA::Contained_var x = staticInterface->lookup("modes"); },
        [&] { CORBA::Contained_var x = diamond->lookup("modes"); },
        [&] { CORBA::ParDescriptionSeq_var p = staticOperation->params(); },
        [&] { CORBA::ParDescriptionSeq_var p = modes->params(); },
        [&] { modes->mode(); },
        [&] { repo->def_kind(); },
    });
    const char *labels[] = {
        "empty omniORB operation",
        "omniORB operation returning an object reference",
        "the same lookup_id from a static skeleton",
        "Repository::lookup_id",
        "the same lookup from a static skeleton",
        "InterfaceDef::lookup",
        "the same params from a static skeleton",
        "OperationDef::params (3 parameters)",
        "OperationDef::mode",
        "Repository::def_kind",
    };
    std::printf("round trips on loopback, median of %d calls each, in interleaved blocks:\n",
                kCalls);
    for (std::size_t i = 0; i < m.size(); ++i)
        std::printf("  %-50s %6.1f us  %.2fx\n", labels[i], m[i], m[i] / m[0]);
    orb->destroy();
}

// Asks every definition in `container` and below for its kind, so that the
// server makes its reference and incarnates its servant. Returns how many.
long touchAll(CORBA::Container_ptr container)
{
    // The second argument leaves out inherited definitions; otherwise an operation would be
    // counted again in each derived interface.
    CORBA::ContainedSeq_var all = container->contents(CORBA::dk_all, true);
    long count = 0;
    for (CORBA::ULong i = 0; i < all->length(); ++i) {
        // The answer is thrown away; making the server handle the call is the purpose.
        all[i]->def_kind();
        ++count;
        // Nil for definitions that hold no others, such as attributes, which ends the descent. The
        // container passed in is not counted itself: a module with one interface with one
        // operation gives 1 + 1 + 1 = 3.
        CORBA::Container_var inner = CORBA::Container::_narrow(all[i]);
        if (!CORBA::is_nil(inner))
            count += touchAll(inner);
    }
    return count;
}

// Resident memory that serving every named definition once adds to a
// server holding the corpus: each gets a reference and a servant.
void memoryInUse(const std::vector<std::string> &files, const std::vector<std::string> &includes)
{
    // A server of its own, on which nothing has been looked up yet, so the growth measured comes
    // from this walk.
    IrdServer server(files, includes);
    long before = residentKiB(server.process().pid());
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    CORBA::Object_var obj = orb->string_to_object(server.corbaloc().c_str());
    CORBA::Repository_var repo = CORBA::Repository::_narrow(obj);
    long touched = touchAll(repo);
    // Read while the client is still connected, before destroy() closes its side.
    long after = residentKiB(server.process().pid());
    orb->destroy();
    // The difference is in KiB, hence the 1024: 2048 KiB more over 4096 definitions is 512 bytes
    // each.
    std::printf("  serving each of %ld named definitions once: %ld KiB more, %.0f bytes each\n",
                touched, after - before, (after - before) * 1024.0 / double(touched));
}

void loading()
{
    std::vector<std::string> files = corpus();
    std::vector<std::string> includes = tessarin::test::omniorbIdlIncludes();
    std::vector<double> parse, load;
    long definitions = 0, corpusKiB = 0;
    for (int round = 0; round < 5; ++round) {
        // One omniidl process parses the whole list, as one server loads it below; both times
        // include starting the process.
        std::vector<std::string> omniidl{"omniidl"};
        omniidl.insert(omniidl.end(), includes.begin(), includes.end());
        omniidl.insert(omniidl.end(), files.begin(), files.end());
        auto start = Clock::now();
        runProgram(omniidl);
        parse.push_back(seconds(start));

        start = Clock::now();
        // Destroyed at the end of each round, after its time is taken, so stopping it is not
        // counted and the next round starts a fresh process.
        IrdServer server(files, includes); // returns once the IOR file is written
        load.push_back(seconds(start));
        // Overwritten each round, so the memory figures come from the last round, while the times
        // are medians of all five.
        definitions = definitionsServed(server.process().stderrText());
        corpusKiB = residentKiB(server.process().pid());
    }
    // A server with almost nothing to hold gives the memory the process needs anyway. Subtracting
    // it leaves the cost of the definitions: 20000 KiB for 4100 against 10000 KiB for 100 is 10000
    // * 1024 / 4000 = 2560 bytes each.
    TempDir dir;
    std::string tiny = dir.write("tiny.idl", "module T { interface I { void f(); }; };\n");
    IrdServer small({tiny});
    long smallDefinitions = definitionsServed(small.process().stderrText());
    long smallKiB = residentKiB(small.process().pid());
    std::printf("loading %zu omniorb-idl files (median of 5):\n", files.size());
    std::printf("  omniidl's own parse       %7.3f s\n", median(parse));
    std::printf("  tessarin-ird until served %7.3f s  %.2fx\n", median(load),
                median(load) / median(parse));
    std::printf("memory: %ld definitions, %ld KiB resident; %ld definitions, %ld KiB resident\n",
                definitions, corpusKiB, smallDefinitions, smallKiB);
    std::printf("  %.0f bytes per definition\n",
                (corpusKiB - smallKiB) * 1024.0 / double(definitions - smallDefinitions));
    memoryInUse(files, includes);
}

} // namespace

int main(int argc, char **argv)
{
    // Only the child started by roundTrips comes this way; without the flag the program runs both
    // measurements.
    if (argc == 3 && std::string(argv[1]) == "--static-peer")
        return serveStatically(argv[2]);
    try {
        roundTrips();
        loading();
    } catch (const std::exception &e) {
        std::cerr << "bench_ird: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
