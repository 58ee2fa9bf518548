// STRONGAND of two 10,000,000-element real vectors: serial, split over the
// coprocessors, and against a plain loop that reads both operands' cells and
// writes the result cells over the same memory (the streaming limit of
// 40-byte cells).
#include <benchmark/benchmark.h>

#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10000000;

DataElement truthvector(double start) {
    return benchvalues::realvector(N, [start](uint32_t i) { return start + (i % 97) / 100.0; });
}

struct Operands : benchvalues::HeldOperands {
    Operands() : HeldOperands(op::STRONGAND, truthvector(0.25), truthvector(0.5)) {}
};

void BM_StrongAndSerial(benchmark::State& state) {
    Operands o;
    for (auto _ : state) o.run1();
    benchmark::DoNotOptimize(stack[1].data[N - 1].value.d[0]);
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_StrongAndSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streaming limit: the same reads and writes as the in-place result, with
// the clamp of the conjunction.
void BM_StrongAndPlainLoop(benchmark::State& state) {
    Operands o;
    Cell* l = stack[1].data;
    const Cell* r = o.right.data;
    for (auto _ : state) {
        for (uint32_t i = 0; i < N; ++i) {
            const double s = (l[i].value.d[0] + r[i].value.d[0]) - 1.0;
            setreal(&l[i], s < 0 ? 0.0 : s);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_StrongAndPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Split over P processors (the main thread and P - 1 coprocessors).
void BM_StrongAndSplit(benchmark::State& state) {
    startcoprocessors(static_cast<int>(state.range(0)), quads[0]);
    {
        Operands o;
        for (auto _ : state) o.run1();
    }
    stopcoprocessors();
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_StrongAndSplit)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
