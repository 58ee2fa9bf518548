// The routines behind BINOMIAL and complex FACTORIAL (binom, binomC, gammax)
// over fixed arrays of arguments, near the origin and far from it: real
// pairs through the factorials, whole pairs whose running quotient passes
// the largest double, real and complex pairs whose factorials leave the
// doubles (the coefficient from their logarithms), complex factorials in
// range and beyond it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runtime/numbers.h"

namespace {

constexpr int COUNT = 4096;

struct Pair {
    double k[2], n[2];
};

// Deterministic spread of arguments: t runs over [0, 1) in COUNT steps.
double spread(int i) { return (i * 0.6180339887498949 - std::floor(i * 0.6180339887498949)); }

std::vector<Pair> pairs(Pair (*make)(double t)) {
    std::vector<Pair> v(COUNT);
    for (int i = 0; i < COUNT; ++i) v[i] = make(spread(i));
    return v;
}

// Real pairs: near the origin (factorials in range), far out (n! beyond the
// doubles, k small or comparable to n, n positive or negative), whole pairs
// whose products overflow.
Pair realnear(double t) { return {{0.25 + 6 * t, 0}, {2.5 + 20 * t, 0}}; }
Pair realfar(double t) { return {{-10.25 + 20 * t, 0}, {200.5 + 1e6 * t * t, 0}}; }
Pair realfarleft(double t) { return {{0.25 + 9 * t, 0}, {-200.25 - 1e5 * t, 0}}; }
Pair realfarwide(double t) { return {{100.5 + 300 * t, 0}, {1000.25 + 500 * t, 0}}; }
Pair wholeoverflow(double t) { return {{283 + std::floor(20 * t), 0}, {1418, 0}}; }
// Complex pairs: near, far to the right, far up the imaginary axis, far to the left.
Pair complexnear(double t) { return {{0.5 + 3 * t, 0.25}, {2.5 + 10 * t, 1 - t}}; }
Pair complexfar(double t) { return {{0.5 + 3 * t, 0.25}, {200.5 + 1e4 * t, 1 - t}}; }
Pair complexup(double t) { return {{0.5 + 3 * t, 0}, {2.5, 1e3 + 1e15 * t}}; }
Pair complexleft(double t) { return {{3.5 - t, 0.5 * t}, {-1e3 - 1e12 * t, 1}}; }

template <Pair (*Make)(double)>
void BM_Binom(benchmark::State& state) {
    const std::vector<Pair> v = pairs(Make);
    double sum = 0;
    for (auto _ : state) {
        for (const Pair& p : v) sum += binom(p.k[0], p.n[0]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

template <Pair (*Make)(double)>
void BM_BinomC(benchmark::State& state) {
    const std::vector<Pair> v = pairs(Make);
    double sum = 0, out[2];
    for (auto _ : state) {
        for (const Pair& p : v) {
            binomC(p.k, p.n, out, 1e-15);
            sum += out[0] + out[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

// Complex factorials: in range, and beyond the largest double (1000 + iy).
Pair factorialnear(double t) { return {{0, 0}, {-5.5 + 20 * t, 0.5 + 3 * t}}; }
Pair factorialfar(double t) { return {{0, 0}, {1000 + 100 * t, 0.5 + 30 * t}}; }

template <Pair (*Make)(double)>
void BM_Gamma(benchmark::State& state) {
    const std::vector<Pair> v = pairs(Make);
    double sum = 0, out[2];
    for (auto _ : state) {
        for (const Pair& p : v) {
            gammax(p.n, out, 1, 1e-15);
            sum += out[0] + out[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Binom, realnear);
BENCHMARK_TEMPLATE(BM_Binom, realfar);
BENCHMARK_TEMPLATE(BM_Binom, realfarleft);
BENCHMARK_TEMPLATE(BM_Binom, realfarwide);
BENCHMARK_TEMPLATE(BM_Binom, wholeoverflow);
BENCHMARK_TEMPLATE(BM_BinomC, complexnear);
BENCHMARK_TEMPLATE(BM_BinomC, complexfar);
BENCHMARK_TEMPLATE(BM_BinomC, complexup);
BENCHMARK_TEMPLATE(BM_BinomC, complexleft);
BENCHMARK_TEMPLATE(BM_Gamma, factorialnear);
BENCHMARK_TEMPLATE(BM_Gamma, factorialfar);
