// The monadic arithmetic functions on a 10,000,000-element real vector,
// serial and split over the coprocessors, against their baselines: the
// streaming limit of the cells (BM_StreamingLimit, bench_negative.cpp) and,
// for the functions built on one mathematical routine
// (EXPONENTIAL, NATURALLOG, FACTORIAL), that routine over a plain array of
// doubles. Every run starts from the same reals (refilled outside the timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "parallel/coprocessor.h"
#include "monadic/monadic.h"
#include "runtime/numbers.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10'000'000;

// Positive reals that are not whole, below 20 (FACTORIAL stays cheap and exact-free).
inline double sample(uint32_t i) { return 0.005 + (i % 2000) * 0.01; }

void refill(DataElement& e) {
    for (uint32_t i = 0; i < N; ++i) setreal(&e.data[i], sample(i));
    e.flags = shapeflags(1, N) | HASREAL;
}

void run(benchmark::State& state, uint16_t code, int processors) {
    initquads();
    if (processors > 1) startcoprocessors(processors, quads[0]);
    benchvalues::monadicpasses(state, code, benchvalues::realvector(N, sample), refill);
    if (processors > 1) stopcoprocessors();
}

void BM_ArithSerial(benchmark::State& state, uint16_t code) { run(state, code, 1); }
void BM_ArithSplit(benchmark::State& state, uint16_t code) { run(state, code, static_cast<int>(state.range(0))); }

// The routine alone over a plain array of the same values.
template <double (*F)(double)>
void BM_ArithRoutine(benchmark::State& state) {
    std::vector<double> x(N), y(N);
    for (uint32_t i = 0; i < N; ++i) x[i] = sample(i);
    for (auto _ : state) {
        for (uint32_t i = 0; i < N; ++i) y[i] = F(x[i]);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(y.data());
    state.SetItemsProcessed(state.iterations() * N);
}
double expof(double v) { return std::exp(v); }
double logof(double v) { return std::log(v); }

int coprocessorcount() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)); }

}  // namespace

BENCHMARK_TEMPLATE(BM_ArithRoutine, expof)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ArithRoutine, logof)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ArithRoutine, factor)->Unit(benchmark::kMillisecond)->UseRealTime();

#define ARITHMETIC_BENCH(OP)                                                                             \
    BENCHMARK_CAPTURE(BM_ArithSerial, OP, op::OP)->Unit(benchmark::kMillisecond)->UseRealTime();               \
    BENCHMARK_CAPTURE(BM_ArithSplit, OP, op::OP)->Arg(4)->Arg(coprocessorcount())->Unit(benchmark::kMillisecond)->UseRealTime();

ARITHMETIC_BENCH(CONJUGATE)
ARITHMETIC_BENCH(SIGNUM)
ARITHMETIC_BENCH(DIRECTION)
ARITHMETIC_BENCH(RECIPROCAL)
ARITHMETIC_BENCH(MAGNITUDE)
ARITHMETIC_BENCH(FLOOR)
ARITHMETIC_BENCH(CEILING)
ARITHMETIC_BENCH(TRUNCATE)
ARITHMETIC_BENCH(EXPONENTIAL)
ARITHMETIC_BENCH(NATURALLOG)
ARITHMETIC_BENCH(PITIMES)
ARITHMETIC_BENCH(FACTORIAL)
