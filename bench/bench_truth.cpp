// NOT, BOOLEAN, the representation tests and ROLL on 10,000,000 cells, in
// place, against the streaming limit of bench_negative.cpp (a plain loop that
// reads and writes the same 40-byte cells). Functions that change the kind of
// their cells get their real argument back, untimed, before every run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "parallel/coprocessor.h"
#include "monadic/monadic.h"
#include "runtime/numbers.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10'000'000;

// Reals in [0, 1] that never fall on one half (no draws for BOOLEAN).
double truthat(uint32_t i) { return (i % 1000) * 0.000999 + 0.0001 * (i % 2); }

void refill(DataElement& e) {
    for (uint32_t i = 0; i < N; ++i) setreal(&e.data[i], truthat(i));
    e.flags = shapeflags(1, N) | HASREAL;
}

// Applies the instruction to the vector in place, `refilled` with reals before each run.
void apply(benchmark::State& state, int opcode, bool refilled) {
    initquads();
    DataElement e = benchvalues::realvector(N, truthat);
    if (refilled) benchvalues::monadicpasses(state, static_cast<uint16_t>(opcode), e, refill);
    else benchvalues::monadicpasses(state, static_cast<uint16_t>(opcode), e);
}

void BM_NotSerial(benchmark::State& state) { apply(state, op::NOT, false); }
void BM_BooleanSerial(benchmark::State& state) { apply(state, op::BOOLEAN, true); }
// BOOLEAN split: before posting it looks for the first cell that draws (none here).
void BM_BooleanSplit(benchmark::State& state) {
    initquads();
    startcoprocessors(static_cast<int>(state.range(0)), quads[0]);
    apply(state, op::BOOLEAN, true);
    stopcoprocessors();
}
void BM_IsBooleanSerial(benchmark::State& state) { apply(state, op::ISBOOLEAN, true); }
void BM_IsLogicalSerial(benchmark::State& state) { apply(state, op::ISLOGICAL, true); }
void BM_IsNumberSerial(benchmark::State& state) { apply(state, op::ISNUMBER, true); }
void BM_IsPolarSerial(benchmark::State& state) { apply(state, op::ISPOLAR, true); }

// ROLL of integers from 1 to 6 (its results are integers again): serial and split.
void roll(benchmark::State& state, int P) {
    initquads();
    if (P > 1) startcoprocessors(P, quads[0]);
    DataElement e = benchvalues::realvector(N, [](uint32_t i) { return double(i % 6 + 1); });
    for (uint32_t i = 0; i < N; ++i) setinteger(&e.data[i], i % 6 + 1);
    e.flags = shapeflags(1, N) | HASINTEGER;
    DataElement record = benchvalues::oprecord(op::ROLL);
    MonadicDriver driver = monadicdriver(op::ROLL);
    prngs_seed = 42;
    for (auto _ : state) {
        driver(&e, &record, quads[0], 0);
        wait_for_coprocessors();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
    dereferencepoint(&e);
    if (P > 1) stopcoprocessors();
}
void BM_RollSerial(benchmark::State& state) { roll(state, 1); }
void BM_RollSplit(benchmark::State& state) { roll(state, static_cast<int>(state.range(0))); }

int processorcount() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)); }

}  // namespace

BENCHMARK(BM_NotSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BooleanSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BooleanSplit)->Arg(4)->Arg(processorcount())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsBooleanSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsLogicalSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsNumberSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsPolarSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RollSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RollSplit)->Arg(4)->Arg(processorcount())->Unit(benchmark::kMillisecond)->UseRealTime();
