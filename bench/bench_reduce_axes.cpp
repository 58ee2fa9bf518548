// + REDUCE against + REDUCELASTAXIS of a (1000 10000) matrix of integers (as
// 10000000 INTERVAL (1000 10000) RESHAPE leaves it): both read the same 400 MB
// of cells once. The yardstick is a plain read of the same cells in memory
// order, the most either reduction could reach.
// Also the release of a value holding 1,000,000 distinct nested sub-arrays.
#include <benchmark/benchmark.h>

#include <cstring>

#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/structural.h"
#include "benchvalues.h"

namespace {

constexpr int64_t ROWS = 1000, COLUMNS = 10000;
constexpr uint32_t N = ROWS * COLUMNS;

// The matrix, axis 0 (1000 long) varying fastest; cell i holds i + 1.
DataElement matrix() {
    DataElement e = benchvalues::integervector(N, [](uint32_t i) { return int64_t(i) + 1; });
    release(e.shape);
    const int64_t lengths[2] = {ROWS, COLUMNS};
    e.rank = 2;
    e.shape = makeshape(2, lengths);
    e.flags = shapeflags(2, N) | HASINTEGER;
    return e;
}

// The reduction `word` with ADD of the matrix, taken afresh on each pass.
void reducepasses(benchmark::State& state, uint16_t word) {
    DataElement argument = matrix();
    DataElement record = benchvalues::oprecord(word);
    record.operand = op::ADD;
    for (auto _ : state) benchvalues::reducepass(argument, record);
    dereferencepoint(&argument);
    state.SetBytesProcessed(int64_t(state.iterations()) * N * int64_t(sizeof(Cell)));
}

void BM_ReduceFirstAxis(benchmark::State& state) { reducepasses(state, op::REDUCE); }
BENCHMARK(BM_ReduceFirstAxis)->Unit(benchmark::kMillisecond);

void BM_ReduceLastAxis(benchmark::State& state) { reducepasses(state, op::REDUCELASTAXIS); }
BENCHMARK(BM_ReduceLastAxis)->Unit(benchmark::kMillisecond);

// The yardstick: every cell of the matrix read once, in memory order.
void BM_ReadMatrixCells(benchmark::State& state) {
    DataElement argument = matrix();
    const Cell* c = argument.data;
    for (auto _ : state) {
        int64_t s0 = 0, s1 = 0;
        for (uint32_t i = 0; i + 1 < N; i += 2) {
            s0 += c[i].value.i[0];
            s1 += c[i + 1].value.i[0];
        }
        benchmark::DoNotOptimize(s0 + s1);
    }
    dereferencepoint(&argument);
    state.SetBytesProcessed(int64_t(state.iterations()) * N * int64_t(sizeof(Cell)));
}
BENCHMARK(BM_ReadMatrixCells)->Unit(benchmark::kMillisecond);

// A vector of 1,000,000 cells, each holding a 2-cell integer vector of its own.
DataElement millionnested() {
    constexpr uint32_t M = 1000000;
    DataElement e = benchvalues::vectorof(M, STRUCTURED | ISSTRUCTURE);
    for (uint32_t i = 0; i < M; ++i) {
        DataElement* sub = newsubarray();
        *sub = benchvalues::integervector(2, [i](uint32_t k) { return int64_t(i + k); });
        std::memset(static_cast<void*>(&e.data[i]), 0, sizeof(Cell));
        e.data[i].kind = KSUBARRAY;
        e.data[i].value.p[0] = sub;
    }
    e.depth = 2;
    return e;
}

// Only the release is timed.
void BM_ReleaseMillionNested(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        DataElement e = millionnested();
        state.ResumeTiming();
        dereferencepoint(&e);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_ReleaseMillionNested)->Unit(benchmark::kMillisecond);

}  // namespace
