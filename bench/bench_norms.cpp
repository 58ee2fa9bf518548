// The norms and quotients of complex numbers, quaternions and octonions:
// DIVIDE of every pair of those kinds with themselves and with reals both
// ways, RECIPROCAL, MAGNITUDE and DIRECTION, on 2,000 (for instruction counts
// under callgrind), 1,000,000 and 10,000,000 cells, serial and split over 4
// processors. Every value lies well inside the double range, the case every
// loop must keep fast; the components vary from cell to cell so that no
// shortcut of a zero part is taken. The functions work in place, as on a
// value held by the stack alone. bench/norms.sh sets two builds side by side.
#include <benchmark/benchmark.h>

#include <cstring>

#include "benchvalues.h"
#include "monadic/monadic.h"
#include "parallel/coprocessor.h"
#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "scalar/cells.h"

namespace {

// Component k of cell i of the argument (or dividend): magnitudes about 1 to 4.
inline double argument(uint32_t i, int k) { return (k % 2 ? -1.0 : 1.0) * (0.75 + 0.001 * (i % 997) + 0.25 * k); }
// Component k of cell i of the divisor, of a width: a norm close to 1, so
// that the dividend, replaced by the quotient on every pass, stays in range.
inline double divisor(uint32_t i, int k, int width) {
    const double c = width == 1   ? 1.0
                     : width == 2 ? 0.7071067811865476
                     : width == 4 ? 0.5
                                  : 0.3535533905932738;
    return (k % 2 ? -c : c) + 1e-9 * (i % 1009);
}

// Cell i of a vector of a width (1, 2, 4 or 8) written with the components
// at(i, k); an octonion cell that has its block keeps it.
template <class At>
void putcell(Cell& c, uint32_t i, int width, At at) {
    double v[8];
    for (int k = 0; k < width; ++k) v[k] = at(i, k);
    if (width == 1) scalar::putreal(c, v[0]);
    else if (width == 2) scalar::putcomplex(c, v[0], v[1]);
    else if (width == 4) scalar::putquaternion(c, v);
    else if (c.kind == KOCTONION) std::memcpy(c.value.p[0], v, sizeof v);
    else scalar::putoctonion(c, v);
}

inline uint32_t kindsof(int width) {
    return width == 1 ? HASREAL : width == 2 ? HASCOMPLEX : width == 4 ? HASQUATERNION : HASOCTONION;
}

template <class At>
DataElement hypervector(uint32_t n, int width, At at) {
    DataElement e = benchvalues::vectorof(n, kindsof(width));
    for (uint32_t i = 0; i < n; ++i) {
        e.data[i].kind = 0;
        putcell(e.data[i], i, width, at);
    }
    return e;
}

void startprocessors(int p) {
    if (p > 1) startcoprocessors(p, quads[0]);
}
void stopprocessors(int p) {
    if (p > 1) stopcoprocessors();
}

// RECIPROCAL or MAGNITUDE of n cells of a width on p processors; the argument
// is written again before every pass, outside the timing.
void monadicnorm(benchmark::State& state, uint16_t code, int width) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    initquads();
    startprocessors(p);
    const uint32_t kinds = kindsof(width);
    benchvalues::monadicpasses(state, code, hypervector(n, width, argument), [n, width, kinds](DataElement& e) {
        for (uint32_t i = 0; i < n; ++i) putcell(e.data[i], i, width, argument);
        e.flags = shapeflags(1, n) | kinds;
    });
    stopprocessors(p);
}

// DIVIDE of two vectors of n cells of a width on p processors: the dividend
// held by the stack alone (the quotient goes into its block, or a new one for
// octonions), the divisor also by a "variable".
void dividenorm(benchmark::State& state, int width) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    initquads();
    startprocessors(p);
    {
        benchvalues::HeldOperands o(op::DIVIDE, hypervector(n, width, argument),
                                    hypervector(n, width, [width](uint32_t i, int k) { return divisor(i, k, width); }));
        for (auto _ : state) o.run1();
        state.SetItemsProcessed(int64_t(state.iterations()) * n);
    }
    stopprocessors(p);
}

// DIVIDE of a vector of n cells of width wl by one of width wr on p
// processors, one of them real: the quotient, of the wider kind, goes into
// the dividend's block, so the dividend is made afresh before every pass and
// released after it, outside the timing.
void dividemixed(benchmark::State& state, int wl, int wr) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    initquads();
    startprocessors(p);
    DataElement right = hypervector(n, wr, [wr](uint32_t i, int k) { return divisor(i, k, wr); });
    DataElement record = benchvalues::oprecord(op::DIVIDE);
    const DyadicDriver driver = dyadicdriver(op::DIVIDE);
    for (auto _ : state)
        benchvalues::timeddyadic(state, driver, record, [&] { return hypervector(n, wl, argument); }, right);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    dereferencepoint(&right);
    std::memset(static_cast<void*>(&stack[1]), 0, 2 * sizeof(DataElement));
    stopprocessors(p);
}

void BM_NormDivideComplex(benchmark::State& s) { dividenorm(s, 2); }
void BM_NormDivideQuaternion(benchmark::State& s) { dividenorm(s, 4); }
void BM_NormDivideOctonion(benchmark::State& s) { dividenorm(s, 8); }
void BM_NormDivideRealByComplex(benchmark::State& s) { dividemixed(s, 1, 2); }
void BM_NormDivideComplexByReal(benchmark::State& s) { dividemixed(s, 2, 1); }
void BM_NormDivideRealByQuaternion(benchmark::State& s) { dividemixed(s, 1, 4); }
void BM_NormDivideQuaternionByReal(benchmark::State& s) { dividemixed(s, 4, 1); }
void BM_NormDivideRealByOctonion(benchmark::State& s) { dividemixed(s, 1, 8); }
void BM_NormDivideOctonionByReal(benchmark::State& s) { dividemixed(s, 8, 1); }
void BM_NormReciprocalComplex(benchmark::State& s) { monadicnorm(s, op::RECIPROCAL, 2); }
void BM_NormReciprocalQuaternion(benchmark::State& s) { monadicnorm(s, op::RECIPROCAL, 4); }
void BM_NormReciprocalOctonion(benchmark::State& s) { monadicnorm(s, op::RECIPROCAL, 8); }
void BM_NormMagnitudeComplex(benchmark::State& s) { monadicnorm(s, op::MAGNITUDE, 2); }
void BM_NormMagnitudeQuaternion(benchmark::State& s) { monadicnorm(s, op::MAGNITUDE, 4); }
void BM_NormMagnitudeOctonion(benchmark::State& s) { monadicnorm(s, op::MAGNITUDE, 8); }
void BM_NormDirectionComplex(benchmark::State& s) { monadicnorm(s, op::DIRECTION, 2); }
void BM_NormDirectionQuaternion(benchmark::State& s) { monadicnorm(s, op::DIRECTION, 4); }
void BM_NormDirectionOctonion(benchmark::State& s) { monadicnorm(s, op::DIRECTION, 8); }

// Arguments: cells, processors.
#define NORMBENCH(name)                                                                                  \
    BENCHMARK(name)                                                                                      \
        ->ArgNames({"cells", "p"})                                                                       \
        ->Args({2000, 1})                                                                                \
        ->Args({1000000, 1})                                                                             \
        ->Args({10000000, 1})                                                                            \
        ->Args({10000000, 4})                                                                            \
        ->Unit(benchmark::kMillisecond)                                                                  \
        ->UseRealTime()
NORMBENCH(BM_NormDivideComplex);
NORMBENCH(BM_NormDivideRealByComplex);
NORMBENCH(BM_NormDivideComplexByReal);
NORMBENCH(BM_NormDivideQuaternion);
NORMBENCH(BM_NormDivideRealByQuaternion);
NORMBENCH(BM_NormDivideQuaternionByReal);
NORMBENCH(BM_NormDivideOctonion);
NORMBENCH(BM_NormDivideRealByOctonion);
NORMBENCH(BM_NormDivideOctonionByReal);
NORMBENCH(BM_NormReciprocalComplex);
NORMBENCH(BM_NormReciprocalQuaternion);
NORMBENCH(BM_NormReciprocalOctonion);
NORMBENCH(BM_NormMagnitudeComplex);
NORMBENCH(BM_NormMagnitudeQuaternion);
NORMBENCH(BM_NormMagnitudeOctonion);
NORMBENCH(BM_NormDirectionComplex);
NORMBENCH(BM_NormDirectionQuaternion);
NORMBENCH(BM_NormDirectionOctonion);

}  // namespace
