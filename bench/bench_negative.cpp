// NEGATIVE of a 10,000,000-element real vector: serial (in place and into a
// new block), split over the coprocessors, and the streaming limit of its cells (a plain loop that reads
// and writes the same 40-byte cells).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "parallel/coprocessor.h"
#include "monadic/monadic.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10'000'000;

DataElement realvector(uint32_t n) {
    return benchvalues::realvector(n, [](uint32_t i) { return i * 0.25; });
}

DataElement negativerecord() { return benchvalues::oprecord(op::NEGATIVE); }

void BM_StreamingLimit(benchmark::State& state) {
    DataElement e = realvector(N);
    Cell* c = e.data;
    for (auto _ : state) {
        // Every cell's cache lines are read and written back, as by any loop over the cells.
        for (uint32_t i = 0; i < N; ++i) c[i].value.d[0] = -c[i].value.d[0];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    dereferencepoint(&e);
}

void BM_NegativeSerial(benchmark::State& state) {
    initquads();
    DataElement e = realvector(N);
    DataElement record = negativerecord();
    for (auto _ : state) {
        negative(&e, &record, quads[0], 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    dereferencepoint(&e);
}

// The operand also held elsewhere (as after DUP): every negation makes a new block.
void BM_NegativeSerialNewBlock(benchmark::State& state) {
    initquads();
    DataElement e = realvector(N);
    DataElement record = negativerecord();
    for (auto _ : state) {
        DataElement top = e;
        referencepoint(&top);
        negative(&top, &record, quads[0], 0);
        benchmark::ClobberMemory();
        dereferencepoint(&top);
    }
    state.SetItemsProcessed(state.iterations() * N);
    dereferencepoint(&e);
}

void BM_NegativeSplit(benchmark::State& state) {
    initquads();
    int P = static_cast<int>(state.range(0));
    startcoprocessors(P, quads[0]);
    DataElement e = realvector(N);
    DataElement record = negativerecord();
    for (auto _ : state) {
        negative(&e, &record, quads[0], 0);
        wait_for_coprocessors();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    dereferencepoint(&e);
    stopcoprocessors();
}

int coprocessorcount() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
}

}  // namespace

BENCHMARK(BM_StreamingLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NegativeSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NegativeSerialNewBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NegativeSplit)->Arg(4)->Arg(coprocessorcount())->Unit(benchmark::kMillisecond)->UseRealTime();
