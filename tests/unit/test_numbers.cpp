// Number-system helpers: polar forms, ordering signs, contradiction measures,
// factorial, gamma, binomial coefficients and the generator.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "parallel/coprocessor.h"
#include "runtime/exception.h"
#include "runtime/numbers.h"
#include "runtime/value.h"
#include "testvalues.h"

namespace {
namespace test_numbers {

namespace {

// Pi to full double precision; the polar-form tests compare angles with EXPECT_EQ, so each
// expected angle must be exactly the double these routines produce.
constexpr double PI = 3.141592653589793;

// Floating-point operations that f adds to the calling thread's slot.
template <typename F>
double flopsof(F&& f) {
    // Only the difference in the counter is used, so earlier work on the thread does not matter;
    // the tests pin exact counts, and any change to a routine's arithmetic changes the expected
    // numbers.
    double before = myslot().flops;
    f();
    return myslot().flops - before;
}

// Each case gives a rectangular pair and the exact modulus and angle expected; the angle is 0 for
// a zero input and is also 0, not pi/2, for (0, 1e-20), while (-3, 1e-17) still gives exactly pi.
TEST(PolarForms, ComplexExamples) {
    struct {
        double in[2];
        double out[2];
    } cases[] = {
        {{-2, 0}, {2, PI}},
        {{0, 0}, {0, 0}},
        {{-3, 1e-17}, {3, PI}},   // a negligible imaginary part
        {{0, 1e-20}, {1e-20, 0}},
        {{3, 4}, {5, std::atan2(4.0, 3.0)}},
    };
    for (auto& c : cases) {
        double out[2];
        // Every case, zero and tiny parts included, costs exactly 6 counted operations.
        EXPECT_EQ(flopsof([&] { polarcomplex(out, c.in); }), 6);
        EXPECT_EQ(out[0], c.out[0]) << c.in[0] << " " << c.in[1];
        EXPECT_EQ(out[1], c.out[1]) << c.in[0] << " " << c.in[1];
    }
    // Converting (r, angle) = (2, pi/2) back to rectangular form with the output over the input
    // must cost 4 operations and give exactly (0, 2).
    double p[2] = {2, PI / 2};
    EXPECT_EQ(flopsof([&] { cartesiancomplex(p, p); }), 4);  // in place
    EXPECT_EQ(p[0], 0.0);  // cos(pi/2) is flushed
    EXPECT_EQ(p[1], 2.0);
}

// For (0, 0, 2, 0) the polar form has modulus 2 in slot 0, pi/2 in slot 2 and zeros elsewhere;
// converting back over the same array restores the input exactly.
TEST(PolarForms, QuaternionExamplesAndRoundTrips) {
    double q[4] = {0, 0, 2, 0};
    polarquat(q, q);
    EXPECT_EQ(q[0], 2);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], PI / 2);
    EXPECT_EQ(q[3], 0);
    EXPECT_EQ(flopsof([&] { cartesianquat(q, q); }), 10);  // third angle 0
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 2);
    EXPECT_EQ(q[3], 0);

    // Five quaternions, including a negative real and a pure imaginary value, must survive polar
    // and back within 1e-14 in every component.
    const std::vector<std::vector<double>> values = {
        {1, 2, 3, 4}, {-1, 0.5, -2, 0.25}, {-3, 0, 0, 0}, {0, -1, 0, 0}, {1, 1, 1, -1}};
    for (const auto& v : values) {
        double polar[4], back[4];
        polarquat(polar, v.data());
        double f = flopsof([&] { cartesianquat(back, polar); });
        // The back conversion costs 10 operations when the last angle is zero and 16 otherwise.
        EXPECT_EQ(f, polar[3] == 0 ? 10 : 16);
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(back[j], v[j], 1e-14) << "component " << j;
    }
}

// For 1 the octonion polar form is modulus 1 with all seven angles 0.
TEST(PolarForms, OctonionExamplesAndRoundTrips) {
    double one[8] = {1, 0, 0, 0, 0, 0, 0, 0}, out[8];
    polarocto(out, one);
    EXPECT_EQ(out[0], 1);
    for (int j = 1; j < 8; ++j) EXPECT_EQ(out[j], 0);

    // For -e7 the modulus is 1, angles one to six are pi/2 and the last is -pi/2.
    double last[8] = {0, 0, 0, 0, 0, 0, 0, -1};
    polarocto(out, last);
    EXPECT_EQ(out[0], 1);
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(out[j], PI / 2) << j;
    EXPECT_EQ(out[7], -PI / 2);
    // Converted back in place, -e7 must come out exactly, not just within a tolerance.
    cartesianocto(out, out);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(out[j], last[j]) << j;

    // Fewer components (d = 5, 6, 7) and the full eight.
    const std::vector<std::vector<double>> values = {{1, 2, 3, 4, 5, 6, 7, 8},
                                                     {-1, 2, -3, 4, 0, 0, 0, 0},
                                                     {0.5, 0, -2, 0, 1, 3, 0, 0},
                                                     {1, 1, 1, 1, 1, 1, -1, 0},
                                                     {-2, 0, 0, 0, 0, 0, 0, 0}};
    for (const auto& v : values) {
        double polar[8], back[8];
        polarocto(polar, v.data());
        cartesianocto(back, polar);
        for (int j = 0; j < 8; ++j) EXPECT_NEAR(back[j], v[j], 1e-14) << "component " << j;
    }
}

// csgnquat must give the sign of the first component that is not zero; -0.0 counts as zero, so
// (-0.0, -1, ...) gives -1, while a NaN first component gives +1.
TEST(OrderingSigns, FirstNonZeroComponentAndCounts) {
    struct {
        double c[8];
        double sign;
        double flops;
    } quats[] = {
        {{0, 0, -0.5, 7}, -1, 5}, {{0, 0, 0, 0}, 0, 8},     {{0, 0, 0, 3}, 1, 8},
        {{2, -1, 0, 0}, 1, 2},    {{-0.0, -1, 0, 0}, -1, 3}, {{NAN, -1, 0, 0}, 1, 2},
    };
    // The counts grow with how far the scan goes: 2 when component 0 decides, 3 for component 1, 5
    // for component 2, 8 for component 3 or an all-zero value.
    for (auto& q : quats) {
        double s = 0;
        EXPECT_EQ(flopsof([&] { s = csgnquat(q.c[0], q.c[1], q.c[2], q.c[3]); }), q.flops);
        EXPECT_EQ(s, q.sign);
    }
    struct {
        double c[8];
        double sign;
        double flops;
    } octs[] = {
        {{0, 0, 0, 0, 0, 0, 0, -1}, -1, 15}, {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 16}, {{0, 0, 0, 0, 0, 0, 0, 2}, 1, 16},
        {{0, 0, 0, 4, -1, 0, 0, 0}, 1, 8},   {{0, -3, 0, 0, 0, 0, 0, 0}, -1, 3},
    };
    // For octonions a sign at slot 1 costs 3, at slot 3 costs 8, and at the last slot costs 15 for
    // -1 but 16 for +1, the same as all zeros.
    for (auto& o : octs) {
        double s = 0;
        EXPECT_EQ(flopsof([&] { s = csgnocto(o.c[0], o.c[1], o.c[2], o.c[3], o.c[4], o.c[5], o.c[6], o.c[7]); }),
                  o.flops);
        EXPECT_EQ(s, o.sign);
    }
}

// These wrap the testvalues builders with the last argument fixed at 0, so the case tables list
// only components.
Cell complexcell(double a, double b) { return testvalues::complexcell(a, b, 0); }
Cell quatcell(double a, double b, double cc, double d) { return testvalues::quatcell(a, b, cc, d, 0); }

// Every complex case equals |re + im - 1|; for example (1, 0.5) gives 0.5, (2, -1) gives 0 and (0,
// 0) gives 1.
TEST(Contradiction, Measures) {
    struct {
        double re, im, measure;
    } cs[] = {{0.5, 0.5, 0}, {1, 1, 1}, {0, 0, 1}, {2, -1, 0}, {1, 0.5, 0.5}};
    for (auto& k : cs) {
        Cell c = complexcell(k.re, k.im);
        double m = 0;
        EXPECT_EQ(flopsof([&] { m = contradict_c(&c); }), 5);
        EXPECT_EQ(m, k.measure) << k.re << " " << k.im;
    }
    struct {
        double c[4], measure, flops;
    } qs[] = {{{1, 1, 1, NAN}, 1, 8},          {{0.5, 0.5, 0.5, 0.5}, 0, 11}, {{1, 1, 0, 0}, 0, 11},
              {{1, 1, 1, 1}, 1, 11},           {{0, 0, 0, 0}, 1, 11},         {{1, 0.5, 0, NAN}, 0, 8},
              {{3, 3, -2, 0.5}, 0.25, 11}};
    // A NaN last component takes a shorter path, 8 operations instead of 11; the results are
    // compared with EXPECT_DOUBLE_EQ.
    for (auto& k : qs) {
        Cell c = quatcell(k.c[0], k.c[1], k.c[2], k.c[3]);
        double m = 0;
        EXPECT_EQ(flopsof([&] { m = contradict_q(&c); }), k.flops);
        EXPECT_DOUBLE_EQ(m, k.measure);
    }
    struct {
        double e[8], measure, flops;
    } os[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1}, 1, 18},
        {{1, 0, 1, 0, 1, 0, 1, 0}, 0, 18},
        {{1, 1, 1, 1, 1, 1, 1, NAN}, 1, 16},
        {{1, 1, 1, 0, 0, 0, NAN, NAN}, 0, 14},
        {{1, 1, 1, 0, 0, NAN, NAN, NAN}, 0.2, 12},
    };
    // Each trailing NaN in an octonion saves two operations: 18, 16, 14 and 12 for none, one, two
    // and three NaNs.
    for (auto& k : os) {
        // The octonion cell is built by hand around a newoctonion buffer, and the test releases
        // that buffer itself after the measure is taken.
        Cell c{};
        c.kind = KOCTONION;
        double* o = newoctonion();
        for (int j = 0; j < 8; ++j) o[j] = k.e[j];
        c.value.p[0] = o;
        double m = 0;
        EXPECT_EQ(flopsof([&] { m = contradict_o(&c); }), k.flops);
        EXPECT_DOUBLE_EQ(m, k.measure);
        release(o);
    }
}

// NaN() must give a quiet NaN with its sign bit clear.
TEST(Numbers, QuietNaN) {
    double n = NaN();
    EXPECT_TRUE(std::isnan(n));
    EXPECT_FALSE(std::signbit(n));
}

// aplerr is set to -1 before each call, so its check proves factor writes 0 on success; the
// signbit check is needed because EXPECT_EQ counts -0.0 as equal to 0.0.
TEST(Factorial, Values) {
    struct {
        double x, result;
        int err;
    } cases[] = {
        {0, 1, 0},   {1, 1, 0},   {5, 120, 0},  {20, 2432902008176640000.0, 0},
        {2, 2, 0},   {-3, -0.0, 36},
    };
    for (auto& c : cases) {
        aplerr = -1;
        double r = factor(c.x);
        EXPECT_EQ(r, c.result) << c.x;
        EXPECT_EQ(std::signbit(r), std::signbit(c.result)) << c.x;
        EXPECT_EQ(aplerr, c.err) << c.x;
    }
    EXPECT_NEAR(factor(0.5), 0.886226925452758, 1e-15);  // gamma(1.5) = sqrt(pi) / 2
    // factor(x) is gamma(x + 1), so -0.5 gives gamma(0.5) = sqrt(pi).
    EXPECT_NEAR(factor(-0.5), 1.772453850905516, 1e-15);
    // 170.5 is near the top of the double range, so only a relative error of 1e-4 is asked.
    EXPECT_NEAR(factor(170.5) / 9.4834e307, 1.0, 1e-4);
    EXPECT_TRUE(std::isnan(factor(NAN)));
}

// The 2-second limit at the end checks that huge and infinite arguments return without long work.
TEST(Factorial, HugeAndInfiniteArgumentsEndPromptly) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(factor(1e300), INFINITY);
    EXPECT_EQ(factor(INFINITY), INFINITY);
    EXPECT_EQ(factor(172.5), INFINITY);
    // Negative integers, including -2^53 and -infinity, are poles: each gives -0.0 with error 36.
    for (double x : std::vector<double>{-INFINITY, -1e300, -9007199254740992.0, -1e15}) {
        double r = factor(x);
        EXPECT_EQ(r, 0.0) << x;
        EXPECT_TRUE(std::signbit(r)) << x;
        EXPECT_EQ(aplerr, 36) << x;
    }
    // Far out on the negative axis the value underflows to a zero of the right sign.
    double r = factor(-1e15 - 0.5);
    EXPECT_EQ(r, 0.0);
    EXPECT_FALSE(std::signbit(r));
    EXPECT_EQ(aplerr, 0);
    r = factor(-1e15 + 0.5);
    EXPECT_EQ(r, 0.0);
    EXPECT_TRUE(std::signbit(r));
    // Near the origin the same sign rule holds with a finite value.
    EXPECT_GT(factor(-2.5), 0);  // gamma(-1.5)
    EXPECT_LT(factor(-3.5), 0);  // gamma(-2.5)
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// binom(k, n) is n over k; aplerr is reset to -1 for each case, so each error code, 0 included,
// must be written by binom. For example binom(2, -3) = (-3)(-4) / 2 = 6, and a fractional k over a
// negative integer n gives 0 with error 40.
TEST(Binomial, RealCoefficients) {
    struct {
        double k, n, result;
        int err;
    } cases[] = {
        {2, 5, 10, 0},   {0, -4, 1, 0},    {2, -3, 6, 0},    {-3, -1, 1, 0},   {-5, -2, -4, 0},
        {3, 2, 0, 0},    {-1, 3, 0, 0},    {5, 5, 1, 0},     {-2, -4, 0, 0},   {3, -2, -4, 0},
        {0.5, -2, 0, 40}, {4, 10, 210, 0}, {2.5, -0.5, -INFINITY, 36}, {-2, 0.5, -INFINITY, 0},
    };
    for (auto& c : cases) {
        aplerr = -1;
        EXPECT_EQ(binom(c.k, c.n), c.result) << c.k << " over " << c.n;
        EXPECT_EQ(aplerr, c.err) << c.k << " over " << c.n;
    }
    // The Gamma ratio through the factorial's approximation: about 1.2732395.
    EXPECT_DOUBLE_EQ(binom(0.5, 1), 1.0 / (factor(0.5) * factor(0.5)));
    EXPECT_NEAR(binom(0.5, 1), 1.27323954473516, 1e-8);
    // Both integer cases reach their results, but the reflection costs 6 counted operations and
    // the plain positive case none.
    EXPECT_EQ(flopsof([] { binom(-5, -2); }), 6);  // the reflection
    EXPECT_EQ(flopsof([] { binom(2, 5); }), 0);
}

TEST(Binomial, HugeArgumentsEndPromptly) {
    auto start = std::chrono::steady_clock::now();
    // Both limits are checked again, here with 2 seconds for all of the huge and infinite
    // arguments.
    EXPECT_EQ(binom(3, 1e300), INFINITY);
    EXPECT_EQ(binom(3, INFINITY), INFINITY);
    // An infinite k gives 0.
    EXPECT_EQ(binom(INFINITY, 5), 0);
    EXPECT_EQ(binom(3, -1e300), -INFINITY);  // three negative factors
    // Four negative factors give +infinity.
    EXPECT_EQ(binom(4, -1e300), INFINITY);
    // Products that overflow on both sides: the coefficient itself overflows.
    EXPECT_EQ(binom(1e15, 2e15), INFINITY);
    EXPECT_EQ(binom(9e18, 1e19), INFINITY);
    EXPECT_EQ(binom(2.5, 1e300), INFINITY);
    // Either NaN or infinity is accepted here; which one is not pinned.
    EXPECT_TRUE(std::isnan(binom(-1e300, -1e299 - 2)) || std::isinf(binom(-1e300, -1e299 - 2)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Coefficients whose products n (n-1) ... and k! overflow while the coefficient
// itself is representable: never infinity over infinity.
TEST(Binomial, OverflowingProductsKeepRepresentableCoefficients) {
    struct {
        double k, n, result, tolerance;
    } cases[] = {
        {1000, 1001, 1001, 0},
        {200, 1000, 6.6171555606593e+215, 1e-12},
        {500, 1000, 2.702882409454366e+299, 1e-12},
        {1000, 2000, INFINITY, 0},
        {2, 1e154, 5e307, 1e-15},            // n (n-1) alone overflows
        {1e6, -3, 500001500001, 0},          // (-1)^k C(k + 2, 2)
        {1e6 + 1, -3, -500002500003, 0},
        {1e18, -1, 1, 0},                    // C(-1, k) = (-1)^k
        {171, -1, -1, 0},
        // Through the factorials: n! (and (n - k)!) overflow.
        {2.5, 1000, 9497492.2110198, 1e-11},
        {2.5, 1e6, 300900547036039.0, 1e-12},
        {-2.5, 1e12, 4.23142187658966e-31, 1e-12},
        {1000.5, 2000, INFINITY, 0},
    };
    // A tolerance of 0 means exact equality, otherwise the ratio is checked; error 0 is required
    // even where the coefficient itself is infinite.
    for (auto& c : cases) {
        aplerr = -1;
        double r = binom(c.k, c.n);
        if (c.tolerance == 0) EXPECT_EQ(r, c.result) << c.k << " over " << c.n;
        else EXPECT_NEAR(r / c.result, 1.0, c.tolerance) << c.k << " over " << c.n;
        EXPECT_EQ(aplerr, 0);
    }
}

// The error code matches the factorial's pole code.
TEST(Binomial, PoleBelowAnUnderflowedNumerator) {
    // (n - k)! is a pole while n! has underflowed: an infinity, not 0 / 0.
    aplerr = -1;
    EXPECT_TRUE(std::isinf(binom(2.5, -1000.5)));
    EXPECT_EQ(aplerr, 36);
}

// gammax of real 4 must give exactly 3! = 24 with no imaginary part.
TEST(Gamma, RealAndComplexRoutes) {
    double z[2] = {4, 0}, out[2];
    gammax(z, out, 1, 1e-15);
    EXPECT_EQ(out[0], 24);
    EXPECT_EQ(out[1], 0);

    struct {
        double z[2], g[2];
    } values[] = {
        {{1, 1}, {0.652965496420167, 0.343065839816545}},
        {{-3.3, 0.7}, {-0.0622750720136882, -0.274869820381397}},  // reflection
        {{-3.3, -0.7}, {-0.0622750720136882, 0.274869820381397}},
        {{0.5, -2}, {0.165915108938991, -0.149463473266419}},
        {{-0.5, 2}, {0.0898551767064316, -0.0604937602928876}},
        {{0.3, 20}, {-5.94372106305165e-13, -1.94769546255454e-13}},
    };
    // Conjugate inputs give conjugate results, as the two -3.3 cases show; the tolerance is 1e-13
    // relative plus 1e-28 absolute, for tiny values such as gamma(0.3 + 20i), near 6e-13.
    for (auto& v : values) {
        gammax(v.z, out, 1, 1e-15);
        EXPECT_EQ(aplerr, 0);
        EXPECT_NEAR(out[0], v.g[0], 1e-13 * std::fabs(v.g[0]) + 1e-28) << v.z[0] << " " << v.z[1];
        EXPECT_NEAR(out[1], v.g[1], 1e-13 * std::fabs(v.g[1]) + 1e-28) << v.z[0] << " " << v.z[1];
    }
    // The result may be written over the argument.
    double same[2] = {1, 1};
    gammax(same, same, 1, 1e-15);
    EXPECT_NEAR(same[0], 0.652965496420167, 1e-14);

    // With tolerance 1e-15 the real pole -3 goes through the factorial and gives -0.0 with error
    // 36; with tolerance 0 it gives 0 + 0i with error 130.
    double pole[2] = {-3, 0};
    gammax(pole, out, 1, 1e-15);  // the real route
    EXPECT_EQ(out[0], 0.0);
    EXPECT_TRUE(std::signbit(out[0]));
    EXPECT_EQ(aplerr, 36);
    gammax(pole, out, 1, 0);  // the reflection finds the pole
    EXPECT_EQ(aplerr, 130);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

TEST(Binomial, ComplexCoefficients) {
    double a[2] = {2, 0}, b[2] = {5, 0}, out[2];
    EXPECT_EQ(flopsof([&] { binomC(a, b, out, 0); }), 6);  // three factorials on the complex route
    EXPECT_NEAR(out[0], 10, 1e-12);
    EXPECT_NEAR(out[1], 0, 1e-12);
    // With tolerance 1e-15 and zero imaginary parts the result is exactly 10 and counts no
    // operations.
    EXPECT_EQ(flopsof([&] { binomC(a, b, out, 1e-15); }), 0);
    EXPECT_EQ(out[0], 10);

    // A pole in the denominator gives 0.
    double k[2] = {-1, 0}, n[2] = {2, 0};
    binomC(k, n, out, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);

    // C(2 + i, 1) = 2 + i.
    double one[2] = {1, 0}, c[2] = {2, 1};
    binomC(one, c, out, 1e-15);
    EXPECT_NEAR(out[0], 2, 1e-12);
    EXPECT_NEAR(out[1], 1, 1e-12);
}

// Each PRNGS call multiplies the state by 48271 modulo 2^31 - 1, stores it back and returns it; a
// zero state returns 2147483647 on consecutive calls.
TEST(Generator, DrawsAndSeeds) {
    int64_t s = 1;
    EXPECT_EQ(PRNGS(&s), 48271);
    EXPECT_EQ(PRNGS(&s), 182605794);  // 48271^2 mod (2^31 - 1)
    EXPECT_EQ(s, 182605794);

    int64_t zero = 0;
    EXPECT_EQ(PRNGS(&zero), 2147483647);
    EXPECT_EQ(PRNGS(&zero), 2147483647);

    // Processor 0 with seed 0 gives state 123456789, and 10000 draws from it stay within 1 to 2^31
    // - 2.
    SEED_PRNGS(0, &s, 0);
    EXPECT_EQ(s, 123456789);
    for (int i = 0; i < 10000; ++i) {
        int64_t d = PRNGS(&s);
        ASSERT_GE(d, 1);
        ASSERT_LE(d, 2147483646);
    }
    // The state is 22925 times the processor plus the seed modulo 2^31 - 1: 2 * 22925 + (2^31 mod
    // (2^31 - 1)) = 45851, and 22925 + 5 = 22930.
    SEED_PRNGS(2, &s, 2147483648LL);
    EXPECT_EQ(s, 45851);
    SEED_PRNGS(1, &s, 5);
    EXPECT_EQ(s, 22930);
    // 200000 * 22925 = 4585000000 wraps modulo 2^32 to 290032704.
    SEED_PRNGS(200000, &s, 5);  // the processor term is a 32-bit product
    EXPECT_EQ(s, 290032704 + 5);
    int64_t before = std::time(nullptr) % 2147483647;
    // A seed of -1 uses the current time modulo 2^31 - 1; the 2-unit slack allows for the clock
    // moving between the two reads.
    SEED_PRNGS(3, &s, -1);
    EXPECT_GE(s, 3 * 22925 + before);
    EXPECT_LE(s, 3 * 22925 + before + 2);

    int64_t copy = 0;
    GetSeed(&copy, &s);
    EXPECT_EQ(copy, s);
}

// The other thread's factor(5) sees error 0, and its binom(0.5, -2), error 40 in the binomial
// table, leaves this thread's 36 unchanged.
TEST(Numbers, ErrorWordIsPerThread) {
    factor(-3);
    EXPECT_EQ(aplerr, 36);
    int other = -1;
    std::thread t([&] {
        factor(5);
        other = aplerr;
        binom(0.5, -2);
    });
    t.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(aplerr, 36);  // untouched by the other thread
}

}  // namespace

}  // namespace test_numbers
}  // namespace
