// AND and OR of two 10,000,000-element boolean vectors: serial and split over
// the coprocessors, against a plain loop that reads both operands' cells and
// writes BOOLEAN integer cells over the left ones (the streaming limit of
// 40-byte cells).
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

const uint16_t functions[] = {op::AND, op::OR};

bool lefttrue(uint32_t i) { return i % 3 != 0; }
bool righttrue(uint32_t i) { return i % 5 < 2; }

// The left operand is held by the stack alone (the result goes into its
// block); the right one is also held by a "variable". A boolean result stays
// a boolean operand, so the left one is not refilled between runs.
struct Operands : benchvalues::HeldOperands {
    explicit Operands(uint16_t opcode)
        : HeldOperands(opcode, benchvalues::booleanvector(N, lefttrue), benchvalues::booleanvector(N, righttrue)) {}
};

void BM_ConnectiveSerial(benchmark::State& state) {
    Operands o(functions[state.range(0)]);
    for (auto _ : state) o.run1();
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_ConnectiveSerial)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streaming limit: the same reads and writes as the in-place AND.
void BM_ConnectivePlainLoop(benchmark::State& state) {
    benchvalues::truthstreaming(state, benchvalues::booleanvector(N, lefttrue), benchvalues::booleanvector(N, righttrue),
                                [](const Cell& l, const Cell& r) { return (l.value.i[0] > 0) & (r.value.i[0] > 0); });
}
BENCHMARK(BM_ConnectivePlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Split over P processors (the main thread and P - 1 coprocessors).
void BM_ConnectiveSplit(benchmark::State& state) {
    startcoprocessors(static_cast<int>(state.range(1)), quads[0]);
    {
        Operands o(functions[state.range(0)]);
        for (auto _ : state) o.run1();
    }
    stopcoprocessors();
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_ConnectiveSplit)->ArgsProduct({{0, 1}, {4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
