// MINIMUM, MAXIMUM, RESIDUE, POWER, LOGARITHM and BINOMIAL on two
// 10,000,000-element real vectors, serial and split over the coprocessors;
// RESIDUE also on integer vectors.
// MINIMUM and RESIDUE compare with ADD's streaming limit (BM_PlainLoop in
// bench_add.cpp); POWER and LOGARITHM with a plain loop of the same libm calls
// over arrays of doubles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "benchvalues.h"

namespace {

constexpr uint32_t N = 10000000;

// Operand values: bases and values above 0, exponents and moduli that take
// the general paths (a non-integral real exponent, a modulus that divides).
double leftvalue(uint32_t i) { return 0.5 + (i % 1000) * 0.25; }
double rightvalue(uint32_t i) { return 1.25 + (i % 7) * 0.5; }

// RESIDUE of integers of both signs by moduli of both signs.
int64_t leftinteger(uint32_t i) { return int64_t(i % 100003) * 37 - 1850000; }
int64_t rightinteger(uint32_t i) { return (i % 2 ? -1 : 1) * int64_t(i % 11 + 2); }

// The left operand is held by the stack alone (the result goes into its
// block, refilled before every timed run); the right one is also held by a
// "variable". Reals, or with `integers` integer cells.
struct Operands : benchvalues::HeldOperands {
    bool integers;
    Operands(int opcode, bool integers)
        : HeldOperands(uint16_t(opcode),
                       integers ? benchvalues::integervector(N, leftinteger) : benchvalues::realvector(N, leftvalue),
                       integers ? benchvalues::integervector(N, rightinteger) : benchvalues::realvector(N, rightvalue)),
          integers(integers) {}
    void refill() {
        Cell* l = stack[1].data;
        if (integers)
            for (uint32_t i = 0; i < N; ++i) setinteger(&l[i], leftinteger(i));
        else
            for (uint32_t i = 0; i < N; ++i) setreal(&l[i], leftvalue(i));
        stack[1].flags = shapeflags(1, N) | (integers ? HASINTEGER : HASREAL);
    }
};

// Serial with range(0) = 1, else split over that many processors.
void BM_Dyadic(benchmark::State& state, int opcode, bool integers) {
    const int P = static_cast<int>(state.range(0));
    if (P > 1) startcoprocessors(P, quads[0]);
    {
        Operands o(opcode, integers);
        for (auto _ : state) {
            state.PauseTiming();
            o.refill();
            state.ResumeTiming();
            o.run1();
        }
        benchmark::DoNotOptimize(stack[1].data[N - 1].value.d[0]);
    }
    if (P > 1) stopcoprocessors();
    state.SetBytesProcessed(int64_t(state.iterations()) * N * 3 * sizeof(Cell));
}
BENCHMARK_CAPTURE(BM_Dyadic, Minimum, int(op::MINIMUM), false)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Dyadic, Maximum, int(op::MAXIMUM), false)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Dyadic, Residue, int(op::RESIDUE), false)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Dyadic, ResidueIntegers, int(op::RESIDUE), true)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Dyadic, Power, int(op::POWER), false)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Dyadic, Logarithm, int(op::LOGARITHM), false)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Dyadic, Binomial, int(op::BINOMIAL), false)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The libm limit: the same calls over plain arrays of doubles.
template <class F>
void libmloop(benchmark::State& state, F f) {
    std::vector<double> a(N), b(N), out(N);
    for (uint32_t i = 0; i < N; ++i) {
        a[i] = leftvalue(i);
        b[i] = rightvalue(i);
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < N; ++i) out[i] = f(a[i], b[i]);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out[N - 1]);
}
void BM_PowLoop(benchmark::State& state) {
    libmloop(state, [](double x, double y) { return std::pow(x, y); });
}
BENCHMARK(BM_PowLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_LogLoop(benchmark::State& state) {
    libmloop(state, [](double x, double y) { return std::log(x) / std::log(y); });
}
BENCHMARK(BM_LogLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
