// `long add(in long, in long)`, a 10 MB sequence<octet> and a sequence<long>
// of 1 M elements, each through the driver (a script's call on a
// TessarinObject), through omniORB's static stubs and, for add, through plain
// DII, against one static-skeleton peer. "Add/RawEquivalent" makes the same
// remote calls as the module (repository reads and the DII request) straight
// from omniORB: the driver's CPU time above it is the module's own.
// Afterwards it prints the requests per call that went to the repository.
#include <benchmark/benchmark.h>
#include <omniORB4/omniInterceptors.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "bridge_fixture.h"
#include "bridge_test.hh"
#include "host/engine.h"
#include "orb/dii.h"

namespace {

using bridgetest::Host;
using bridgetest::Peer;
using bridgetest::Request;
using bridgetest::Value;

// 10,485,760 fits a 32-bit CORBA::Long, so the DII benchmarks can narrow it with a cast.
constexpr long kOctets = 10L * 1024 * 1024;
// 1,048,576 elements of 4 bytes make 4 MiB on the wire, so the long benchmarks, too, depend on the
// message limit that main raises.
constexpr long kLongs = 1024L * 1024;

// Requests this process sends, by peer address and operation.
std::mutex countsLock;
// The interceptor updates this under countsLock. reportRoundTrips clears it before it turns
// counting on and reads it after turning counting off.
std::map<std::string, std::map<std::string, long>> counts;
// Off during the timed benchmarks, so that they pay for one flag test per request and not for the
// lock and the map updates.
std::atomic<bool> counting{false};

// omniORB runs this for each request the process sends, whether it comes from the driver, a stub
// or DII. Returning true lets the interceptors after it in the chain run as well.
CORBA::Boolean countRequest(omni::omniInterceptors::clientSendRequest_T::info_T &info)
{
    if (counting) {
        std::lock_guard<std::mutex> lock(countsLock);
        // operator[] starts an unseen peer or operation at zero, so nothing has to be registered
        // beforehand.
        ++counts[info.peeraddress()][info.operation()];
    }
    return true;
}

// The servers and clients that the benchmarks share. Members are destroyed in reverse order, so
// the references, the proxy, the request and the host go before the peer and the repository they
// talk to.
struct Setup {
    tessarin::test::IrdServer ird{{bridgetest::idlPath("bridge_test.idl")}};
    Peer peer;
    std::unique_ptr<Host> host;
    std::unique_ptr<Request> request;
    Value proxy;
    CORBA::ORB_var orb;
    BridgeTest::Echo_var stub;
    CORBA::Repository_var repository;
    CORBA::InterfaceDef_var echoInterface;

    Setup()
    {
        // The repository's port is known only once ird runs, and the host takes its settings at
        // construction, so this address has to be put together first.
        tessarin::host::Settings settings;
        settings.values["tessarin.ORBIfaceRepoAddr"] =
            "inet:127.0.0.1:" + std::to_string(ird.port());
        host = std::make_unique<Host>(settings);
        std::string reason;
        if (!host->loadModule(TESSARIN_MODULE_PATH, &reason))
            throw std::runtime_error(reason);
        request = std::make_unique<Request>(*host);
        // The driver gets the same stringified reference that the stub is made from below, so both
        // routes call one object. A failed creation shows up as a warning, hence the check after
        // it.
        proxy = request->create("TessarinObject", {Value::of(peer.echo())});
        if (!request->takeWarnings().empty())
            throw std::runtime_error("no proxy");
        // The module has started the process's ORB: this is the same one.
        int argc = 1;
        // ORB_init takes non-const char pointers, so the name is a writable array and not a string
        // literal.
        char name[] = "bench_bridge";
        char *argv[] = {name, nullptr};
        orb = CORBA::ORB_init(argc, argv);
        CORBA::Object_var obj = orb->string_to_object(peer.echo().c_str());
        stub = BridgeTest::Echo::_narrow(obj.in());
        CORBA::Object_var ir = orb->string_to_object(ird.ior().c_str());
        repository = CORBA::Repository::_narrow(ir.in());
        // Looked up once here, outside the timed loops: AddRawEquivalent starts from the interface
        // and does not pay for lookup_id.
        CORBA::Contained_var contained = repository->lookup_id("IDL:BridgeTest/Echo:1.0");
        echoInterface = CORBA::InterfaceDef::_narrow(contained.in());
    }
};

// Points to main's local Setup and does not own it. The benchmark functions receive only a State,
// so this is how they reach the shared objects; it is null before and after main's run.
Setup *setup = nullptr;

// Makes one call the way a script does and turns a warning from it into an exception.
Value driverCall(const char *operation, std::vector<Value> args)
{
    Value result = setup->request->callMethod(setup->proxy, operation, args);
    // Without this check a call that fails early would be timed as a very fast success.
    if (!setup->request->warnings().empty())
        throw std::runtime_error(setup->request->warnings().front());
    return result;
}

// The argument Values and their vector are built inside the loop, so each iteration includes
// making them.
void AddDriver(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(driverCall("add", {Value::of(2), Value::of(3)}));
}

void AddStatic(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->stub->add(2, 3));
}

// The argument and result types are written out by hand, so no repository request is made. The gap
// to AddStatic is the price of building and decoding a dynamic request.
void AddDii(benchmark::State &state)
{
    for (auto _ : state) {
        CORBA::Request_var request = setup->stub->_request("add");
        request->add_in_arg() <<= static_cast<CORBA::Long>(2);
        request->add_in_arg() <<= static_cast<CORBA::Long>(3);
        // The reply is decoded by this type, so it has to be set before invoke.
        request->set_return_type(CORBA::_tc_long);
        request->invoke();
        CORBA::Long sum = 0;
        request->return_value() >>= sum;
        benchmark::DoNotOptimize(sum);
    }
}

// Each iteration reads the operation's description afresh and then invokes it. The declared
// exceptions and the parameter list are fetched for their round trips alone; the request is built
// from the list that createOperationList returns.
void AddRawEquivalent(benchmark::State &state)
{
    for (auto _ : state) {
        CORBA::Contained_var contained = setup->echoInterface->lookup("add");
        CORBA::OperationDef_var op = CORBA::OperationDef::_narrow(contained.in());
        CORBA::ExceptionList_var exceptions;
        setup->orb->create_exception_list(exceptions.out());
        CORBA::ExceptionDefSeq_var declared = op->exceptions();
        CORBA::NamedValue_var result;
        setup->orb->create_named_value(result.out());
        CORBA::TypeCode_var resultType = op->result();
        // Gives the Any a type but no value: the type tells the request how to decode the reply,
        // which then fills in the value.
        result->value()->replace(resultType.in(), nullptr);
        CORBA::ParDescriptionSeq_var params = op->params();
        // Items 0 and 1 are the two in parameters of add, so the values go in by position, 2 first
        // and then 3.
        CORBA::NVList_var arguments = tessarin::orb::createOperationList(setup->orb, op.in());
        *arguments->item(0)->value() <<= static_cast<CORBA::Long>(2);
        *arguments->item(1)->value() <<= static_cast<CORBA::Long>(3);
        CORBA::String_var name = op->name();
        CORBA::Request_var request;
        // The request is handed the result NamedValue, so after invoke the sum is read from result
        // and not from return_value().
        setup->stub->_create_request(CORBA::Context::_nil(), name.in(), arguments.in(), result.in(),
                                     exceptions.in(), CORBA::ContextList::_nil(), request.out(), 0);
        request->invoke();
        CORBA::Long sum = 0;
        *result->value() >>= sum;
        benchmark::DoNotOptimize(sum);
    }
}

// blob takes the wanted length as its argument, so the request is tiny and the reply carries the
// 10 MiB. The byte rate counts that payload only, without headers.
void OctetsResultDriver(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(driverCall("blob", {Value::of(kOctets)}));
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void OctetsResultStatic(benchmark::State &state)
{
    for (auto _ : state) {
        // The _var frees the sequence at the end of each iteration, so allocation and release are
        // both part of the time.
        BridgeTest::Octets_var bytes = setup->stub->blob(kOctets);
        benchmark::DoNotOptimize(bytes->length());
    }
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void OctetsResultDii(benchmark::State &state)
{
    for (auto _ : state) {
        CORBA::Request_var request = setup->stub->_request("blob");
        request->add_in_arg() <<= static_cast<CORBA::Long>(kOctets);
        request->set_return_type(BridgeTest::_tc_Octets);
        request->invoke();
        // The value stays in the request's Any. Nothing is extracted into an Octets, so that step
        // is not in this figure.
        benchmark::DoNotOptimize(request->return_value());
    }
    state.SetBytesProcessed(state.iterations() * kOctets);
}

// The sequence is made once, but inserting it by reference copies it into the request's Any in
// every iteration, a cost that the static call does not have.
void OctetsArgumentDii(benchmark::State &state)
{
    BridgeTest::Octets bytes;
    bytes.length(kOctets);
    for (auto _ : state) {
        CORBA::Request_var request = setup->stub->_request("takeOctets");
        request->add_in_arg() <<= bytes;
        request->set_return_type(CORBA::_tc_long);
        request->invoke();
        benchmark::DoNotOptimize(request->return_value());
    }
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void OctetsArgumentDriver(benchmark::State &state)
{
    // Built before the loop, so that filling 10 MiB is not timed.
    Value bytes = Value::of(std::string(kOctets, 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(driverCall("takeOctets", {bytes}));
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void OctetsArgumentStatic(benchmark::State &state)
{
    BridgeTest::Octets bytes;
    bytes.length(kOctets);
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->stub->takeOctets(bytes));
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void LongsResultDriver(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(driverCall("makeLongs", {Value::of(kLongs)}));
}

void LongsResultStatic(benchmark::State &state)
{
    for (auto _ : state) {
        // Decodes straight into a typed sequence, without a script value per element, which makes
        // it the baseline for LongsResultDriver.
        BridgeTest::Longs_var longs = setup->stub->makeLongs(kLongs);
        benchmark::DoNotOptimize(longs->length());
    }
}

void LongsResultDii(benchmark::State &state)
{
    for (auto _ : state) {
        CORBA::Request_var request = setup->stub->_request("makeLongs");
        request->add_in_arg() <<= static_cast<CORBA::Long>(kLongs);
        request->set_return_type(BridgeTest::_tc_Longs);
        request->invoke();
        // As with the octets, the reply is left in the Any and no Longs is extracted from it.
        benchmark::DoNotOptimize(request->return_value());
    }
}

// Makes no remote call. It builds an array of the same size through the test's Value class, to be
// set beside Longs1M/Result/Driver and the engine floor.
void LongsArray(benchmark::State &state)
{
    for (auto _ : state) {
        Value array = Value::array();
        for (long i = 0; i < kLongs; ++i)
            array.append(Value::of(i));
        benchmark::DoNotOptimize(array);
    }
}

// The floor of the engine's value model: 1 M script integers made and put
// into a table sized for them, one allocation per value and per bucket, then
// destroyed, through the engine calls alone.
void LongsEngineFloor(benchmark::State &state)
{
    namespace e = ::tessarin_engine;
    for (auto _ : state) {
        auto *table = static_cast<e::HashTable *>(e::_emalloc(sizeof(e::HashTable)));
        // With the size given up front the table does not have to grow and rehash while it fills.
        // The destructor wrapper makes the table release each value when it is destroyed.
        e::zend_hash_init(table, kLongs, nullptr, e::zval_ptr_dtor_wrapper, 0);
        for (long i = 0; i < kLongs; ++i) {
            auto *z = static_cast<e::zval *>(e::_emalloc(sizeof(e::zval)));
            // _emalloc returns uninitialised memory, so every field is set by hand. The single
            // reference belongs to the table, so destroying the table frees the value.
            z->refcount = 1;
            z->is_ref = 0;
            z->type = e::IS_LONG;
            z->value.lval = i;
            // The table stores the pointer and not the zval, hence &z and sizeof z.
            e::zend_hash_next_index_insert(table, &z, sizeof z, nullptr);
        }
        benchmark::DoNotOptimize(table);
        // This releases the values and buckets but not the HashTable struct, which came from its
        // own _emalloc and needs the _efree that follows.
        e::zend_hash_destroy(table);
        e::_efree(table);
    }
}

// The floor of reading them: the table walked in order, each integer read.
void LongsEngineReadFloor(benchmark::State &state)
{
    namespace e = ::tessarin_engine;
    // Keeps the array alive for the whole benchmark, since table below is a bare pointer into it.
    Value longs = driverCall("makeLongs", {Value::of(kLongs)});
    e::HashTable *table = longs.raw()->value.ht;
    for (auto _ : state) {
        long sum = 0;
        // A position held outside the table leaves the table's own internal pointer where it was.
        e::HashPosition pos;
        e::zend_hash_internal_pointer_reset_ex(table, &pos);
        void *data = nullptr;
        while (e::zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS) {
            // The table hands out the address of its slot, and the slot holds a zval pointer, so
            // two dereferences lead to the integer.
            sum += (*static_cast<e::zval **>(data))->value.lval;
            e::zend_hash_move_forward_ex(table, &pos);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void LongsArgumentDriver(benchmark::State &state)
{
    // The driver itself makes the array, once and before the loop, so only the argument direction
    // is timed.
    Value longs = driverCall("makeLongs", {Value::of(kLongs)});
    for (auto _ : state)
        benchmark::DoNotOptimize(driverCall("takeLongs", {longs}));
}

void LongsArgumentStatic(benchmark::State &state)
{
    BridgeTest::Longs_var longs = setup->stub->makeLongs(kLongs);
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->stub->takeLongs(longs.in()));
}

// Requests to the repository for `calls` calls of add through the driver.
void reportRoundTrips(long calls)
{
    // Starts from nothing, so that the figures cover exactly the calls made below.
    counts.clear();
    counting = true;
    for (long i = 0; i < calls; ++i)
        driverCall("add", {Value::of(1), Value::of(2)});
    counting = false;
    // The colon belongs to the suffix: with port 2809, an address ending in ":2809" matches and
    // one ending in ":12809" does not.
    std::string irPort = ":" + std::to_string(setup->ird.port());
    for (auto &[peer, operations] : counts) {
        // The length test comes first because the subtraction in compare would wrap round for an
        // address shorter than the suffix.
        bool repository = peer.size() >= irPort.size() &&
                          peer.compare(peer.size() - irPort.size(), irPort.size(), irPort) == 0;
        long total = 0;
        for (auto &[operation, n] : operations)
            total += n;
        // The cast keeps the fraction: 3500 requests over 1000 calls print as 3.5, not 3.
        std::cout << (repository ? "repository" : "peer")
                  << " requests per add call: " << static_cast<double>(total) / calls << " (";
        const char *separator = "";
        for (auto &[operation, n] : operations) {
            std::cout << separator << operation << " " << static_cast<double>(n) / calls;
            separator = ", ";
        }
        std::cout << ")\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // omniORB's default message limit is 2 MB; this process and the peer it
    // starts read the limit from the environment.
    setenv("ORBgiopMaxMsgSize", "268435456", 1);
    // Has to follow setenv, because its members start the peer and the ORB, and both read the
    // limit when they start.
    Setup world;
    setup = &world;
    // Only once the ORB is up.
    omniORB::getInterceptors()->clientSendRequest.add(countRequest);

    // Registered at run time and run below, when world is complete and setup points to it.
    benchmark::RegisterBenchmark("Add/Driver", AddDriver);
    benchmark::RegisterBenchmark("Add/Static", AddStatic);
    benchmark::RegisterBenchmark("Add/Dii", AddDii);
    benchmark::RegisterBenchmark("Add/RawEquivalent", AddRawEquivalent);
    benchmark::RegisterBenchmark("Octets10M/Result/Driver", OctetsResultDriver);
    benchmark::RegisterBenchmark("Octets10M/Result/Static", OctetsResultStatic);
    benchmark::RegisterBenchmark("Octets10M/Result/Dii", OctetsResultDii);
    benchmark::RegisterBenchmark("Octets10M/Argument/Driver", OctetsArgumentDriver);
    benchmark::RegisterBenchmark("Octets10M/Argument/Dii", OctetsArgumentDii);
    benchmark::RegisterBenchmark("Octets10M/Argument/Static", OctetsArgumentStatic);
    benchmark::RegisterBenchmark("Longs1M/Result/Driver", LongsResultDriver)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Longs1M/Result/Static", LongsResultStatic)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Longs1M/Result/Dii", LongsResultDii)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Longs1M/ArrayOnly", LongsArray)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Longs1M/EngineFloor", LongsEngineFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Longs1M/EngineReadFloor", LongsEngineReadFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Longs1M/Argument/Driver", LongsArgumentDriver)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Longs1M/Argument/Static", LongsArgumentStatic)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    // Runs after the timed benchmarks, so that counting stays off while they are measured.
    reportRoundTrips(1000);

    // The proxy is released before its request, and both while the host and the ORB still exist.
    // The rest of world goes when main returns.
    world.proxy = Value();
    world.request.reset();
    setup = nullptr;
    benchmark::Shutdown();
    return 0;
}
