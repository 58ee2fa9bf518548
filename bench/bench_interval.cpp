// INTERVAL of 10,000,000 elements: serial, split over the coprocessors, and
// the time to obtain and write that many cells (the limit INTERVAL is held to).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "parallel/coprocessor.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"
#include "structural/structural.h"

namespace {

constexpr uint32_t N = 10'000'000;

DataElement intervalrecord() { return benchvalues::oprecord(op::INTERVAL); }

// The argument: the integer scalar N, or the real range 0 .. N/4 by 0.25.
DataElement argument(bool real) {
    if (!real) return benchvalues::integerscalar(N);
    // The real argument is a three-element vector of start, end and step: 0, (N - 1) * 0.25 =
    // 2499999.75 and 0.25, which gives (2499999.75 - 0) / 0.25 + 1 = N elements, the same count as
    // the integer case.
    const double range[3] = {0.0, (N - 1) * 0.25, 0.25};
    return benchvalues::realvector(3, [&range](uint32_t i) { return range[i]; });
}

// A new block of N cells written one by one, as a fill writes them.
void BM_WriteCells(benchmark::State& state) {
    benchvalues::warmup(N);
    for (auto _ : state) {
        Cell* c = newcells(N);
        // Every field of each cell is written, with the integers 1 to N, so the loop pays for full
        // 40-byte cells.
        for (uint32_t i = 0; i < N; ++i) {
            c[i].kind = KINTEGER;
            c[i].representation = CARTESIAN;
            c[i].marks = 0;
            c[i].name = nullptr;
            c[i].value.i[0] = i + 1;
            c[i].value.i[1] = 0;
            c[i].value.i[2] = 0;
        }
        benchmark::ClobberMemory();
        // The block is obtained and released inside the timed loop, so each iteration times a
        // fresh allocation as well as the writes.
        release(c);
    }
    state.SetItemsProcessed(state.iterations() * N);
}

void run(benchmark::State& state, bool real, int P) {
    initquads();
    benchvalues::warmup(N);
    // With P of 1 no coprocessors are started and INTERVAL runs serially on the main thread.
    if (P > 1) startcoprocessors(P, quads[0]);
    DataElement record = intervalrecord();
    // This local two-element array shadows the global stack; the argument goes into element 1 and
    // sp points at it.
    DataElement stack[2]{};
    for (auto _ : state) {
        stack[1] = argument(real);
        DataElement* sp = stack + 1;
        interval(&sp, &record, quads[0]);
        // The wait keeps the coprocessors' share of the fill inside the timed run, before the
        // result at stack[1] is released.
        wait_for_coprocessors();
        benchmark::ClobberMemory();
        // Releasing the result is left out of the timing.
        state.PauseTiming();
        dereferencepoint(stack + 1);
        state.ResumeTiming();
    }
    if (P > 1) stopcoprocessors();
    state.SetItemsProcessed(state.iterations() * N);
}

void BM_IntervalSerial(benchmark::State& state) { run(state, false, 1); }
void BM_IntervalSplit(benchmark::State& state) { run(state, false, static_cast<int>(state.range(0))); }
void BM_IntervalRealSerial(benchmark::State& state) { run(state, true, 1); }
void BM_IntervalRealSplit(benchmark::State& state) { run(state, true, static_cast<int>(state.range(0))); }

// hardware_concurrency may return 0 when the count is unknown, so at least 2 processors are used.
int cores() { return std::max(2, static_cast<int>(std::thread::hardware_concurrency())); }

}  // namespace

BENCHMARK(BM_WriteCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntervalSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntervalSplit)->Arg(4)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntervalRealSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntervalRealSplit)->Arg(4)->Arg(cores())->Unit(benchmark::kMillisecond)->UseRealTime();
