// Norms and quotients at the ends of the double range: MAGNITUDE,
// RECIPROCAL, DIRECTION, NATURALLOG and DIVIDE of complex, quaternion and
// octonion values whose parts are log-uniform between about 1e-300 and 1e300
// (2^-997 to 2^997, each part a random sign and significand), run through the
// functions' drivers, against references computed once at 60 digits with
// mpmath 1.3 and rounded to double (edgenormcases.h; the script is at the
// end of this file).
//
// Every part must be within 4 units in the last place of itself, or, for a
// part below 2^-30 of the result's norm (whose digits a sum with cancellation
// may leave to the norm's rounding), within 4 units in the last place of the
// norm. A part whose true value is an ordinary double (normal, not infinite)
// must be finite and not 0, unless it lies more than 2^-1074 below the norm:
// no scaling of a quotient holds a part that far below its largest one (the
// parts are scaled together, a product of a tiny component with a huge one
// is formed in the range of the largest part). Arguments whose result's norm
// is not an ordinary double (a quotient beyond the range) are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "parallel/coprocessor.h"
#include "parallel/splitjob.h"
#include "runtime/numbers.h"
#include "runtime/opcodes.h"
#include "scalar/kinds.h"
#include "edgenormcases.h"
#include "scalartests.h"

namespace {
namespace test_norms {

namespace {

using namespace edgenormcases;

// The arguments, drawn in the script's order from the same generator.
struct Parts {
    uint64_t state = 0x2026121541;
    uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double part() {
        const uint64_t u = next();
        const int e = static_cast<int>((u >> 12) % 1995) - 997;
        const uint64_t m = next() >> 12;
        const double v = std::ldexp(1 + static_cast<double>(m) * 0x1p-52, e);
        return u >> 63 ? -v : v;
    }
    std::vector<double> parts(int n) {
        std::vector<double> v(static_cast<size_t>(n));
        for (double& x : v) x = part();
        return v;
    }
};

Cell cellof(const std::vector<double>& v) {
    switch (v.size()) {
        case 1: return testvalues::realcell(v[0]);
        case 2: return testvalues::complexcell(v[0], v[1], NUMBER);
        case 4: return testvalues::quatcell(v[0], v[1], v[2], v[3], NUMBER);
        default: return testvalues::octcell(v.data(), NUMBER);
    }
}

// The worst errors seen, in units in the last place.
struct Worst {
    double ulps = 0;
    int checked = 0, skipped = 0;
};

double unit(double x) {
    x = std::fabs(x);
    return std::nextafter(x, INF) - x;
}

// Checks the parts got of one result against want; false when the result's
// norm is no ordinary double (nothing checked).
bool check(const double* got, int ngot, const double* want, int n, Worst& w, const std::string& what) {
    long double squares = 0;
    for (int k = 0; k < n; ++k) squares += static_cast<long double>(want[k]) * want[k];
    const double norm = static_cast<double>(std::sqrt(squares));
    if (!(norm >= DBL_MIN && norm <= DBL_MAX)) {
        ++w.skipped;
        return false;
    }
    ++w.checked;
    EXPECT_EQ(ngot, n) << what;
    for (int k = 0; k < n && k < ngot; ++k) {
        const double t = want[k], g = got[k];
        const bool ordinary = std::fabs(t) >= DBL_MIN && std::fabs(t) <= DBL_MAX && std::fabs(t) >= 0x1p-1074 * norm;
        if (ordinary) {
            EXPECT_TRUE(std::isfinite(g) && g != 0) << what << " part " << k << " is " << g << ", not " << t;
        }
        const double scale = std::fabs(t) >= 0x1p-30 * norm ? std::fabs(t) : norm;
        const double e = std::fabs(g - t) / unit(scale);
        EXPECT_LE(e, 4) << what << " part " << k << ": " << g << " for " << t;
        if (e > w.ulps) w.ulps = e;
    }
    return true;
}

// The parts of the result cells of an operation.
std::vector<std::vector<double>> results(const scalartests::Outcome& o) {
    std::vector<std::vector<double>> r;
    EXPECT_EQ(o.error, 0);
    for (uint32_t i = 0; i < o.value.e.count; ++i) {
        double v[8];
        const int n = scalar::cartesian(o.value.e.data[i], v);
        r.emplace_back(v, v + n);
    }
    return r;
}

testvalues::Val valueof(const std::vector<std::vector<double>>& args) {
    std::vector<Cell> cells;
    for (const auto& a : args) cells.push_back(cellof(a));
    return testvalues::make(cells);
}

TEST(EdgeNorms, AgainstReferences) {
    constexpr int ARGS = 40;
    Parts draw;
    const struct {
        int n;
        const double* refs;
    } monadic[] = {{2, MONADIC2}, {4, MONADIC4}, {8, MONADIC8}};
    const struct {
        int code;
        const char* name;
    } functions[] = {{op::MAGNITUDE, "MAGNITUDE"}, {op::RECIPROCAL, "RECIPROCAL"}, {op::DIRECTION, "DIRECTION"},
                     {op::NATURALLOG, "NATURALLOG"}};
    std::string report;
    for (const auto& m : monadic) {
        std::vector<std::vector<double>> args;
        for (int i = 0; i < ARGS; ++i) args.push_back(draw.parts(m.n));
        const int per = 1 + 3 * m.n;  // reference values per argument
        for (int f = 0; f < 4; ++f) {
            const auto got = results(scalartests::monadic(functions[f].code, valueof(args)));
            ASSERT_EQ(got.size(), static_cast<size_t>(ARGS));
            Worst w;
            const int at = f == 0 ? 0 : 1 + (f - 1) * m.n, width = f == 0 ? 1 : m.n;
            for (int i = 0; i < ARGS; ++i)
                check(got[i].data(), static_cast<int>(got[i].size()), m.refs + i * per + at, width, w,
                      std::string(functions[f].name) + " of argument " + std::to_string(i) + " of " +
                          std::to_string(m.n));
            report += std::string(functions[f].name) + " " + std::to_string(m.n) + ": " + std::to_string(w.checked) +
                      " checked, worst " + std::to_string(w.ulps) + " ulps\n";
        }
    }
    const struct {
        int nl, nr, count;
        const double* refs;
    } pairs[] = {{2, 2, 40, DIVIDE22}, {4, 4, 40, DIVIDE44}, {8, 8, 40, DIVIDE88},
                 {1, 2, 16, DIVIDE12}, {2, 4, 16, DIVIDE24}, {4, 2, 16, DIVIDE42},
                 {8, 4, 16, DIVIDE84}, {2, 8, 16, DIVIDE28}, {1, 8, 16, DIVIDE18}};
    for (const auto& p : pairs) {
        std::vector<std::vector<double>> left, right;
        for (int i = 0; i < p.count; ++i) {
            left.push_back(draw.parts(p.nl));
            right.push_back(draw.parts(p.nr));
        }
        const auto got = results(scalartests::dyadic(op::DIVIDE, valueof(left), valueof(right)));
        ASSERT_EQ(got.size(), static_cast<size_t>(p.count));
        const int n = p.nl > p.nr ? p.nl : p.nr;
        Worst w;
        for (int i = 0; i < p.count; ++i)
            check(got[i].data(), static_cast<int>(got[i].size()), p.refs + i * n, n, w,
                  "DIVIDE " + std::to_string(p.nl) + " by " + std::to_string(p.nr) + ", pair " + std::to_string(i));
        report += "DIVIDE " + std::to_string(p.nl) + "/" + std::to_string(p.nr) + ": " + std::to_string(w.checked) +
                  " checked, " + std::to_string(w.skipped) + " beyond the range, worst " + std::to_string(w.ulps) +
                  " ulps\n";
    }
    std::printf("%s", report.c_str());
}

// DIRECTION at both ends of the range, against the true unit values (at 60
// digits, rounded): a norm beyond the largest double or among the
// subnormals, and squares that underflow with a norm in range, for each
// hypercomplex kind, serial and split. An infinite component gives the
// quotients by an infinite norm: a NaN for itself, a 0 for every finite one.
TEST(EdgeNorms, DirectionAtTheEndsOfTheRange) {
    const struct {
        std::vector<double> x, unit;
    } cases[] = {
        {{1.5e308, 1.5e308}, {0.7071067811865476, 0.7071067811865476}},
        {{-DBL_MAX, DBL_MAX}, {-0.7071067811865476, 0.7071067811865476}},
        {{DBL_MAX, 1.0}, {1.0, 5.562684646268003e-309}},
        {{1e308, -3e307}, {0.9578262852211514, -0.2873478855663454}},
        {{1e-320, 1e-320}, {0.7071067811865476, 0.7071067811865476}},
        {{0x1p-1074, -0x1p-1074}, {0.7071067811865476, -0.7071067811865476}},
        {{0x3p-1074, 0x4p-1074}, {0.6, 0.8}},
        {{-1e-310, 2.5e-320}, {-1.0, 2.499972167956715e-10}},
        {{1e-160, 3e-161}, {0.9578262852211514, 0.2873478855663454}},
        {{1e308, -1e308, 1e308, 1e308}, {0.5, -0.5, 0.5, 0.5}},
        {{DBL_MAX, 0.0, 0.0, -DBL_MAX}, {0.7071067811865476, 0.0, 0.0, -0.7071067811865476}},
        {{1.2e308, 0x1p-1074, -7e307, 1.0}, {0.8637789008984335, 0.0, -0.5038710255240862, 7.198157507486944e-309}},
        {{1e-320, 1e-320, -1e-320, 1e-320}, {0.5, 0.5, -0.5, 0.5}},
        {{3e-322, 0.0, -4e-322, 1e-323}, {0.6014597577320584, 0.0, -0.7986596782999463, 0.019719992056788798}},
        {{2e-310, 1e-155, 0.0, -1e-160}, {1.999999999899994e-155, 0.99999999995, 0.0, -9.999999999499999e-06}},
        {{1e308, -1e308, 1e308, 1e308, -1e308, 1e308, 1e308, 1e308},
         {0.3535533905932738, -0.3535533905932738, 0.3535533905932738, 0.3535533905932738, -0.3535533905932738,
          0.3535533905932738, 0.3535533905932738, 0.3535533905932738}},
        {{DBL_MAX, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1e300}, {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 5.5626846462680046e-09}},
        {{0x1p-1074, 0x2p-1074, 0x3p-1074, 0x4p-1074, 0x5p-1074, 0x6p-1074, 0x7p-1074, 0x8p-1074},
         {0.07001400420140048, 0.14002800840280097, 0.21004201260420147, 0.28005601680560194, 0.35007002100700246,
          0.42008402520840293, 0.4900980294098034, 0.5601120336112039}},
        {{1e-318, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -2e-318},
         {0.4472127116888846, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.8944276329049067}},
        {{1e155, 1e154, -1e155, 0.0, 1e155, 1e-155, 0.0, 3e154},
         {0.5679618342470648, 0.056796183424706485, -0.5679618342470648, 0.0, 0.5679618342470648, 5.6796183424707e-311,
          0.0, 0.17038855027411945}},
        {{INF, 1.0}, {NAN, 0.0}},
        {{1e308, -INF, 0.0, -1e308}, {0.0, NAN, 0.0, -0.0}},
        {{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -INF}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, NAN}},
    };
    std::vector<std::vector<double>> args;
    for (const auto& c : cases) args.push_back(c.x);
    const int64_t threshold = MIN_PARALLEL;
    MIN_PARALLEL = 8;
    for (int processors : {1, 4}) {
        if (processors > 1) startcoprocessors(processors, quads[0]);
        const auto got = results(scalartests::monadic(op::DIRECTION, valueof(args)));
        ASSERT_EQ(got.size(), std::size(cases));
        Worst w;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& want = cases[i].unit;
            const std::string what =
                "DIRECTION of case " + std::to_string(i) + ", " + std::to_string(processors) + " processors";
            const auto& x = cases[i].x;
            if (std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) {
                check(got[i].data(), static_cast<int>(got[i].size()), want.data(), static_cast<int>(want.size()), w,
                      what);
                continue;
            }
            ASSERT_EQ(got[i].size(), want.size()) << what;
            for (size_t k = 0; k < want.size(); ++k) {
                if (std::isnan(want[k])) {
                    EXPECT_TRUE(std::isnan(got[i][k])) << what << " part " << k;
                } else {
                    EXPECT_EQ(std::bit_cast<uint64_t>(got[i][k]), std::bit_cast<uint64_t>(want[k]))
                        << what << " part " << k;
                }
            }
        }
        if (processors > 1) stopcoprocessors();
    }
    MIN_PARALLEL = threshold;
}

// The bits of the components of each cell of a result from cell from on
// (the run had no error).
std::vector<std::vector<uint64_t>> bitsof(const scalartests::Outcome& o, uint32_t from = 0) {
    std::vector<std::vector<uint64_t>> r;
    EXPECT_EQ(o.error, 0);
    for (uint32_t i = from; i < o.value.e.count; ++i) {
        double v[8];
        const int n = scalar::cartesian(o.value.e.data[i], v);
        std::vector<uint64_t> b;
        for (int k = 0; k < n; ++k) b.push_back(std::bit_cast<uint64_t>(v[k]));
        r.push_back(b);
    }
    return r;
}

// Cells whose sums of squares leave the range, among cells in range: a
// vector of them, in place, serial and split over 4 processors, gives cell
// by cell the bits each cell gives alone. The cells that leave the range sit
// first and last, at every slice's ends and next to one another; each runs
// the second, scaled formulas out of line before its cell is written.
TEST(EdgeNorms, CellsOutOfRangeAmongCellsInRange) {
    constexpr int N = 64;
    const double edges[] = {0x1p600, -0x1p-600, 0x1p-530, 0x1p1000, -0x1p-1070, 0.0, INF, 0x1p520};
    // Component k of cell i: in range but where i is marked, then an edge value beside an ordinary one.
    auto vectorof = [&](int width, const std::vector<bool>& marked, double salt) {
        std::vector<std::vector<double>> v;
        for (int i = 0; i < N; ++i) {
            std::vector<double> c(static_cast<size_t>(width));
            for (int k = 0; k < width; ++k) c[k] = (k % 2 ? -1 : 1) * (0.75 + 0.01 * i + 0.125 * k + salt);
            if (marked[i]) {
                c[0] = edges[i % 8];
                if (i % 3 == 0) c[width - 1] = edges[(i + 3) % 8];
            }
            v.push_back(c);
        }
        return v;
    };
    const int64_t threshold = MIN_PARALLEL;
    MIN_PARALLEL = 8;
    for (int processors : {1, 4}) {
        if (processors > 1) startcoprocessors(processors, quads[0]);
        std::vector<bool> marked(N, false);
        marked[0] = marked[N - 1] = marked[N / 2] = marked[N / 2 + 1] = marked[7] = true;
        for (int t = 0; t < 4; ++t) {
            const long lo = static_cast<long>(N) * t / 4, hi = static_cast<long>(N) * (t + 1) / 4 - 1;
            marked[lo] = marked[hi] = true;
        }
        if (processors > 1)
            for (int t = 0; t < processors; ++t) {
                const SliceBounds b = slicebounds(N, t);
                if (b.lo <= b.hi) marked[b.lo] = marked[b.hi] = true;
            }
        for (int width : {2, 4, 8}) {
            const auto args = vectorof(width, marked, 0), divisors = vectorof(width, marked, 0.5);
            for (int code : {op::MAGNITUDE, op::RECIPROCAL, op::DIRECTION}) {
                const auto got = bitsof(scalartests::monadic(code, valueof(args)));
                ASSERT_EQ(got.size(), static_cast<size_t>(N));
                for (int i = 0; i < N; ++i) {
                    const auto alone = bitsof(scalartests::monadic(code, valueof({args[i]})));
                    EXPECT_EQ(got[i], alone[0]) << "instruction " << code << ", width " << width << ", cell " << i
                                                << ", " << processors << " processors";
                }
            }
            for (int rightwidth : {1, width}) {
                std::vector<std::vector<double>> right = divisors;
                for (auto& r : right) r.resize(static_cast<size_t>(rightwidth));
                const auto got = bitsof(scalartests::dyadic(op::DIVIDE, valueof(args), valueof(right)));
                const auto flipped = bitsof(scalartests::dyadic(op::DIVIDE, valueof(right), valueof(args)));
                ASSERT_EQ(got.size(), static_cast<size_t>(N));
                ASSERT_EQ(flipped.size(), static_cast<size_t>(N));
                for (int i = 0; i < N; ++i) {
                    const auto alone = bitsof(scalartests::dyadic(op::DIVIDE, valueof({args[i]}), valueof({right[i]})));
                    const auto flippedalone =
                        bitsof(scalartests::dyadic(op::DIVIDE, valueof({right[i]}), valueof({args[i]})));
                    EXPECT_EQ(got[i], alone[0]) << "DIVIDE, widths " << width << " by " << rightwidth << ", cell "
                                                << i << ", " << processors << " processors";
                    EXPECT_EQ(flipped[i], flippedalone[0]) << "DIVIDE, widths " << rightwidth << " by " << width
                                                           << ", cell " << i << ", " << processors << " processors";
                }
            }
        }
        if (processors > 1) stopcoprocessors();
    }
    MIN_PARALLEL = threshold;
}

// The loop of a value of one kind runs the plain formulas first and leaves a
// cell they cannot finish to the rule: cell by cell it must give the bits
// (the sign of a NaN among them), the representation and marks, and the
// operation counts that the rule gives, as the cells of a mixed value do (an
// integer first: each cell through the rule alone). Parts at the edges of the
// range and of the windows of the first look at a real dividend, zeros,
// infinities and NaN among ordinary ones, cartesian, polar and BOOLEAN cells
// (whose result stays BOOLEAN only where its parts are all 0 or 1), serial
// and split.
TEST(EdgeNorms, LoopsOfOneKindAgreeWithTheRule) {
    constexpr int N = 300;
    const double edges[] = {0x1p-255, 0x1.fffffffffffffp-256, 0x1.fffffffffffffp256, 0x1p257, 0x1p-256, 0x1p256,
                            0x1p-505, 0x1p-506, 0x1p511, 0x1p512, 0x1p-537, 0x1p-1074, 0x1p-1022, DBL_MAX,
                            0.0, INF, NAN, -NAN, std::bit_cast<double>(0xfff80000000abcdeull)};
    Parts draw;
    // n parts: an edge value (a random sign) one time in four, else an ordinary one.
    auto partsof = [&](int n) {
        std::vector<double> v = draw.parts(n);
        for (double& x : v) {
            const uint64_t u = draw.next();
            const double sign = u >> 63 ? -1.0 : 1.0;
            x = u % 4 == 0 ? sign * edges[(u >> 8) % std::size(edges)] : std::ldexp(x, -std::ilogb(x));
        }
        return v;
    };
    // A cell of n parts as stored, of the representation rep (a polar one
    // with a magnitude, a BOOLEAN one with parts 0 or 1).
    auto cellfrom = [](const std::vector<double>& v, uint16_t rep) {
        std::vector<double> w = v;
        if (rep == POLAR) w[0] = std::fabs(w[0]);
        if (rep == BOOLEAN)
            for (double& x : w) x = std::signbit(x) ? 0.0 : 1.0;
        switch (v.size()) {
            case 1: return testvalues::realcell(w[0], rep);
            case 2: return testvalues::complexcell(w[0], w[1], rep);
            case 4: return testvalues::quatcell(w[0], w[1], w[2], w[3], rep);
            default: return testvalues::octcell(w.data(), rep);
        }
    };
    struct Operands {
        std::vector<std::vector<double>> parts;
        std::vector<uint16_t> rep;
    };
    // Polar one time in eight, BOOLEAN one time in eight.
    auto operands = [&](int width) {
        Operands o;
        for (int i = 0; i < N; ++i) {
            o.parts.push_back(partsof(width));
            const uint64_t u = draw.next() % 8;
            o.rep.push_back(u == 0 && width > 1 ? POLAR : u == 1 ? BOOLEAN : NUMBER);
        }
        return o;
    };
    // The operand as a value of one kind, or behind an integer cell.
    auto valueof = [&](const Operands& o, bool mixed) {
        std::vector<Cell> cells;
        if (mixed) cells.push_back(testvalues::intcell(1));
        for (int i = 0; i < N; ++i) cells.push_back(cellfrom(o.parts[i], o.rep[i]));
        return testvalues::make(cells);
    };
    auto agree = [&](const scalartests::Outcome& one, const scalartests::Outcome& mixed, const std::string& what) {
        const auto a = bitsof(one, 0), b = bitsof(mixed, 1);
        ASSERT_EQ(a.size(), static_cast<size_t>(N)) << what;
        ASSERT_EQ(b.size(), static_cast<size_t>(N)) << what;
        for (int i = 0; i < N; ++i) {
            EXPECT_EQ(a[i], b[i]) << what << ", cell " << i;
            const Cell &x = one.value.e.data[i], &y = mixed.value.e.data[i + 1];
            EXPECT_EQ(x.representation, y.representation) << what << ", cell " << i;
            EXPECT_EQ(x.marks, y.marks) << what << ", cell " << i;
        }
        EXPECT_EQ(one.flops, mixed.flops) << what;
    };
    const int64_t threshold = MIN_PARALLEL;
    MIN_PARALLEL = 8;
    for (int processors : {1, 4}) {
        if (processors > 1) startcoprocessors(processors, quads[0]);
        for (int width : {2, 4, 8}) {
            const Operands x = operands(width), one = operands(1), y = operands(width);
            for (int code : {op::MAGNITUDE, op::RECIPROCAL, op::DIRECTION})
                agree(scalartests::monadic(code, valueof(x, false)), scalartests::monadic(code, valueof(x, true)),
                      "instruction " + std::to_string(code) + ", width " + std::to_string(width) + ", " +
                          std::to_string(processors) + " processors");
            for (const Operands* dividend : {&one, &y})
                agree(scalartests::dyadic(op::DIVIDE, valueof(*dividend, false), valueof(x, false)),
                      scalartests::dyadic(op::DIVIDE, valueof(*dividend, true), valueof(x, true)),
                      "DIVIDE, widths " + std::to_string(dividend->parts[0].size()) + " by " +
                          std::to_string(width) + ", " + std::to_string(processors) + " processors");
        }
        if (processors > 1) stopcoprocessors();
    }
    MIN_PARALLEL = threshold;
}

// The first look at a quotient of a real dividend a by a divisor of squared
// norm s passes only the cells inside both windows, |a| in [2^-255, 2^257)
// and s in [2^-511, 2^513), and every cell it passes is in range by the
// exact test: random dividends and divisors of 2 to 8 parts near the edges
// of the windows.
TEST(EdgeNorms, FirstLookAtARealDividend) {
    const struct {
        double a, s;
        bool suspect;
    } cases[] = {
        {1.0, 1.0, false},
        {0x1p-255, 0x1p-511, false},
        {-0x1.fffffffffffffp256, 0x1.fffffffffffffp512, false},
        {0x1.fffffffffffffp-256, 1.0, true},
        {0x1p257, 1.0, true},
        {1.0, 0x1.fffffffffffffp-512, true},
        {1.0, 0x1p513, true},
        {0.0, 1.0, true},
        {-0.0, 1.0, true},
        {INF, 1.0, true},
        {NAN, 1.0, true},
        {1.0, 0.0, true},
        {1.0, INF, true},
        {1.0, NAN, true},
        {1.0, -NAN, true},
        {0x1p-1074, 1.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(realquotientsuspect(c.a, c.s), c.suspect) << "a " << c.a << ", s " << c.s;

    Parts draw;
    auto near = [&](int e) {
        const uint64_t u = draw.next();
        const double x = std::ldexp(1 + static_cast<double>(u >> 12) * 0x1p-52, e + static_cast<int>(u % 5) - 2);
        return u >> 63 ? -x : x;
    };
    int passed = 0;
    for (int i = 0; i < 100000; ++i) {
        const int n = 2 << (i % 3);
        const double a = near(i % 2 ? -255 : 256);
        double r[8], num[8];
        for (int k = 0; k < n; ++k) r[k] = k == 0 || draw.next() % 3 ? near(i % 4 < 2 ? -256 : 256) : 0.0;
        double s = r[0] * r[0];
        for (int k = 1; k < n; ++k) s += r[k] * r[k];
        for (int k = 0; k < n; ++k) num[k] = a * r[k];
        if (realquotientsuspect(a, s)) continue;
        ++passed;
        EXPECT_FALSE(quotientoutofrange(s, num, n)) << "a " << a << ", divisor of " << n << " parts, s " << s;
    }
    EXPECT_GT(passed, 10000);
}

}  // namespace

// The script that made the references:
/*
# Reference values for tests/unit/test_norms.cpp (mpmath at 60 digits).
import math, mpmath as mp
mp.mp.dps = 60
M64 = (1 << 64) - 1
state = 0x2026121541
def nxt():
    global state
    state = (state + 0x9E3779B97F4A7C15) & M64
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
    return z ^ (z >> 31)
def part():
    u = nxt()
    e = (u >> 12) % 1995 - 997
    m = nxt() >> 12
    v = math.ldexp(1 + m / 2.0**52, e)
    return -v if u >> 63 else v
UNITS = [[+1,+2,+3,+4,+5,+6,+7,+8],[+2,-1,+4,-3,+6,-5,-8,+7],[+3,-4,-1,+2,+7,+8,-5,-6],[+4,+3,-2,-1,+8,-7,+6,-5],
         [+5,-6,-7,-8,-1,+2,+3,+4],[+6,+5,-8,+7,-2,-1,-4,+3],[+7,+8,+5,-6,-3,+4,-1,-2],[+8,-7,+6,+5,-4,-3,+2,-1]]
def quotient(L, R):
    n = max(len(L), len(R))
    s = sum(mp.mpf(r)**2 for r in R)
    out = [mp.mpf(0)] * n
    for i, l in enumerate(L):
        for j, r in enumerate(R):
            u = UNITS[i][j]; k = abs(u) - 1
            sign = (1 if u > 0 else -1) * (-1 if j > 0 else 1)
            out[k] += sign * mp.mpf(l) * mp.mpf(r)
    return [o / s for o in out]
def norm(v): return mp.sqrt(sum(mp.mpf(x)**2 for x in v))
PI = 3.141592653589793
def naturallog(a):
    n = len(a)
    sq = 0.0
    for x in a: sq += x * x
    out = math.isinf(sq) or sq < 2.0**-1010
    e = math.frexp(max(abs(x) for x in a))[1] - 1
    u = [math.ldexp(x, -e) for x in a] if out and e < 0 else a
    L = mp.log(norm(a))
    if n == 2:
        re, im = u
        th = mp.atan2(im, re) if im + 1.0 != 1.0 else mp.mpf(PI if re < 0 else 0.0)
        return [L, th]
    nv = norm(u[1:])
    if float(nv) + 1.0 == 1.0:
        if u[0] < 0: return [L] + [mp.mpf(x) * PI / nv for x in u[1:]]
        return [L] + [mp.mpf(0)] * (n - 1)
    th = mp.atan2(nv, u[0])
    return [L] + [mp.mpf(x) * th / nv for x in u[1:]]
def f(x):
    v = float(x)
    if math.isinf(v): return 'INF' if v > 0 else '-INF'
    return repr(v) if x != 0 else '0.0'
lines = []
ARGS = 40
for n in (2, 4, 8):
    refs = []
    for _ in range(ARGS):
        a = [part() for _ in range(n)]
        N = norm(a)
        refs += [N] + [mp.mpf(a[0]) / N**2] + [-mp.mpf(x) / N**2 for x in a[1:]] + [mp.mpf(x) / N for x in a] + naturallog(a)
    lines.append((f"MONADIC{n}", refs))
PAIRS = [(2, 2, 40), (4, 4, 40), (8, 8, 40), (1, 2, 16), (2, 4, 16), (4, 2, 16), (8, 4, 16), (2, 8, 16), (1, 8, 16)]
for nl, nr, cnt in PAIRS:
    refs = []
    for _ in range(cnt):
        L = [part() for _ in range(nl)]
        R = [part() for _ in range(nr)]
        refs += quotient(L, R)
    lines.append((f"DIVIDE{nl}{nr}", refs))
for name, refs in lines:
    print(f"const double {name}[] = {{")
    row = []
    for r in refs:
        row.append(f(r))
    for i in range(0, len(row), 4): print("    " + ", ".join(row[i:i+4]) + ",")
    print("};")
*/

}  // namespace test_norms
}  // namespace
