// MAXIMUM and MINIMUM element by element over every pair of kinds they take
// (characters, integers, reals and complex numbers; quaternions for MINIMUM):
// two 1,000,000-cell vectors as the machine meets them, the result written
// over the left one, which is refilled (untimed) before each run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "scalar/cells.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 1000000;
constexpr int KINDS[] = {KASCII, KINTEGER, KREAL, KCOMPLEX, KQUATERNION};

// Values spread without order (a pseudo-random walk), the right ones shifted.
int64_t valueat(uint32_t i, bool right) { return int64_t((uint64_t(i) * (right ? 7927 : 7919) + 13) % 1000003); }

void fill(Cell* c, int kind, bool right) {
    for (uint32_t i = 0; i < N; ++i) {
        const int64_t v = valueat(i, right);
        const double q[4] = {double(v), 1, 2, 3};
        switch (kind) {
            case KASCII: scalar::putcharacter(c[i], KASCII, 'a' + v % 26); break;
            case KINTEGER: setinteger(&c[i], v); break;
            case KREAL: setreal(&c[i], double(v) + 0.25); break;
            case KCOMPLEX: scalar::putcomplex(c[i], double(v), double(v % 7)); break;
            default: scalar::putquaternion(c[i], q); break;
        }
    }
}

DataElement vectorof(int kind, bool right) {
    DataElement e = benchvalues::vectorof(N, kindflag(kind));
    fill(e.data, kind, right);
    return e;
}

// state.range: 0 MAXIMUM (else MINIMUM), 1 and 2 the left and right kinds
// (indices into KINDS).
void BM_Extremes(benchmark::State& state) {
    const int lk = KINDS[state.range(1)], rk = KINDS[state.range(2)];
    benchvalues::HeldOperands o(state.range(0) ? op::MAXIMUM : op::MINIMUM, vectorof(lk, false), vectorof(rk, true));
    for (auto _ : state) {
        state.PauseTiming();
        fill(stack[1].data, lk, false);
        stack[1].flags = shapeflags(1, N) | kindflag(lk);
        state.ResumeTiming();
        o.run1();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}
BENCHMARK(BM_Extremes)
    ->ArgNames({"max", "left", "right"})
    ->ArgsProduct({{0, 1}, {1, 2, 3}, {1, 2, 3}})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->ArgsProduct({{0}, {1, 2, 3, 4}, {4}})
    ->ArgsProduct({{0}, {4}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
