// add(2, 3) on a Demo::Calculator served by a PHP script through the module
// and on one served by a plain omniORB servant, in interleaved runs of one
// client. The IOR files come first on the command line:
//
//   bench_served <php-served.ior> <static.ior> [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "calculator.hh"

namespace {

Demo::Calculator_var served;
Demo::Calculator_var plain;

Demo::Calculator_ptr calculatorAt(CORBA::ORB_ptr orb, const char *iorPath)
{
    std::ifstream in(iorPath);
    std::string ior;
    std::getline(in, ior);
    CORBA::Object_var obj = orb->string_to_object(ior.c_str());
    return Demo::Calculator::_narrow(obj.in());
}

void callAdd(benchmark::State &state, Demo::Calculator_ptr calculator)
{
    for (auto _ : state) {
        if (calculator->add(2, 3) != 5) {
            state.SkipWithError("wrong sum");
            break;
        }
    }
}

void AddServedByScript(benchmark::State &state)
{
    callAdd(state, served.in());
}

void AddServedByServant(benchmark::State &state)
{
    callAdd(state, plain.in());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_served <php-served.ior> <static.ior> [options]\n");
        return 2;
    }
    int orbArgc = 1;
    CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, argv);
    served = calculatorAt(orb.in(), argv[1]);
    plain = calculatorAt(orb.in(), argv[2]);
    // The benchmark library sees the program name and the options only.
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Add/ServedByScript", AddServedByScript)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Add/ServedByServant", AddServedByServant)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    served = Demo::Calculator::_nil();
    plain = Demo::Calculator::_nil();
    orb->destroy();
    return 0;
}
