// The C++ side of bench/module/fanout: N calls of sleep(MS) on a
// DeferredTest::Sleeper through omniORB's static stubs, one after another,
// after a warm-up; prints the milliseconds taken.
//
//   bench_fanout_client <ior-file> N MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "deferred_test.hh"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_fanout_client IOR_FILE N MS\n");
        return 2;
    }
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    std::ifstream file(argv[1]);
    std::string ior;
    file >> ior;
    const long n = std::atol(argv[2]);
    const auto ms = static_cast<CORBA::Long>(std::atol(argv[3]));
    CORBA::Object_var object = orb->string_to_object(ior.c_str());
    DeferredTest::Sleeper_var sleeper = DeferredTest::Sleeper::_narrow(object.in());
    sleeper->sleep(0);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i)
        sleeper->sleep(ms);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    orb->destroy();
    return 0;
}
