// Accuracy of the real factorial x! = gamma(x + 1) and of the binomial
// coefficients of non-integers formed from it: every value within a few units
// in the last place, between the integers as well as at them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "coefficientbits.h"
#include "nearpolecases.h"
#include "runtime/exception.h"
#include "runtime/numbers.h"

namespace {
namespace test_gamma {

namespace {

// How many units in the last place of want lie between got and want.
double ulps(double got, double want) {
    double unit = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
    return std::fabs(got - want) / unit;
}

TEST(GammaAccuracy, KnownValues) {
    struct {
        double x, gamma;  // gamma(x + 1)
    } cases[] = {
        {0.011, 0.99376910982393741801},  {0.5, 0.88622692545275801365},
        {0.999, 0.99957762742372928897},  {-0.5, 1.7724538509055160273},
        {-2.5, 2.3632718012073547031},    {1.5, 1.3293403881791370205},
        {100.5, 9.3675679196031301914e+158}, {1.011, 1.0047005700320006855},
        {-0.011, 1.0064702704774130664},  {-1.011, -91.497297316129297314},
        {-3.9, -1.9184326877734875385},   {1e-10, 0.99999999994227843352},
        {0.999999, 0.99999957721607672962}, {170.5, 9.4833675668247993363e+307},
        {-170.5, 5.6482208842233254718e-306},
    };
    for (auto& c : cases) {
        aplerr = -1;
        double r = factor(c.x);
        EXPECT_LE(ulps(r, c.gamma), 3) << c.x << "! = " << r;
        EXPECT_EQ(aplerr, 0) << c.x;
    }
}

// x! and (x + 1)! = (x + 1) x! agree on both sides of 1: the step from one unit
// interval to the next keeps its accuracy.
TEST(GammaAccuracy, RecurrenceAcrossTheIntegers) {
    for (double x : {0.011, 0.25, 0.5, 0.75, 0.999, -0.011, -0.5, -0.999, -1.5, -2.25}) {
        EXPECT_LE(ulps(factor(x + 1), (x + 1) * factor(x)), 3) << x;
    }
}

// A sweep against the long double gamma function of the platform, whose
// extra bits make it a reference for doubles.
TEST(GammaAccuracy, SweepAgainstLongDouble) {
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wider long double";
    std::mt19937_64 random(33);
    struct {
        double lo, hi;
    } ranges[] = {{0, 1}, {1, 2}, {2, 20}, {20, 170}, {-1, 0}, {-20, -1}, {-170, -20}};
    for (auto& range : ranges) {
        std::uniform_real_distribution<double> draw(range.lo, range.hi);
        double worst = 0, at = 0;
        for (int i = 0; i < 2000; ++i) {
            double x = draw(random);
            long double want = std::tgamma(static_cast<long double>(x) + 1);
            if (want == 0 || std::isinf(want)) continue;
            double e = ulps(factor(x), static_cast<double>(want));
            if (e > worst) worst = e, at = x;
        }
        EXPECT_LE(worst, 4) << "at " << at << " in " << range.lo << " .. " << range.hi;
    }
    // Whole numbers beyond the exact table: the product rounded once.
    for (int n = 21; n <= 170; ++n) {
        long double want = std::tgamma(static_cast<long double>(n) + 1);
        EXPECT_LE(ulps(factor(n), static_cast<double>(want)), 1) << n;
    }
}

// Next to the largest double and among the subnormals. References: gamma(x + 1)
// by mpmath 1.3.0 at 50 digits, rounded to double (the largest x! is at
// x = 170.62437695...).
TEST(GammaAccuracy, NextToOverflowAndUnderflow) {
    const double INF = std::numeric_limits<double>::infinity();
    struct {
        double x, gamma;
    } cases[] = {
        {170.6, 1.5858969096672565e+308},   {170.603, 1.6105518689427028e+308},
        {170.61, 1.6695813546313736e+308},  {170.62, 1.7576826789978127e+308},
        {170.6243, 1.7969818574957104e+308}, {170.625, INF},
        {-171.5, -3.3127395215386074e-308}, {-171.95, -2.092904430666335e-308},
        {-171.99, -8.484687598910636e-308}, {-172.5, 1.9316265431712e-310},
        {-173.2, -8.93750628826e-312},      {-175.5, -3.6986154e-317},
        {-177.6, -7.46e-322},               {-178.3, 2.5e-323},
        {-178.5, 5e-324},                   {-179.5, -0.0},
        {-180.5, 0.0},                      {-1e10 - 0.5, 0.0},
    };
    for (auto& c : cases) {
        aplerr = -1;
        double r = factor(c.x);
        if (std::isinf(c.gamma)) {
            EXPECT_EQ(r, c.gamma) << c.x;
        } else {
            EXPECT_LE(ulps(r, c.gamma), 3) << c.x << "! = " << r;
            EXPECT_EQ(std::signbit(r), std::signbit(c.gamma)) << c.x << "! = " << r;
        }
        EXPECT_EQ(aplerr, 0) << c.x;
    }
}

// The complex gamma function where e^Re(ln gamma) passes the largest double or
// falls below the normal doubles: a part in range comes out finite, within the
// function's accuracy (about 1e-13 of the whole value's size), a part beyond
// it a signed infinity. References as above, at 40 digits.
TEST(GammaAccuracy, ComplexNextToOverflowAndUnderflow) {
    const double INF = std::numeric_limits<double>::infinity();
    struct {
        double x, y, re, im;  // gamma(x + iy + 1)
    } cases[] = {
        {170.9, 3, -INF, INF},
        {171, 10, INF, INF},
        {170.7, 0.3056, -2.264051923354336e+305, INF},
        {170.5, 0.5, -7.974336291359141e+307, 5.119847156953331e+307},
        {-173.9995, 4e-10, -5.429966731421e-311, 4.3327704e-317},
        {-172.001, 1e-9, 8.016565459378987e-307, 8.0577810325e-313},
        {-175.5, 0.01, -3.6918626e-317, -1.908467e-318},
    };
    for (auto& c : cases) {
        const double z[2] = {c.x, c.y};
        double out[2];
        gammax(z, out, 1, 1e-15);
        EXPECT_EQ(aplerr, 0);
        // The whole value's size; with a part beyond range, at least the largest double.
        const double size = std::isinf(c.re) || std::isinf(c.im) ? std::numeric_limits<double>::max()
                                                                   : std::hypot(c.re, c.im);
        const double want[2] = {c.re, c.im};
        for (int j = 0; j < 2; ++j) {
            if (std::isinf(want[j])) {
                EXPECT_EQ(out[j], want[j]) << c.x << " + " << c.y << "i, part " << j;
            } else {
                EXPECT_NEAR(out[j], want[j], 1e-13 * size + 4 * std::numeric_limits<double>::denorm_min())
                    << c.x << " + " << c.y << "i, part " << j;
            }
        }
    }
}

// Real coefficients whose factorials (or their product) overflow or fall
// below the normal doubles while the coefficient does not: from the
// logarithms. References: mpmath 1.3.0 at 50 digits. The logarithms are some
// hundreds, whose own units in the last place are 1.1e-13.
TEST(GammaAccuracy, BinomialPastTheRangeOfItsFactorials) {
    struct {
        double k, n, result;
    } cases[] = {
        {6.5, -199.25, 515860379080.12391},                                // n! and (n - k)! underflow
        {-204.6647312540803, 155, 5.3343926517974557e-109},               // k! underflows, (n - k)! overflows
        {133.14394320520353, -49.80009754075448, -1.7540333574512737e+44}, // k! overflows, (n - k)! underflows
        {0.5, -180.25, 15.13880243281819},
        {-190.75, -20.5, 1.2995227065493403e+26},
        {7.5, 172.25, 3644967268414.5637},  // n! and (n - k)! overflow
    };
    for (auto& c : cases) {
        aplerr = -1;
        double r = binom(c.k, c.n);
        EXPECT_NEAR(r, c.result, 4e-13 * std::fabs(c.result)) << c.k << " over " << c.n;
        EXPECT_EQ(aplerr, 0);
    }
}

TEST(GammaAccuracy, BinomialOfNonIntegers) {
    struct {
        double k, n, result;
    } cases[] = {
        {0.5, 2, 1.6976527263135502482},  // 16 / (3 pi)
        {0.5, 1, 1.2732395447351626862},  // 4 / pi
        {2.5, 7.25, 31.99236500172927662},
        {-0.5, 3.5, 0.2734375},
        {3, 10.5, 141.3125},
        {-1.5, 2.25, -0.043357238528523282404},
        {7.5, 30, 3525296.0852265799934},
    };
    for (auto& c : cases) {
        aplerr = -1;
        double r = binom(c.k, c.n);
        EXPECT_LE(ulps(r, c.result), 6) << c.k << " over " << c.n << " = " << r;
        EXPECT_EQ(aplerr, 0);
    }
}

}  // namespace

namespace {

// gammax in mode 0: ln gamma(z + 1), its imaginary part up to whole turns,
// also where gamma itself is beyond the doubles. References: mpmath 1.3.0
// loggamma at 40 digits.
TEST(GammaAccuracy, ComplexLogarithmOfTheFactorial) {
    const double PI = 3.141592653589793;
    struct {
        double x, y, re, im;
    } cases[] = {
        {4, 0, 3.1780538303479456, 0},                 // ln 24
        {-1.5, 0, 1.2655121234846454, PI},             // (-1.5)! = -2 sqrt(pi)
        {-199.15893372714865, 0, -851.60014385182448, PI},
        {171.83731438574847, -0.38834543479014155, 716.02396370416772, -1.9997677042651856},
        {-250.5, 1.25, -1133.3703782278929, 0.61864688175266026},
    };
    for (auto& c : cases) {
        const double z[2] = {c.x, c.y};
        double out[2];
        gammax(z, out, 0, 1e-15);
        EXPECT_EQ(aplerr, 0);
        EXPECT_NEAR(out[0], c.re, 2e-15 * std::fabs(c.re) + 1e-15) << c.x << " + " << c.y << "i";
        const double turns = std::remainder(out[1] - c.im, 2 * PI);
        EXPECT_NEAR(turns, 0, 2e-13) << c.x << " + " << c.y << "i: " << out[1];
    }
}

// Complex coefficients whose factorials pass the largest double or fall below
// the normal doubles while the coefficient itself does not. References:
// gamma(n + 1) / (gamma(k + 1) gamma(n - k + 1)) by mpmath 1.3.0 at 50 digits.
// Each row is within `bound` of the whole value's size (1e-13 where the
// logarithms are no larger than the factorials' own accuracy allows).
TEST(GammaAccuracy, ComplexBinomialPastTheRangeOfItsFactorials) {
    struct {
        const char* what;
        double kre, kim, nre, nim, re, im, bound;
    } cases[] = {
        {"real over complex, n! and (n - k)! overflow", 0.45846757958924594, 0, 171.83731438574847,
         -0.38834543479014155, 11.96193966756987, -0.012374442259099145, 1e-13},
        {"complex over real, n! and (n - k)! underflow", 6.74726279541293, -0.001264094433417626,
         -199.15893372714865, 0, 7.1616646198061809e+11, 6.3426776044105821e+9, 1e-13},
        {"complex over complex, to the right", 2.5, 1.5, 180.25, -0.75, 1.8320111084550963e+5,
         -4.2992618055351538e+4, 1e-13},
        {"complex over complex, to the left", -3.25, 0.5, -250.5, 1.25, 4.7189905739115382e-9,
         4.3156283572207585e-9, 1e-13},
        {"real over complex, to the left", 4.5, 0, -210.75, 0.5, -4.2993171181169661e+7, 5.6621421163181259e+8,
         1e-13},
        {"complex over real, to the right", 3.5, -2, 200.5, 0, 2.1368902131147681e+6, -1.5507928992712707e+7,
         1e-13},
        {"k next to n, to the right", 190.25, 0.5, 195.5, 0, -9.9201148667828207e+8, -5.4877884766098359e+9,
         1e-13},
        {"k next to n, to the left", -220.5, 0.25, -214.75, 1, -2.0490022354053704e+9, 6.932053907931536e+9,
         1e-13},
        {"on the real axis: the imaginary part stays 0", 6.5, 0, -199.25, 0, 5.1586037908012391e+11, 0, 1e-13},
        {"k! underflows and (n - k)! overflows", -180.25, 0.3, 5.5, 0.5, -1.5959868340110206e-13,
         -1.6466459297288752e-13, 1e-13},
        {"far out in the right half-plane", 1.25, -0.5, 2500.75, 3, -1.4867185791486061e+4, 7.6732289977864932e+3,
         1e-13},
        // The logarithms' imaginary parts are some 3000 here: their own units
        // in the last place are 4.5e-13.
        {"n! underflows by its imaginary part", 0.5, 0, 3, 500, 1.7899318007772465e+1, 1.7783350530924868e+1,
         4e-13},
    };
    for (auto& c : cases) {
        const double k[2] = {c.kre, c.kim}, n[2] = {c.nre, c.nim};
        double out[2];
        binomC(k, n, out, 1e-15);
        const double size = std::hypot(c.re, c.im);
        EXPECT_NEAR(out[0], c.re, c.bound * size) << c.what;
        EXPECT_NEAR(out[1], c.im, c.bound * size) << c.what;
        if (c.im == 0) {
            EXPECT_EQ(out[1], 0.0) << c.what;
        }
    }
    // A coefficient beyond the largest double: signed infinities, not NaN.
    // (About 4.55e329 + 7.96e328i.)
    const double k[2] = {550.25, 0.5}, n[2] = {1100.5, 0.25};
    double out[2];
    binomC(k, n, out, 1e-15);
    EXPECT_EQ(out[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(out[1], std::numeric_limits<double>::infinity());
    // A pole below (k = -3 on the real axis) with n! overflowing: 0, as where
    // nothing overflows, not NaN.
    const double pk[2] = {-3, 0}, pn[2] = {200.5, 0.5};
    binomC(pk, pn, out, 1e-15);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
}

// Near the origin, where every factorial lies in range, the coefficients and
// the complex factorial come from the factorials directly and keep their
// bits whatever the routes far out do (a NaN stays a NaN): the grids and
// bits of coefficientbits.h.
TEST(GammaAccuracy, CoefficientsNearTheOriginKeepTheirBits) {
    using namespace coefficientbits;
    const auto same = [](double got, uint64_t want) {
        double w;
        std::memcpy(&w, &want, sizeof w);
        uint64_t g;
        std::memcpy(&g, &got, sizeof g);
        return std::isnan(w) ? std::isnan(got) : g == want;
    };
    size_t i = 0;
    for (double k : REALS)
        for (double n : REALS) {
            const double r = binom(k, n);
            EXPECT_TRUE(same(r, REALBITS[i++])) << "binom(" << k << ", " << n << ") = " << r;
        }
    i = 0;
    for (const auto& k : COMPLEXES)
        for (const auto& n : COMPLEXES) {
            double out[2];
            binomC(k, n, out, 1e-15);
            EXPECT_TRUE(same(out[0], COMPLEXBITS[i]) && same(out[1], COMPLEXBITS[i + 1]))
                << "binomC(" << k[0] << " + " << k[1] << "i, " << n[0] << " + " << n[1] << "i) = " << out[0] << " + "
                << out[1] << "i";
            i += 2;
        }
    i = 0;
    for (double x : GAMMAX)
        for (double y : GAMMAY) {
            const double z[2] = {x, y};
            double out[2];
            gammax(z, out, 1, 1e-15);
            EXPECT_TRUE(same(out[0], GAMMABITS[i]) && same(out[1], GAMMABITS[i + 1]))
                << "gammax(" << x << " + " << y << "i) = " << out[0] << " + " << out[1] << "i";
            i += 2;
        }
}

// Coefficients far from the origin, where the factorials (or the running
// products) leave the doubles. References: n! / (k! (n - k)!) from mpmath
// 1.3.0's loggamma at 700 digits. Each row holds within its bound of |C|:
// 16 (cond + 1) units of 2^-53, where cond = |k (psi(n - k + 1) - psi(k + 1))|
// + |n (psi(n + 1) - psi(n - k + 1))| is the condition number of C for
// relative changes of k and n (mpmath's digamma), and at most 1e-12: far to
// the left cond counts the sines' change with n, which exact arguments do
// not suffer.
TEST(GammaAccuracy, CoefficientsFarFromTheOrigin) {
    struct {
        const char* what;
        bool real;  // binom, else binomC
        double kre, kim, nre, nim, re, im, bound;
    } cases[] = {
        {"whole, the running quotient passes the largest double", true, 283, 0, 1418, 0, 1.675922906742439e+306, 0,
         1e-12},
        {"real, k and n far right, k a fifth of n", true, 283.5, 0, 1418.25, 0, 3.5443594319988163e+306, 0, 1e-12},
        {"real, k far right and n - k far left", true, 1000000.5, 0, 20, 0, 7.7457127390714378e-109, 0, 5e-13},
        {"real, n and n - k far left", true, 0.5, 0, -1000000.25, 0, 1128.3791670955302, 0, 1e-12},
        {"n far up the imaginary axis", false, 0.5, 0, 2.5, 1e18, 797884560.80286536, 797884560.80286535, 4e-14},
        {"n up the imaginary axis", false, 0.5, 0, 2.5, 1e14, 7978845.6080287633, 7978845.6080285438, 4e-14},
        {"n and n - k on either side of the imaginary axis", false, 2, 0, 0.5, 1e18, -5e35, 0, 2e-13},
        {"n far left: the sines' quotient from n and k themselves", false, 3.5, 0, -1e16, 1, -3.0202704502860889e+39,
         -8.6293441436745409e+54, 1e-12},
        {"k complex, n - k rounded past k's imaginary part", false, 1.5, 2.5, 1e17, 3e17, 2.1152607365634711e+25,
         -2.7790826567226132e+24, 3e-13},
        {"n whose squares overflow", false, 0.5, 0.5, 1e300, 1e300, 9.5546292164544954e+149, 3.4216897081503091e+149,
         9e-13},
        {"k far right and n - k far left", false, 1e18, 1, 2.5, 0, -1.226261117066538e-62, 4.2919139097328831e-80,
         1e-12},
        {"k whole past 170 beside an imaginary part, n - k real next to a pole", false, 171, 0.5, 1e-17, 0.5,
         -4.5814908899882897e-20, -1.5449542263719043e-20, 1e-12},
    };
    for (auto& c : cases) {
        double out[2] = {0, 0};
        if (c.real) {
            out[0] = binom(c.kre, c.nre);
        } else {
            const double k[2] = {c.kre, c.kim}, n[2] = {c.nre, c.nim};
            binomC(k, n, out, 1e-15);
        }
        const double size = std::hypot(c.re, c.im);
        EXPECT_LE(std::hypot(out[0] - c.re, out[1] - c.im), c.bound * size)
            << c.what << ": " << out[0] << " + " << out[1] << "i";
    }
}

// Complex coefficients and factorials beyond the largest double: signed
// infinities, never NaN. (References as above: 3.13e6018 + 5.48e6017i,
// -1.55e6018 + 2.77e6018i, -3.01e6018 - 1.01e6018i; -3.97e2567 + 6.45e2565i
// and its conjugate.)
TEST(GammaAccuracy, ComplexValuesBeyondTheDoubles) {
    const double INF = std::numeric_limits<double>::infinity();
    struct {
        bool factorial;  // gammax of n, else binomC
        double kre, kim, nre, nim, re, im;
    } cases[] = {
        {false, 10000.25, 0.75, 20000.5, 0.25, INF, INF}, {false, 10000, 1, 20000.5, 3, -INF, INF},
        {false, 10000, 1, 20000.5, 5, -INF, -INF},         {true, 0, 0, 1000, 5, -INF, INF},
        {true, 0, 0, 1000, -5, -INF, -INF},
    };
    for (auto& c : cases) {
        const double k[2] = {c.kre, c.kim}, n[2] = {c.nre, c.nim};
        double out[2];
        if (c.factorial)
            gammax(n, out, 1, 1e-15);
        else
            binomC(k, n, out, 1e-15);
        EXPECT_EQ(out[0], c.re) << c.kre << " + " << c.kim << "i, " << c.nre << " + " << c.nim << "i";
        EXPECT_EQ(out[1], c.im) << c.kre << " + " << c.kim << "i, " << c.nre << " + " << c.nim << "i";
    }
    // n - k the conjugate of k: a real coefficient n! / |k!|^2 (3.18e6018,
    // e^1.57e52, -e^3.14e52), whose imaginary part of 0 lies below the
    // logarithms' rounding and whose sign is that of n!, however far the
    // logarithms' imaginary parts have been rounded: an infinity of that
    // sign, and 0 beside it.
    const struct {
        double k[2], n[2], re;
    } conjugates[] = {
        {{10000.25, 0.5}, {20000.5, 0}, INF},
        {{5e50, 1e52}, {1e51, 0}, INF},
        {{-0.75, 1e52}, {-1.5, 0}, -INF},
    };
    for (const auto& c : conjugates) {
        double out[2];
        binomC(c.k, c.n, out, 1e-15);
        EXPECT_EQ(out[0], c.re) << c.k[0] << " + " << c.k[1] << "i, " << c.n[0];
        EXPECT_EQ(out[1], 0.0) << c.k[0] << " + " << c.k[1] << "i, " << c.n[0];
    }
}

// binom and binomC (imaginary parts 0) of a real pair, each within bound of
// the reference, binomC's imaginary part 0.
void expectrealpair(const nearpolecases::Real& c, double bound) {
    const double r = binom(c.k, c.n);
    EXPECT_LE(std::fabs(r - c.want), bound) << "binom(" << c.k << ", " << c.n << ") = " << r << ", not " << c.want;
    const double k[2] = {c.k, 0}, n[2] = {c.n, 0};
    double out[2];
    binomC(k, n, out, 1e-15);
    EXPECT_LE(std::fabs(out[0] - c.want), bound) << "binomC(" << c.k << ", " << c.n << ") = " << out[0];
    EXPECT_EQ(out[1], 0.0) << "binomC(" << c.k << ", " << c.n << ")";
}

// n - k rounded onto a pole of (n - k)! or next to one, where the exact
// difference is not at the pole (1 over 1e-17 is 1e-17, not an infinity):
// the coefficient of the exact arguments, real and as complex numbers of
// imaginary part 0 alike. Each within 16 units of 2^-53 of the reference,
// plus the share of the rounding of n - k where it is away from the poles
// (half a unit of n - k, times ln(2 + |n - k|) + 1 for the factorial's
// change with it), and the smallest subnormal.
TEST(GammaAccuracy, DifferencesRoundedNextToAPole) {
    for (const auto& c : nearpolecases::TINY) {
        const double d = c.n - c.k;
        const double unit = std::nextafter(std::fabs(d), INFINITY) - std::fabs(d);
        expectrealpair(c, std::fabs(c.want) * (16 * 0x1p-53 + unit * (std::log(2 + std::fabs(d)) + 1)) + 0x1p-1074);
    }
}

// The same where k! passes the largest double (k beyond 170, n! in range),
// above all a tiny n over a whole k, about n (-1)^(k-1) / k: within
// 16 (1 + |n + 1| ln k) units of 2^-53, the quotient (-z - 1)! / k! of z = n - k
// being about k^-(n + 1).
TEST(GammaAccuracy, DifferencesRoundedNextToAPoleBesideAFarFactorial) {
    for (const auto& c : nearpolecases::FARK)
        expectrealpair(c, std::fabs(c.want) * 16 * (1 + std::fabs(c.n + 1) * std::log(c.k)) * 0x1p-53);
}

// Exactly at a pole (k a negative whole number, or n - k exactly one) the
// real coefficient is the pole's infinity with the sign of N / (K M), also
// where the other factorial of the divisor overflows (not -0 times infinity,
// NaN); the complex one is 0.
TEST(GammaAccuracy, PolesGiveSignedInfinities) {
    for (const auto& c : nearpolecases::POLES) {
        EXPECT_EQ(binom(c.k, c.n), c.want) << "binom(" << c.k << ", " << c.n << ")";
        const double k[2] = {c.k, 0}, n[2] = {c.n, 0};
        double out[2];
        binomC(k, n, out, 1e-15);
        EXPECT_TRUE(out[0] == 0 && out[1] == 0) << "binomC(" << c.k << ", " << c.n << ") = " << out[0] << " + " << out[1] << "i";
    }
}

// On the complex route n at a pole of n! (within the tolerance of a negative
// whole number), or n - k exactly a negative whole number that rounds to
// another, gives 0, also where 1 / (n - k)! from the exact difference or
// another factorial passes the largest double (not 0 times infinity).
TEST(GammaAccuracy, ComplexPolesFarOutGiveZero) {
    const struct {
        double k[2], n[2];
    } cases[] = {
        {{3, 0}, {-2, 0}},
        {{3, 0}, {-1e16, 0}},
        {{0.6, 0}, {-200, 0}},
        {{-139, 0}, {-2.59e249, 0}},
        {{1, 0}, {-1e308, 1e-300}},
        {{-1e-17, 0}, {-1000, 0}},
        {{0.5, 2}, {-1e300, 0}},
        {{1.0000000000000002e16, 0}, {1, 0}},
        {{7.942157111170825e17, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        double out[2];
        binomC(c.k, c.n, out, 1e-15);
        EXPECT_TRUE(out[0] == 0 && out[1] == 0) << "binomC(" << c.k[0] << " + " << c.k[1] << "i, " << c.n[0] << " + "
                                                << c.n[1] << "i) = " << out[0] << " + " << out[1] << "i";
    }
}

// Complex coefficients whose magnitude passes the largest double: each part
// finite within 1e-9 of itself where it lies in range, the signed infinity
// where it passes the largest double, and 0 where it is 0 (a real
// coefficient).
TEST(GammaAccuracy, ComplexPartsBeyondTheDoubles) {
    for (const auto& c : nearpolecases::BEYOND) {
        double out[2];
        binomC(c.k, c.n, out, 1e-15);
        for (int p = 0; p < 2; ++p) {
            const double want = c.want[p], got = out[p];
            if (std::isinf(want) || want == 0)
                EXPECT_EQ(got, want) << "part " << p << " of binomC(" << c.k[0] << " + " << c.k[1] << "i, " << c.n[0] << " + " << c.n[1] << "i)";
            else
                EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want))
                    << "part " << p << " of binomC(" << c.k[0] << " + " << c.k[1] << "i, " << c.n[0] << " + " << c.n[1] << "i) = " << got << ", not " << want;
        }
    }
}

}  // namespace

}  // namespace test_gamma
}  // namespace
