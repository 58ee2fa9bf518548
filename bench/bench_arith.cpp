// SUBTRACT, MULTIPLY and DIVIDE of two 10,000,000-element real vectors
// (serial, split over the coprocessors, and the plain loop of the same
// arithmetic over the cells: the streaming limit), and MULTIPLY and DIVIDE of
// 1,000,000 quaternions and 1,000,000 octonions against a plain loop of the
// same products and quotients on arrays of doubles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchvalues.h"
#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "scalar/hypercomplex.h"

namespace {

constexpr uint32_t N = 10000000;
constexpr uint32_t NH = 1000000;

// Operands of width 1 (reals), 4 or 8; the left one is held by the stack
// alone, the right one also by a "variable". The right one's values have a
// magnitude near 1, so that the left one, replaced by the result on every
// round, neither overflows nor sinks into subnormal numbers.
DataElement leftoperand(uint32_t n, int width) {
    if (width == 1) return benchvalues::realvector(n, [](uint32_t i) { return 0.5 + i; });
    return benchvalues::hypervector(n, width, [](uint32_t i, int k) { return 0.5 + 0.001 * i + k; });
}
DataElement rightoperand(uint32_t n, int width) {
    if (width == 1) return benchvalues::realvector(n, [](uint32_t i) { return 1.0 + 1e-9 * i; });
    const double c = width == 4 ? 0.5 : 0.3535533905932738;
    return benchvalues::hypervector(n, width, [c](uint32_t i, int k) { return (k % 2 ? -c : c) + 1e-9 * i; });
}

struct Operands : benchvalues::HeldOperands {
    Operands(uint16_t code, uint32_t n, int width)
        : HeldOperands(code, leftoperand(n, width), rightoperand(n, width)) {}
};

void serial(benchmark::State& state, uint16_t code, uint32_t n, int width) {
    Operands o(code, n, width);
    for (auto _ : state) o.run1();
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Split over P processors (the main thread and P - 1 coprocessors).
void split(benchmark::State& state, uint16_t code, uint32_t n, int width) {
    startcoprocessors(static_cast<int>(state.range(0)), quads[0]);
    {
        Operands o(code, n, width);
        for (auto _ : state) o.run1();
        state.SetItemsProcessed(int64_t(state.iterations()) * n);
    }
    stopcoprocessors();
}

// The streaming limit: the same reads and writes as the in-place operation.
template <class F>
void plaincells(benchmark::State& state, F f) {
    Operands o(op::ADD, N, 1);
    Cell* l = stack[1].data;
    const Cell* r = o.right.data;
    for (auto _ : state) {
        for (uint32_t i = 0; i < N; ++i) setreal(&l[i], f(l[i].value.d[0], r[i].value.d[0]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * N);
}

// The same products or quotients on plain arrays of doubles.
template <int W, bool QUOTIENT>
void plainhyper(benchmark::State& state) {
    std::vector<double> l(size_t(NH) * W), r(size_t(NH) * W), p(size_t(NH) * W);
    for (size_t i = 0; i < l.size(); ++i) {
        const double c = W == 4 ? 0.5 : 0.3535533905932738;
        l[i] = 0.5 + 0.001 * double(i / W) + double(i % W);
        r[i] = (i % 2 ? -c : c) + 1e-9 * double(i / W);
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < NH; ++i) {
            const double* a = &l[size_t(i) * W];
            const double* b = &r[size_t(i) * W];
            double* q = &p[size_t(i) * W];
            if constexpr (QUOTIENT) hypercomplex::quotient<W, W>(a, b, q);
            else hypercomplex::product<W, W>(a, b, q);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * NH);
}

void BM_SubtractSerial(benchmark::State& s) { serial(s, op::SUBTRACT, N, 1); }
void BM_SubtractSplit(benchmark::State& s) { split(s, op::SUBTRACT, N, 1); }
void BM_SubtractPlainLoop(benchmark::State& s) { plaincells(s, [](double a, double b) { return a - b; }); }
void BM_MultiplySerial(benchmark::State& s) { serial(s, op::MULTIPLY, N, 1); }
void BM_MultiplySplit(benchmark::State& s) { split(s, op::MULTIPLY, N, 1); }
void BM_MultiplyPlainLoop(benchmark::State& s) { plaincells(s, [](double a, double b) { return a * b; }); }
void BM_DivideSerial(benchmark::State& s) { serial(s, op::DIVIDE, N, 1); }
void BM_DivideSplit(benchmark::State& s) { split(s, op::DIVIDE, N, 1); }
void BM_DividePlainLoop(benchmark::State& s) { plaincells(s, [](double a, double b) { return a / b; }); }

void BM_MultiplyQuaternionSerial(benchmark::State& s) { serial(s, op::MULTIPLY, NH, 4); }
void BM_MultiplyQuaternionSplit(benchmark::State& s) { split(s, op::MULTIPLY, NH, 4); }
void BM_MultiplyQuaternionPlain(benchmark::State& s) { plainhyper<4, false>(s); }
void BM_DivideQuaternionSerial(benchmark::State& s) { serial(s, op::DIVIDE, NH, 4); }
void BM_DivideQuaternionSplit(benchmark::State& s) { split(s, op::DIVIDE, NH, 4); }
void BM_DivideQuaternionPlain(benchmark::State& s) { plainhyper<4, true>(s); }
void BM_MultiplyOctonionSerial(benchmark::State& s) { serial(s, op::MULTIPLY, NH, 8); }
void BM_MultiplyOctonionSplit(benchmark::State& s) { split(s, op::MULTIPLY, NH, 8); }
void BM_MultiplyOctonionPlain(benchmark::State& s) { plainhyper<8, false>(s); }
void BM_DivideOctonionSerial(benchmark::State& s) { serial(s, op::DIVIDE, NH, 8); }
void BM_DivideOctonionSplit(benchmark::State& s) { split(s, op::DIVIDE, NH, 8); }
void BM_DivideOctonionPlain(benchmark::State& s) { plainhyper<8, true>(s); }

#define ARITH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()
#define ARITHSPLIT(name) BENCHMARK(name)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
ARITH(BM_SubtractSerial);
ARITHSPLIT(BM_SubtractSplit);
ARITH(BM_SubtractPlainLoop);
ARITH(BM_MultiplySerial);
ARITHSPLIT(BM_MultiplySplit);
ARITH(BM_MultiplyPlainLoop);
ARITH(BM_DivideSerial);
ARITHSPLIT(BM_DivideSplit);
ARITH(BM_DividePlainLoop);
ARITH(BM_MultiplyQuaternionSerial);
ARITHSPLIT(BM_MultiplyQuaternionSplit);
ARITH(BM_MultiplyQuaternionPlain);
ARITH(BM_DivideQuaternionSerial);
ARITHSPLIT(BM_DivideQuaternionSplit);
ARITH(BM_DivideQuaternionPlain);
ARITH(BM_MultiplyOctonionSerial);
ARITHSPLIT(BM_MultiplyOctonionSplit);
ARITH(BM_MultiplyOctonionPlain);
ARITH(BM_DivideOctonionSerial);
ARITHSPLIT(BM_DivideOctonionSplit);
ARITH(BM_DivideOctonionPlain);

}  // namespace
