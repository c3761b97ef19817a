// The C++ side of bench/php/run: one large-value case against the bridge
// tests' peer through omniORB's static stubs or through plain DII, timed per
// call in this process. Prints the median and the fastest call in
// milliseconds, as large.php does for the same case.
//
//   bench_large_client IOR_FILE static|dii CASE CALLS
//   CASE: longs-result, longs-argument, octets-result, octets-argument
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge_test.hh"

namespace {

// Turns a mode and a case name into one closure that makes a complete call, then times that
// closure in a loop. Both factories accept the same four case names and hand back an empty Call
// for others, so main treats the two modes alike. Argument sequences are filled while the closure
// is being made, which keeps that work out of the timings. The closures hold a plain Echo pointer
// without a reference count, so main's own reference has to outlive them.
constexpr CORBA::Long kLongs = 1000000;
constexpr CORBA::Long kOctets = 10 * 1024 * 1024;

using Call = std::function<void()>;

// The argument values, made once before the calls.
std::shared_ptr<BridgeTest::Longs> longsArgument()
{
    auto longs = std::make_shared<BridgeTest::Longs>();
    longs->length(kLongs);
    // The length is set first because assigning an element does not grow a CORBA sequence.
    for (CORBA::Long i = 0; i < kLongs; ++i)
        (*longs)[i] = i;
    return longs;
}

std::shared_ptr<BridgeTest::Octets> octetsArgument()
{
    auto bytes = std::make_shared<BridgeTest::Octets>();
    bytes->length(kOctets);
    // The cast keeps the low eight bits, so the bytes repeat 0 to 255: index 255 gives 255 and
    // index 256 gives 0 again.
    for (CORBA::Long i = 0; i < kOctets; ++i)
        (*bytes)[i] = static_cast<CORBA::Octet>(i);
    return bytes;
}

Call staticCall(BridgeTest::Echo_ptr echo, const std::string &name)
{
    if (name == "longs-result")
        return [echo] {
            // The _var frees the returned sequence when the lambda ends, so its release counts
            // towards the measured time.
            BridgeTest::Longs_var v = echo->makeLongs(kLongs);
            if (v->length() != static_cast<CORBA::ULong>(kLongs))
                throw CORBA::MARSHAL();
        };
    if (name == "octets-result")
        return [echo] {
            BridgeTest::Octets_var v = echo->blob(kOctets);
            if (v->length() != static_cast<CORBA::ULong>(kOctets))
                throw CORBA::MARSHAL();
        };
    if (name == "longs-argument") {
        auto longs = longsArgument();
        // Copies of the closure share one sequence through the shared_ptr instead of duplicating a
        // million elements.
        return [echo, longs] { echo->takeLongs(*longs); };
    }
    if (name == "octets-argument") {
        auto bytes = octetsArgument();
        return [echo, bytes] { echo->takeOctets(*bytes); };
    }
    return {};
}

// The request as a DII client makes it; results are extracted from the Any,
// as a client reads them.
template <typename Seq>
void diiResult(BridgeTest::Echo_ptr echo, const char *op, CORBA::Long n, CORBA::TypeCode_ptr type)
{
    CORBA::Request_var request = echo->_request(op);
    request->add_in_arg() <<= n;
    // The reply is decoded by this type, so it has to be set before invoke().
    request->set_return_type(type);
    request->invoke();
    // The extracted pointer still belongs to the request's Any: it must not be deleted and is
    // valid only while the request lives.
    const Seq *result = nullptr;
    if (!(request->return_value() >>= result) || result->length() != static_cast<CORBA::ULong>(n))
        throw CORBA::MARSHAL();
}

template <typename Seq> void diiArgument(BridgeTest::Echo_ptr echo, const char *op, const Seq &v)
{
    CORBA::Request_var request = echo->_request(op);
    // Inserting by reference copies the whole sequence into the Any, so every timed call includes
    // that copy.
    request->add_in_arg() <<= v;
    request->set_return_type(CORBA::_tc_long);
    request->invoke();
}

Call diiCall(BridgeTest::Echo_ptr echo, const std::string &name)
{
    if (name == "longs-result")
        return [echo] {
            diiResult<BridgeTest::Longs>(echo, "makeLongs", kLongs, BridgeTest::_tc_Longs);
        };
    if (name == "octets-result")
        return [echo] {
            diiResult<BridgeTest::Octets>(echo, "blob", kOctets, BridgeTest::_tc_Octets);
        };
    if (name == "longs-argument") {
        auto longs = longsArgument();
        return [echo, longs] { diiArgument(echo, "takeLongs", *longs); };
    }
    if (name == "octets-argument") {
        auto bytes = octetsArgument();
        return [echo, bytes] { diiArgument(echo, "takeOctets", *bytes); };
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IOR_FILE static|dii CASE CALLS\n", argv[0]);
        return 2;
    }
    std::string ior;
    std::ifstream(argv[1]) >> ior;
    std::string mode = argv[2];
    int calls = std::stoi(argv[4]);
    // The ORB is shown the program name alone and never parses the benchmark's own arguments.
    int orbArgc = 1;
    char *orbArgv[] = {argv[0], nullptr};
    CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, orbArgv);
    int rc = 0;
    try {
        CORBA::Object_var obj = orb->string_to_object(ior.c_str());
        BridgeTest::Echo_var echo = BridgeTest::Echo::_narrow(obj.in());
        Call call = mode == "dii" ? diiCall(echo.in(), argv[3]) : staticCall(echo.in(), argv[3]);
        if (!call) {
            std::fprintf(stderr, "unknown case %s\n", argv[3]);
            return 2;
        }
        call(); // connection, first pages
        std::vector<double> ms;
        for (int i = 0; i < calls; ++i) {
            auto start = std::chrono::steady_clock::now();
            call();
            std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            ms.push_back(took.count());
        }
        std::sort(ms.begin(), ms.end());
        // After sorting, index size / 2 is the middle of an odd count and the upper middle of an
        // even one: 5 calls read index 2, and so do 4.
        std::printf("%.3f %.3f\n", ms[ms.size() / 2], ms.front());
    } catch (const CORBA::Exception &e) {
        std::fprintf(stderr, "%s\n", e._name());
        rc = 1;
    }
    // The object references were released at the end of the try block, before the ORB goes away.
    orb->destroy();
    return rc;
}
