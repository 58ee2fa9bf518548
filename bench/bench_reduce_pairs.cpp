// REDUCE and REDUCELASTAXIS with functions that have no loop of their own in
// REDUCE (MAXIMUM and MINIMUM, by value over plain cells; RESIDUE and LESS,
// the frame's pairs), against + (its own loop), over 1,000,000 integers or
// reals: a vector, and a (1000 1000) matrix whose runs along the last axis
// lie 1000 cells apart.
#include <benchmark/benchmark.h>

#include <cstring>

#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/structural.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 1000000;

// Integers or reals spread over a range without order (a pseudo-random walk).
DataElement argument(bool reals, bool matrix) {
    auto at = [](uint32_t i) { return int64_t((uint64_t(i) * 7919 + 13) % 1000003) + 1; };
    DataElement e = reals ? benchvalues::realvector(N, [&](uint32_t i) { return 0.25 + double(at(i)); })
                          : benchvalues::integervector(N, at);
    if (matrix) {
        release(e.shape);
        const int64_t lengths[2] = {1000, 1000};
        e.rank = 2;
        e.shape = makeshape(2, lengths);
        e.flags = shapeflags(2, N) | (reals ? HASREAL : HASINTEGER);
    }
    return e;
}

// state.range: 0 the function, 1 reals (else integers), 2 REDUCELASTAXIS
// (else REDUCE), 3 the matrix (else the vector).
void reducepasses(benchmark::State& state) {
    static constexpr uint16_t functions[] = {op::ADD, op::MAXIMUM, op::MINIMUM, op::RESIDUE, op::LESS};
    DataElement a = argument(state.range(1) != 0, state.range(3) != 0);
    const uint16_t word = state.range(2) ? op::REDUCELASTAXIS : op::REDUCE;
    DataElement record = benchvalues::oprecord(word);
    record.operand = functions[state.range(0)];
    for (auto _ : state) benchvalues::reducepass(a, record);
    dereferencepoint(&a);
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}
BENCHMARK(reducepasses)
    ->Name("BM_ReducePairs")
    ->ArgNames({"fn", "real", "last", "matrix"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}, {0, 1}, {0}})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
