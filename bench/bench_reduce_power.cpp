// SUM (+ REDUCE) of 10,000,000 integers against the same over reals: both by
// REDUCE's own loop, whatever the integer cells' representation and marks
// (here as INTERVAL, RESHAPE or a BOOLEAN test leaves them).
// x 2 POWER (SQUARE) of 10,000,000 reals against x x MULTIPLY: bases whose
// square is exact are multiplied, the others go to pow.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/structural.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10000000;

// + REDUCE of the value, taken afresh on each pass.
void sumpasses(benchmark::State& state, DataElement argument) {
    DataElement record = benchvalues::oprecord(op::REDUCE);
    record.operand = op::ADD;
    for (auto _ : state) {
        stack[1] = argument;
        referencepoint(&stack[1]);
        DataElement* sp = &stack[1];
        reduce(&sp, &record, quads[0]);
        benchmark::DoNotOptimize(stack[1].data[0].value.i[0]);
        dereferencepoint(&stack[1]);
        std::memset(static_cast<void*>(&stack[1]), 0, sizeof(DataElement));
    }
    dereferencepoint(&argument);
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}

void BM_SumReals(benchmark::State& state) {
    sumpasses(state, benchvalues::realvector(N, [](uint32_t i) { return 0.5 + i; }));
}
BENCHMARK(BM_SumReals)->Unit(benchmark::kMillisecond);

// Integers with the representation and marks of range (1), BOOLEAN (2) or plain (0) cells.
void BM_SumIntegers(benchmark::State& state) {
    DataElement e = benchvalues::integervector(N, [](uint32_t i) { return int64_t(i) + 1; });
    const uint16_t rep = state.range(0) == 2 ? uint16_t{BOOLEAN} : uint16_t{NUMBER};
    for (uint32_t i = 0; i < N; ++i) {
        if (rep == BOOLEAN) e.data[i].value.i[0] = i & 1;
        e.data[i].representation = rep;
        if (state.range(0) == 1) e.data[i].marks = PROBABLE;
    }
    sumpasses(state, e);
}
BENCHMARK(BM_SumIntegers)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Bases: whole numbers and quarters (exact squares), or reals of full
// precision (a square that rounds: pow).
double exactbase(uint32_t i) { return (i % 100000) * 0.25 - 1000; }
std::vector<double> fullbases() {
    std::mt19937_64 g(3);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    std::vector<double> v(N);
    for (double& x : v) x = u(g);
    return v;
}

// The left operand refilled before each timed pass (the result overwrites it).
template <class Base>
void powerpasses(benchmark::State& state, uint16_t code, DataElement right, Base base) {
    benchvalues::HeldOperands o(code, benchvalues::realvector(N, base), right);
    for (auto _ : state) {
        state.PauseTiming();
        Cell* l = stack[1].data;
        for (uint32_t i = 0; i < N; ++i) setreal(&l[i], base(i));
        stack[1].flags = shapeflags(1, N) | HASREAL;
        state.ResumeTiming();
        o.run1();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}

void BM_SquareExact(benchmark::State& state) {
    powerpasses(state, op::POWER, benchvalues::integerscalar(2), exactbase);
}
BENCHMARK(BM_SquareExact)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SquareRounded(benchmark::State& state) {
    static const std::vector<double> b = fullbases();
    powerpasses(state, op::POWER, benchvalues::integerscalar(2), [](uint32_t i) { return b[i]; });
}
BENCHMARK(BM_SquareRounded)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bases multiplied by a vector of the same values: MULTIPLY's speed.
void BM_MultiplyExact(benchmark::State& state) {
    powerpasses(state, op::MULTIPLY, benchvalues::realvector(N, exactbase), exactbase);
}
BENCHMARK(BM_MultiplyExact)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
