// The ordering comparisons on two 10,000,000-element real vectors: each
// function serial and split over the coprocessors, against a plain loop that
// reads both operands' cells and writes 0/1 integer cells over the left ones
// (the streaming limit of 40-byte cells).
#include <benchmark/benchmark.h>

#include <cstring>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10000000;

const uint16_t functions[] = {op::LESS, op::NOTLESS, op::GREATER, op::NOTGREATER};

void BM_CompareSerial(benchmark::State& state) {
    benchvalues::DyadicRun o(functions[state.range(0)], N);
    for (auto _ : state) o.once(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_CompareSerial)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streaming limit: the same reads and writes as the in-place comparison.
void BM_ComparePlainLoop(benchmark::State& state) {
    auto left = [](uint32_t i) { return (i % 5) * 0.75; };
    benchvalues::truthstreaming(
        state, benchvalues::realvector(N, left), benchvalues::realvector(N, [](uint32_t i) { return (i % 7) * 0.5; }),
        [](const Cell& l, const Cell& r) { return l.value.d[0] < r.value.d[0]; },
        [left](DataElement& e) {
            for (uint32_t i = 0; i < N; ++i) setreal(&e.data[i], left(i));
        });
}
BENCHMARK(BM_ComparePlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Split over P processors (the main thread and P - 1 coprocessors).
void BM_CompareSplit(benchmark::State& state) {
    startcoprocessors(static_cast<int>(state.range(1)), quads[0]);
    {
        benchvalues::DyadicRun o(functions[state.range(0)], N);
        for (auto _ : state) o.once(state);
    }
    stopcoprocessors();
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_CompareSplit)
    ->ArgsProduct({{0, 1, 2, 3}, {5, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
