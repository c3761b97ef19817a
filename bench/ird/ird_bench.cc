// tessarin-ird figures: round trips of lookup_id, lookup and params against
// an empty operation of a static-skeleton omniORB server, and against
// static-skeleton servants returning what the repository returns, measured
// in the same run; loading the omniorb-idl corpus against omniidl's own parse; and
// resident memory per definition.
#define ENABLE_CLIENT_IR_SUPPORT
#include "everything.hh"
#include "noimpl.h"
#include "process.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace tessarin::test;
using Clock = std::chrono::steady_clock;

namespace {

const int kCalls = 20000;

class Thing : public POA_Plain::Thing {
public:
    void noop() override {}
};

// An operation that returns one object reference, made once.
class Forward : public POA_Outer::Forward {
public:
    explicit Forward(Outer::Diamond_ptr target) : target_(Outer::Diamond::_duplicate(target)) {}
    Outer::Diamond_ptr back() override { return Outer::Diamond::_duplicate(target_); }

private:
    Outer::Diamond_var target_;
};

// OperationDef::params of `long modes(in long a, out string b, inout double
// c)` from a static skeleton: the repository's reply, references made once.
class Operation : public tessarin::ird::noimpl::OperationDef {
public:
    explicit Operation(PortableServer::POA_ptr poa)
    {
        const CORBA::TypeCode_ptr types[] = {CORBA::_tc_long, CORBA::_tc_string, CORBA::_tc_double};
        const CORBA::ParameterMode modes[] = {CORBA::PARAM_IN, CORBA::PARAM_OUT,
                                              CORBA::PARAM_INOUT};
        const char *names[] = {"a", "b", "c"};
        params_.length(3);
        for (CORBA::ULong i = 0; i < 3; ++i) {
            CORBA::Object_var obj = poa->create_reference(CORBA::PrimitiveDef::_PD_repoId);
            params_[i].name = names[i];
            params_[i].type = CORBA::TypeCode::_duplicate(types[i]);
            params_[i].type_def = CORBA::IDLType::_unchecked_narrow(obj);
            params_[i].mode = modes[i];
        }
    }
    CORBA::ParDescriptionSeq *params() override { return new CORBA::ParDescriptionSeq(params_); }

private:
    CORBA::ParDescriptionSeq params_;
};

// The peer with the empty operation runs in a child process forked before
// this process starts its own ORB.
pid_t startEmptyServer(const std::string &iorFile)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // on 127.0.0.1 like the repository, so both take the same path
    const char *argv[] = {"bench-peer", "-ORBendPoint", "giop:tcp:127.0.0.1:", nullptr};
    int argc = 3;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, const_cast<char **>(argv));
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    Thing servant;
    PortableServer::ObjectId_var id = poa->activate_object(&servant);
    obj = poa->id_to_reference(id);
    CORBA::Object_var diamond = poa->create_reference(Outer::Diamond::_PD_repoId);
    Outer::Diamond_var target = Outer::Diamond::_narrow(diamond);
    Forward forward(target);
    PortableServer::ObjectId_var forwardId = poa->activate_object(&forward);
    CORBA::Object_var forwardObj = poa->id_to_reference(forwardId);
    Operation operation(poa);
    PortableServer::ObjectId_var operationId = poa->activate_object(&operation);
    CORBA::Object_var operationObj = poa->id_to_reference(operationId);
    PortableServer::POAManager_var manager = poa->the_POAManager();
    manager->activate();
    CORBA::String_var ior = orb->object_to_string(obj);
    CORBA::String_var forwardIor = orb->object_to_string(forwardObj);
    CORBA::String_var operationIor = orb->object_to_string(operationObj);
    std::ofstream(iorFile + ".forward") << forwardIor.in();
    std::ofstream(iorFile + ".operation") << operationIor.in();
    std::ofstream(iorFile + ".tmp") << ior.in();
    std::rename((iorFile + ".tmp").c_str(), iorFile.c_str());
    orb->run();
    _exit(0);
}

std::vector<std::string> idlFilesIn(const std::string &dir)
{
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".idl") == 0)
                files.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

const std::string kIdlBase = "/usr/share/idl/omniORB";

std::vector<std::string> corpus()
{
    std::vector<std::string> files = idlFilesIn(kIdlBase);
    std::vector<std::string> cos = idlFilesIn(kIdlBase + "/COS");
    files.insert(files.end(), cos.begin(), cos.end());
    std::vector<std::string> accepted;
    for (const auto &f : files)
        if (runProgram({"omniidl", "-I" + kIdlBase, "-I" + kIdlBase + "/COS", f}).exitCode == 0)
            accepted.push_back(f);
    return accepted;
}

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

long definitionsServed(const std::string &stderrText)
{
    std::size_t at = stderrText.find("serving ");
    return at == std::string::npos ? -1 : std::stol(stderrText.substr(at + 8));
}

// Medians of several calls measured in turn, a block of each per round, so
// that a change in the machine's load affects them all alike.
std::vector<double> interleavedMedians(const std::vector<std::function<void()>> &calls)
{
    for (int i = 0; i < kCalls / 10; ++i)
        for (const auto &call : calls)
            call(); // warm up connections and caches
    std::vector<std::vector<double>> times(calls.size());
    for (auto &t : times)
        t.reserve(kCalls);
    const int block = 500;
    for (int round = 0; round < kCalls / block; ++round) {
        for (std::size_t c = 0; c < calls.size(); ++c) {
            for (int i = 0; i < block; ++i) {
                auto start = Clock::now();
                calls[c]();
                times[c].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        }
    }
    std::vector<double> medians;
    for (auto &t : times) {
        std::nth_element(t.begin(), t.begin() + kCalls / 2, t.end());
        medians.push_back(t[kCalls / 2]);
    }
    return medians;
}

void roundTrips()
{
    TempDir dir;
    pid_t peer = startEmptyServer(dir.file("peer.ior"));
    IrdServer ird({std::string(TESSARIN_IRD_TEST_IDL) + "/everything.idl"});
    if (!waitForFile(dir.file("peer.ior")))
        throw std::runtime_error("the empty-operation peer did not start");
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    std::string peerIor = readFile(dir.file("peer.ior"));
    CORBA::Object_var obj = orb->string_to_object(peerIor.c_str());
    Plain::Thing_var thing = Plain::Thing::_narrow(obj);
    std::string forwardIor = readFile(dir.file("peer.ior.forward"));
    obj = orb->string_to_object(forwardIor.c_str());
    Outer::Forward_var forward = Outer::Forward::_narrow(obj);
    std::string operationIor = readFile(dir.file("peer.ior.operation"));
    obj = orb->string_to_object(operationIor.c_str());
    CORBA::OperationDef_var operation = CORBA::OperationDef::_narrow(obj);

    obj = orb->string_to_object(ird.corbaloc().c_str());
    CORBA::Repository_var repo = CORBA::Repository::_narrow(obj);
    const char *diamondId = "IDL:tessarin.test/Outer/Diamond:1.0";
    CORBA::Contained_var c = repo->lookup_id(diamondId);
    CORBA::InterfaceDef_var diamond = CORBA::InterfaceDef::_narrow(c);
    c = diamond->lookup("modes");
    CORBA::OperationDef_var modes = CORBA::OperationDef::_narrow(c);

    std::vector<double> m = interleavedMedians({
        [&] { thing->noop(); },
        [&] { Outer::Diamond_var d = forward->back(); },
        [&] { CORBA::Contained_var x = repo->lookup_id(diamondId); },
        [&] { CORBA::Contained_var x = diamond->lookup("modes"); },
        [&] { CORBA::ParDescriptionSeq_var p = operation->params(); },
        [&] { CORBA::ParDescriptionSeq_var p = modes->params(); },
        [&] { modes->mode(); },
        [&] { repo->def_kind(); },
    });
    const char *labels[] = {
        "empty omniORB operation",
        "omniORB operation returning an object reference",
        "Repository::lookup_id",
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
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
}

void loading()
{
    std::vector<std::string> files = corpus();
    std::vector<std::string> includes{"-I", kIdlBase, "-I", kIdlBase + "/COS"};
    std::vector<double> parse, load;
    long definitions = 0, corpusKiB = 0;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::string> omniidl{"omniidl", "-I" + kIdlBase, "-I" + kIdlBase + "/COS"};
        omniidl.insert(omniidl.end(), files.begin(), files.end());
        auto start = Clock::now();
        runProgram(omniidl);
        parse.push_back(seconds(start));

        start = Clock::now();
        IrdServer server(files, includes); // returns once the IOR file is written
        load.push_back(seconds(start));
        definitions = definitionsServed(server.process().stderrText());
        corpusKiB = residentKiB(server.process().pid());
    }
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
}

} // namespace

int main()
{
    try {
        roundTrips();
        loading();
    } catch (const std::exception &e) {
        std::cerr << "bench_ird: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
