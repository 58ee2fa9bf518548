// The benchmarks' entry point: the hooks every session installs first (the
// split jobs reach their slice workers through one), then the benchmarks.
#include <benchmark/benchmark.h>

#include "machine/startup.h"

int main(int argc, char** argv) {
    installhooks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
