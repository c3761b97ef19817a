// The C++ side of bench/module/run: N calls on a Demo::Calculator through
// omniORB's static stubs or through DII, after a warm-up; prints the time
// per call in nanoseconds.
//
//   bench_calls_client <ior-file> static-add|dii-add|static-sum|dii-sum N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "calculator.hh"

namespace {

// Each call variant checks its own answer, so main can stop on a wrong result instead of timing
// it.
bool staticAdd(Demo::Calculator_ptr calculator)
{
    return calculator->add(2, 3) == 5;
}

bool staticSum(Demo::Calculator_ptr calculator)
{
    Demo::Pair pair;
    pair.a = 40;
    pair.b = 2;
    return calculator->sum(pair) == 42;
}

// A request made per call, typed by hand: what a DII client without a
// repository does.
bool diiAdd(Demo::Calculator_ptr calculator)
{
    CORBA::Request_var request = calculator->_request("add");
    request->add_in_arg() <<= CORBA::Long(2);
    request->add_in_arg() <<= CORBA::Long(3);
    // The reply is decoded by this type, so it is set before invoke.
    request->set_return_type(CORBA::_tc_long);
    request->invoke();
    CORBA::Long result = 0;
    // Extraction yields false if the Any holds another type, and result is compared only after it
    // succeeds.
    return (request->return_value() >>= result) && result == 5;
}

bool diiSum(Demo::Calculator_ptr calculator)
{
    Demo::Pair pair;
    pair.a = 40;
    pair.b = 2;
    CORBA::Request_var request = calculator->_request("sum");
    // The whole struct goes in as one argument, with its TypeCode coming from the generated code.
    request->add_in_arg() <<= pair;
    request->set_return_type(CORBA::_tc_long);
    request->invoke();
    CORBA::Long result = 0;
    return (request->return_value() >>= result) && result == 42;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_calls_client <ior-file> "
                             "static-add|dii-add|static-sum|dii-sum N\n");
        return 2;
    }
    // Shows the ORB the program name only, so it leaves this program's own arguments alone.
    int orbArgc = 1;
    CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, argv);
    std::ifstream in(argv[1]);
    std::string ior;
    std::getline(in, ior);
    CORBA::Object_var obj = orb->string_to_object(ior.c_str());
    Demo::Calculator_var calculator = Demo::Calculator::_narrow(obj.in());
    const std::string mode = argv[2];
    // An unknown mode leaves the function empty, which the test below catches before anything is
    // called.
    std::function<bool(Demo::Calculator_ptr)> call = mode == "static-add"   ? staticAdd
                                                     : mode == "dii-add"    ? diiAdd
                                                     : mode == "static-sum" ? staticSum
                                                     : mode == "dii-sum"    ? diiSum
                                                                            : nullptr;
    if (!call) {
        std::fprintf(stderr, "bench_calls_client: unknown mode %s\n", argv[2]);
        return 2;
    }
    const long n = std::atol(argv[3]);
    // The added 1 guarantees a call even for a small N, so that the connection is open before the
    // clock starts: N = 1000 gives 101 calls, N = 5 gives one. Results are not checked here.
    for (long i = 0; i < n / 10 + 1; ++i)
        call(calculator.in());
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        if (!call(calculator.in())) {
            std::fprintf(stderr, "bench_calls_client: wrong result\n");
            return 1;
        }
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The bare number is all that goes to standard output; messages go to standard error.
    std::printf("%.0f\n", std::chrono::duration<double, std::nano>(elapsed).count() / n);
    orb->destroy();
    return 0;
}
