// CIRCULAR under one code (SIN, ATAN) on a 10,000,000-element real vector:
// serial, split over the coprocessors, and against a plain loop of the
// library function over an array of doubles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10'000'000;

double valueat(uint32_t i) { return -2.0 + i * 4e-7; }

// The values are held by the stack alone; the code is a fresh scalar each time.
struct Operands {
    DataElement values = benchvalues::realvector(N, valueat);
    DataElement record = benchvalues::oprecord(op::CIRCULAR);
    Operands() { benchvalues::warmup(N); }
    ~Operands() {
        wait_for_coprocessors();
        dereferencepoint(&values);
        std::memset(static_cast<void*>(&stack[1]), 0, 2 * sizeof(DataElement));
    }
    void run(int64_t code) {
        stack[1] = values;
        referencepoint(&stack[1]);
        stack[2] = benchvalues::integerscalar(code);
        DataElement* sp = &stack[2];
        dyadicdriver(op::CIRCULAR)(&sp, &record, quads[0], 0);
        wait_for_coprocessors();
        dereferencepoint(&stack[1]);
    }
};

void BM_CircularSerial(benchmark::State& state) {
    Operands o;
    for (auto _ : state) o.run(state.range(0));
}
BENCHMARK(BM_CircularSerial)->Arg(1)->Arg(-3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library function over a plain array of doubles.
void BM_CircularPlainLoop(benchmark::State& state) {
    std::vector<double> in(N), out(N);
    for (uint32_t i = 0; i < N; ++i) in[i] = valueat(i);
    const bool sine = state.range(0) == 1;
    for (auto _ : state) {
        if (sine)
            for (uint32_t i = 0; i < N; ++i) out[i] = std::sin(in[i]);
        else
            for (uint32_t i = 0; i < N; ++i) out[i] = std::atan(in[i]);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out[N - 1]);
}
BENCHMARK(BM_CircularPlainLoop)->Arg(1)->Arg(-3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Split over 4 and 8 processors (the main thread and P - 1 coprocessors).
void BM_CircularSplit(benchmark::State& state) {
    startcoprocessors(static_cast<int>(state.range(1)), quads[0]);
    {
        Operands o;
        for (auto _ : state) o.run(state.range(0));
    }
    stopcoprocessors();
}
BENCHMARK(BM_CircularSplit)
    ->Args({1, 4})
    ->Args({-3, 4})
    ->Args({1, 8})
    ->Args({-3, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
