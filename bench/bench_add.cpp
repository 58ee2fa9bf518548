// ADD of two 10,000,000-element real vectors: serial, split over the
// coprocessors, and against a plain loop that reads both operands' cells and
// writes the result cells over the same memory (the streaming limit of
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

DataElement realvector(uint32_t n, double start) {
    return benchvalues::realvector(n, [start](uint32_t i) { return start + i; });
}

DataElement addrecord() { return benchvalues::oprecord(op::ADD); }

// The left operand is held by the stack alone (the sum goes into its block);
// the right one is also held by a "variable", as a named value would be.
struct Operands {
    DataElement right;
    DataElement record = addrecord();
    Operands() {
        stack[1] = realvector(N, 0.5);
        right = realvector(N, 0.25);
    }
    ~Operands() {
        wait_for_coprocessors();
        dereferencepoint(&stack[1]);
        dereferencepoint(&right);
        std::memset(static_cast<void*>(&stack[1]), 0, 2 * sizeof(DataElement));
    }
    void add1() {
        stack[2] = right;
        referencepoint(&stack[2]);
        DataElement* sp = &stack[2];
        add(&sp, &record, quads[0], 0);
        wait_for_coprocessors();
    }
};

void BM_AddSerial(benchmark::State& state) {
    Operands o;
    for (auto _ : state) o.add1();
    benchmark::DoNotOptimize(stack[1].data[N - 1].value.d[0]);
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_AddSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

// The streaming limit: the same reads and writes as the in-place sum.
void BM_PlainLoop(benchmark::State& state) {
    Operands o;
    Cell* l = stack[1].data;
    const Cell* r = o.right.data;
    for (auto _ : state) {
        for (uint32_t i = 0; i < N; ++i) {
            double s = l[i].value.d[0] + r[i].value.d[0];
            setreal(&l[i], s);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Split over P processors (the main thread and P - 1 coprocessors).
void BM_AddSplit(benchmark::State& state) {
    startcoprocessors(static_cast<int>(state.range(0)), quads[0]);
    {
        Operands o;
        for (auto _ : state) o.add1();
    }
    stopcoprocessors();
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK(BM_AddSplit)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both operands shared: every sum makes a new block.
void BM_AddSerialNewBlock(benchmark::State& state) {
    DataElement left = realvector(N, 0.5), right = realvector(N, 0.25);
    DataElement record = addrecord();
    for (auto _ : state) {
        stack[1] = left;
        referencepoint(&stack[1]);
        stack[2] = right;
        referencepoint(&stack[2]);
        DataElement* sp = &stack[2];
        add(&sp, &record, quads[0], 0);
        dereferencepoint(&stack[1]);
    }
    dereferencepoint(&left);
    dereferencepoint(&right);
    std::memset(static_cast<void*>(&stack[1]), 0, 2 * sizeof(DataElement));
}
BENCHMARK(BM_AddSerialNewBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
