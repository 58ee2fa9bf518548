// The equality functions on two 10,000,000-element real vectors: each
// function serial and split over the coprocessors. The streaming limit of
// 40-byte cells (both operands read, the left one written over) is
// BM_ComparePlainLoop.
#include <benchmark/benchmark.h>

#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10000000;

const uint16_t functions[] = {op::EQUIVALENT, op::NOTEQUIVALENT, op::IDENTICAL, op::NOTIDENTICAL};

void BM_EqualSerial(benchmark::State& state) {
    benchvalues::DyadicRun o(functions[state.range(0)], N);
    for (auto _ : state) o.once(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_EqualSerial)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Split over P processors (the main thread and P - 1 coprocessors).
void BM_EqualSplit(benchmark::State& state) {
    startcoprocessors(static_cast<int>(state.range(1)), quads[0]);
    {
        benchvalues::DyadicRun o(functions[state.range(0)], N);
        for (auto _ : state) o.once(state);
    }
    stopcoprocessors();
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_EqualSplit)->ArgsProduct({{0, 1, 2, 3}, {5, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
