// The reduction and reordering words against plain loops over the same cells:
// + REDUCE of 10,000,000 reals against a loop that reads every cell once (the
// streaming limit); REVERSE and TRANSPOSE of a 3,000 by 3,000 matrix and
// CATENATE of two 5,000,000-cell vectors against a plain copy of the cells.
#include <benchmark/benchmark.h>

#include <cstring>

#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/structural.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10000000;
constexpr int64_t SIDE = 3000;

DataElement reals(uint32_t n) {
    return benchvalues::realvector(n, [](uint32_t i) { return 0.5 + i; });
}

DataElement matrix() {
    DataElement e = reals(static_cast<uint32_t>(SIDE * SIDE));
    int64_t lengths[2] = {SIDE, SIDE};
    release(e.shape);
    e.shape = makeshape(2, lengths);
    e.rank = 2;
    e.flags = (e.flags & ~SHAPEFLAGS) | ISARRAY;
    return e;
}

void clearslots(int n) {
    for (int i = 1; i <= n; i++) dereferencepoint(&stack[i]);
    std::memset(static_cast<void*>(&stack[1]), 0, n * sizeof(DataElement));
}

void BM_ReduceAdd(benchmark::State& state) {
    DataElement record = benchvalues::oprecord(op::REDUCE);
    record.operand = op::ADD;
    DataElement argument = reals(N);
    for (auto _ : state) {
        stack[1] = argument;
        referencepoint(&stack[1]);
        DataElement* sp = &stack[1];
        reduce(&sp, &record, quads[0]);
        benchmark::DoNotOptimize(stack[1].data[0].value.d[0]);
        clearslots(1);
    }
    dereferencepoint(&argument);
}
BENCHMARK(BM_ReduceAdd)->Unit(benchmark::kMillisecond);

void BM_StreamCells(benchmark::State& state) {
    DataElement argument = reals(N);
    for (auto _ : state) {
        double s = 0;
        const Cell* c = argument.data;
        for (uint32_t i = 0; i < N; i++) s = s + c[i].value.d[0];
        benchmark::DoNotOptimize(s);
    }
    dereferencepoint(&argument);
}
BENCHMARK(BM_StreamCells)->Unit(benchmark::kMillisecond);

// A copy of n cells into a new block, the block given back.
void copycellsonce(const DataElement& from, uint32_t n) {
    Cell* c = newcells(n);
    std::memcpy(static_cast<void*>(c), from.data, static_cast<size_t>(n) * sizeof(Cell));
    benchmark::DoNotOptimize(c);
    release(c);
}

void BM_CopyMatrix(benchmark::State& state) {
    DataElement m = matrix();
    copycellsonce(m, m.count);  // the first touch of a block this size is not the copy
    for (auto _ : state) copycellsonce(m, m.count);
    dereferencepoint(&m);
}
BENCHMARK(BM_CopyMatrix)->Unit(benchmark::kMillisecond);

// The matrix is also held elsewhere (as a variable would hold it), so that
// REVERSE makes a new block as TRANSPOSE always does.
template <void (*F)(DataElement**, DataElement*, DataElement*)>
void reorder(benchmark::State& state, uint16_t code) {
    DataElement record = benchvalues::oprecord(code);
    DataElement m = matrix();
    for (auto _ : state) {
        stack[1] = m;
        referencepoint(&stack[1]);
        DataElement* sp = &stack[1];
        F(&sp, &record, quads[0]);
        benchmark::DoNotOptimize(stack[1].data);
        clearslots(1);
    }
    dereferencepoint(&m);
}
void BM_Reverse(benchmark::State& state) { reorder<mirror>(state, op::REVERSE); }
void BM_Transpose(benchmark::State& state) { reorder<transpose>(state, op::TRANSPOSE); }
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transpose)->Unit(benchmark::kMillisecond);

void BM_CopyVectors(benchmark::State& state) {
    DataElement v = reals(N);
    copycellsonce(v, N);
    for (auto _ : state) copycellsonce(v, N);
    dereferencepoint(&v);
}
BENCHMARK(BM_CopyVectors)->Unit(benchmark::kMillisecond);

// Both vectors shared with another holder: the result is a new block.
void BM_Catenate(benchmark::State& state) {
    DataElement record = benchvalues::oprecord(op::CATENATE);
    DataElement left = reals(N / 2), right = reals(N / 2);
    for (auto _ : state) {
        stack[1] = left;
        stack[2] = right;
        referencepoint(&stack[1]);
        referencepoint(&stack[2]);
        DataElement* sp = &stack[2];
        catenate(&sp, &record, quads[0]);
        benchmark::DoNotOptimize(stack[1].data);
        clearslots(2);
    }
    dereferencepoint(&left);
    dereferencepoint(&right);
}
BENCHMARK(BM_Catenate)->Unit(benchmark::kMillisecond);

}  // namespace
