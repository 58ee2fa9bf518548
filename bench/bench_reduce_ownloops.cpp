// REDUCE's own loops, every function over every kind they take: ADD,
// SUBTRACT, MULTIPLY and DIVIDE over integers, reals, complex numbers,
// quaternions and octonions, and ADD over cells of several kinds, by REDUCE
// (a vector, one run) and REDUCELASTAXIS (a matrix of 100 rows, its runs
// side by side). The values stay near 1 in magnitude; the same with NaNs
// among them (nans 1), which should cost about what the numbers do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "scalar/cells.h"
#include "structural/structural.h"
#include "benchvalues.h"

namespace {

enum Kind { INTEGERS, REALS, COMPLEXES, QUATERNIONS, OCTONIONS, MIXED };

// n cells of the kind: integers 1 and -1, reals x and 1 / x in turns (x
// from 0.5 to 1.5), complex numbers, quaternions and octonions of magnitude
// 1; mixed: integers, reals and complex numbers in turns.
DataElement cellsof(int kind, uint32_t n) {
    auto x = [](uint32_t i) { return 0.5 + double((i / 2 * 7919 + 5) % 1001) / 1000.0; };
    auto one = [&](Cell& c, int k, uint32_t i) {
        double p[8], norm = 0;
        for (int j = 0; j < 8; ++j) norm += (p[j] = x(i + 3 * j) - 0.75) * p[j];
        for (double& v : p) v /= std::sqrt(norm);
        switch (k) {
            case INTEGERS: setinteger(&c, i % 3 == 0 ? -1 : 1); break;
            case REALS: setreal(&c, i % 2 ? 1.0 / x(i) : x(i)); break;
            case COMPLEXES: scalar::putcomplex(c, p[0] / std::hypot(p[0], p[1]), p[1] / std::hypot(p[0], p[1])); break;
            case QUATERNIONS: {
                const double q = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]);
                for (int j = 0; j < 4; ++j) p[j] /= q;
                scalar::putquaternion(c, p);
                break;
            }
            default: scalar::putoctonion(c, p); break;
        }
    };
    static constexpr uint32_t flags[] = {HASINTEGER, HASREAL, HASCOMPLEX, HASQUATERNION, HASOCTONION};
    DataElement e = benchvalues::vectorof(n, kind == MIXED ? HASINTEGER | HASREAL | HASCOMPLEX | COMPLEXED : flags[kind]);
    for (uint32_t i = 0; i < n; ++i) one(e.data[i], kind == MIXED ? int(i % 3) : kind, i);
    return e;
}

// The same cells with NaNs in them, of either sign, in the first component
// of every 50th cell, and (a matrix) of every cell of the second row each run
// meets (a real NaN among the integers, whose kind then is mixed).
DataElement nansof(int kind, uint32_t n, bool last, bool add) {
    DataElement e = cellsof(kind == INTEGERS ? MIXED : kind, n);
    auto nan = [&](uint32_t i) {
        Cell& c = e.data[i];
        const double v = i % 2 ? NAN : -NAN;
        switch (c.kind) {
            case KCOMPLEX: c.value.d[0] = v; break;
            case KQUATERNION: c.re = v; break;
            case KOCTONION: static_cast<double*>(c.value.p[0])[0] = v; break;
            default: setreal(&c, v); break;
        }
    };
    for (uint32_t i = 0; i < n; i += 50) nan(i);
    if (last) {
        const uint32_t m = n / 100, row = add ? 1 : 98;
        for (uint32_t r = 0; r < m; ++r) nan(row * m + r);
    }
    if (kind == INTEGERS) e.flags |= HASREAL | COMPLEXED;
    return e;
}

// state.range: 0 the function (ADD, SUBTRACT, MULTIPLY, DIVIDE), 1 the kind,
// 2 REDUCELASTAXIS of a matrix (else REDUCE of a vector), 3 with NaNs.
void ownpasses(benchmark::State& state) {
    static constexpr uint16_t functions[] = {op::ADD, op::SUBTRACT, op::MULTIPLY, op::DIVIDE};
    const int kind = int(state.range(1));
    const uint32_t n = kind >= QUATERNIONS ? 100000 : 1000000;
    DataElement a = state.range(3) ? nansof(kind, n, state.range(2), state.range(0) == 0) : cellsof(kind, n);
    if (state.range(2)) {
        release(a.shape);
        const int64_t lengths[2] = {int64_t(n / 100), 100};
        a.rank = 2;
        a.shape = makeshape(2, lengths);
        a.flags = (a.flags & (ELEMENTKINDS | COMPLEXED)) | shapeflags(2, n);
    }
    DataElement record = benchvalues::oprecord(state.range(2) ? op::REDUCELASTAXIS : op::REDUCE);
    record.operand = functions[state.range(0)];
    for (auto _ : state) benchvalues::reducepass(a, record);
    dereferencepoint(&a);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(ownpasses)
    ->Name("BM_ReduceOwnLoops")
    ->ArgNames({"fn", "kind", "last", "nans"})
    ->ArgsProduct({{0, 1, 2, 3}, {INTEGERS, REALS, COMPLEXES, QUATERNIONS, OCTONIONS}, {0, 1}, {0}})
    ->ArgsProduct({{0}, {MIXED}, {0, 1}, {0}})
    // NaNs: the folds once their partial results hold one (integers: ADD of
    // integers, reals and complex numbers, a real NaN among them).
    ->ArgsProduct({{0, 1, 2, 3}, {REALS, COMPLEXES, QUATERNIONS, OCTONIONS}, {0, 1}, {1}})
    ->ArgsProduct({{0}, {INTEGERS}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
