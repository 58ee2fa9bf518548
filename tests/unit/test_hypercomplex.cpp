// Hypercomplex products and quotients: the octonion unit table, the fused
// chains of every kind pair, the quaternion shortcuts and the counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scalar/hypercomplex.h"

namespace {
namespace test_hypercomplex {

namespace {

using namespace hypercomplex;

constexpr double INF = std::numeric_limits<double>::infinity();

// Hamilton's product, written independently of the header.
void hamilton(const double* a, const double* b, double* p) {
    p[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    p[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    p[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
    p[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

// The Cayley-Dickson doubling: (p, q) x (r, s) = (pr - conj(s) q, s p + q conj(r)).
void cayleydickson(const double* x, const double* y, double* out) {
    auto conj = [](const double* a, double* c) {
        c[0] = a[0];
        for (int k = 1; k < 4; ++k) c[k] = -a[k];
    };
    const double *p = x, *q = x + 4, *r = y, *s = y + 4;
    double cs[4], cr[4], t1[4], t2[4], t3[4], t4[4];
    conj(s, cs);
    conj(r, cr);
    hamilton(p, r, t1);
    hamilton(cs, q, t2);
    hamilton(s, p, t3);
    hamilton(q, cr, t4);
    for (int k = 0; k < 4; ++k) {
        out[k] = t1[k] - t2[k];
        out[4 + k] = t3[k] + t4[k];
    }
}

std::vector<double> unit(int k, int n = 8) {
    std::vector<double> e(n, 0.0);
    e[k] = 1.0;
    return e;
}

// For every pair of basis units, the header's octonion product must match the doubling component
// by component, and UNITS[i][j] must name the result. Its magnitude minus one is the index of the
// one nonzero component, and its sign is that component's sign. For example, UNITS[1][2] is 4
// because e1 x e2 = +e3.
TEST(OctonionUnits, TableIsTheDoublingOfTheQuaternions) {
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            double cd[8], p[8];
            cayleydickson(unit(i).data(), unit(j).data(), cd);
            product<8, 8>(unit(i).data(), unit(j).data(), p);
            for (int k = 0; k < 8; ++k) EXPECT_EQ(p[k], cd[k]) << "e" << i << " x e" << j << " component " << k;
            const int u = UNITS[i][j];
            const int k = (u < 0 ? -u : u) - 1;
            EXPECT_EQ(cd[k], u < 0 ? -1.0 : 1.0) << "e" << i << " x e" << j;
        }
}

// Each imaginary unit squares to the entry -1, which decodes to component 0 with a minus sign. The
// entries for e0 on either side decode to e_i itself, and two distinct imaginary units
// anticommute.
TEST(OctonionUnits, SquaresAnticommutationAndTriples) {
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(UNITS[i][i], -1) << i;
        EXPECT_EQ(UNITS[0][i], i + 1);
        EXPECT_EQ(UNITS[i][0], i + 1);
        for (int j = 1; j < 8; ++j)
            if (i != j) {
                EXPECT_EQ(UNITS[i][j], -UNITS[j][i]) << i << "," << j;
            }
    }
    // Each triple (a, b, c) multiplies cyclically like i, j, k.
    const int triples[7][3] = {{1, 2, 3}, {1, 4, 5}, {1, 7, 6}, {2, 4, 6}, {2, 5, 7}, {3, 4, 7}, {3, 6, 5}};
    // Rotating each triple checks all three cyclic products. For (1, 2, 3), r = 0, 1, 2 expect
    // e1e2 = e3, e2e3 = e1 and e3e1 = e2.
    for (auto& t : triples)
        for (int r = 0; r < 3; ++r) {
            int a = t[r], b = t[(r + 1) % 3], c = t[(r + 2) % 3];
            EXPECT_EQ(UNITS[a][b], c + 1) << a << " x " << b;
        }
}

// One expected result: flops is the count that product or quotient returns, and want lists the
// components to check, where a NaN entry means the component must be NaN.
struct Case {
    std::string name;
    std::vector<double> l, r, want;
    int flops;
};

// Runs product or quotient for the widths of the two operands.
template <bool QUOTIENT>
int apply(const std::vector<double>& l, const std::vector<double>& r, double* out) {
    // A generic lambda with template parameters turns the runtime widths into the template
    // arguments. The ternary instantiates both functions, but QUOTIENT picks the one that runs.
    auto go = [&]<int NL, int NR>() {
        return QUOTIENT ? quotient<NL, NR>(l.data(), r.data(), out) : product<NL, NR>(l.data(), r.data(), out);
    };
    const size_t a = l.size(), b = r.size();
    // Only these twelve width pairs are dispatched. Any other pair, such as 1 x 1 or 2 x 2,
    // records a failure and returns -1, so the case's flops check fails as well.
    if (a == 1 && b == 4) return go.template operator()<1, 4>();
    if (a == 1 && b == 8) return go.template operator()<1, 8>();
    if (a == 2 && b == 4) return go.template operator()<2, 4>();
    if (a == 2 && b == 8) return go.template operator()<2, 8>();
    if (a == 4 && b == 1) return go.template operator()<4, 1>();
    if (a == 4 && b == 2) return go.template operator()<4, 2>();
    if (a == 4 && b == 4) return go.template operator()<4, 4>();
    if (a == 4 && b == 8) return go.template operator()<4, 8>();
    if (a == 8 && b == 1) return go.template operator()<8, 1>();
    if (a == 8 && b == 2) return go.template operator()<8, 2>();
    if (a == 8 && b == 4) return go.template operator()<8, 4>();
    if (a == 8 && b == 8) return go.template operator()<8, 8>();
    ADD_FAILURE() << "no pair " << a << " x " << b;
    return -1;
}

// out holds eight doubles. Only the first want.size() components are compared, so anything a
// narrower result leaves beyond its width is never read.
template <bool QUOTIENT>
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        double out[8];
        const int flops = apply<QUOTIENT>(c.l, c.r, out);
        EXPECT_EQ(flops, c.flops) << c.name;
        for (size_t k = 0; k < c.want.size(); ++k) {
            // NaN never compares equal to itself, so a wanted NaN is checked with isnan instead of
            // EXPECT_EQ.
            if (std::isnan(c.want[k])) {
                EXPECT_TRUE(std::isnan(out[k])) << c.name << " component " << k;
            } else {
                EXPECT_EQ(out[k], c.want[k]) << c.name << " component " << k;
            }
        }
    }
}

// The counts show which terms the product forms. e1 x e1 costs 14 against 28 for e3 x e3 because
// zero last components let it skip terms. The Hamilton case traces p0 = 5 - 12 - 21 - 32 = -60. In
// the inf case, the k term would be 0 x inf = NaN if it were formed, so the expected 0 proves the
// term was skipped.
TEST(HypercomplexProduct, Examples) {
    const double N = std::numeric_limits<double>::quiet_NaN();
    check<false>({
        {"e1 x e2 (quaternions)", unit(1, 4), unit(2, 4), {0, 0, 0, 1}, 14},
        {"e2 x e1 (quaternions)", unit(2, 4), unit(1, 4), {0, 0, 0, -1}, 14},
        {"e1 x e1 skips both last components", unit(1, 4), unit(1, 4), {-1, 0, 0, 0}, 14},
        {"e3 x e3 forms every term", unit(3, 4), unit(3, 4), {-1, 0, 0, 0}, 28},
        {"Hamilton product", {1, 2, 3, 4}, {5, 6, 7, 8}, {-60, 12, 30, 24}, 28},
        {"zero last components keep inf out of k", {1, 1, 1, 0}, {INF, 0, 0, 0}, {INF, INF, INF, 0}, 14},
        {"complex i x quaternion e2", {0, 1}, unit(2, 4), {0, 0, 0, 1}, 12},
        {"quaternion e2 x complex i", unit(2, 4), {0, 1}, {0, 0, 0, -1}, 12},
        {"complex x quaternion", {1, 2}, {0, 0, 1, 0}, {0, 0, 1, 2}, 12},
        {"quaternion x complex", {0, 0, 1, 0}, {1, 2}, {0, 0, 1, -2}, 12},
        {"real x quaternion, 0 x inf is NaN", {0}, {1, INF, 2, 3}, {0, N, 0, 0}, 4},
        {"quaternion x real", {1, 2, 3, 4}, {0.5}, {0.5, 1, 1.5, 2}, 4},
        {"real x octonion", {2}, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 4, 6, 8, 10, 12, 14, 16}, 8},
        {"octonion x real", {1, 2, 3, 4, 5, 6, 7, 8}, {-1}, {-1, -2, -3, -4, -5, -6, -7, -8}, 8},
        {"e1 x e4", unit(1), unit(4), {0, 0, 0, 0, 0, 1, 0, 0}, 120},
        {"e4 x e1", unit(4), unit(1), {0, 0, 0, 0, 0, -1, 0, 0}, 120},
        {"e5 x e6", unit(5), unit(6), {0, 0, 0, -1, 0, 0, 0, 0}, 120},
        {"e7 x e6", unit(7), unit(6), {0, 1, 0, 0, 0, 0, 0, 0}, 120},
        {"complex e1 x octonion e2", {0, 1}, unit(2), {0, 0, 0, 1, 0, 0, 0, 0}, 24},
        {"octonion e2 x complex e1", unit(2), {0, 1}, {0, 0, 0, -1, 0, 0, 0, 0}, 26},
        {"complex 1 x octonion: no term of a missing component",
         {1, 0}, {1, 1, 1, 1, INF, 1, 1, 1}, {1, 1, 1, 1, INF, N, 1, 1}, 24},
        {"quaternion e1 x octonion e4", unit(1, 4), unit(4), {0, 0, 0, 0, 0, 1, 0, 0}, 56},
        {"octonion e4 x quaternion e1", unit(4), unit(1, 4), {0, 0, 0, 0, 0, -1, 0, 0}, 59},
    });
}

// (e1 e2) e4 and e1 (e2 e4) both land on e7 but with opposite signs, +1 against -1. Each call
// writes its result over one of its own operands.
TEST(HypercomplexProduct, OctonionsAreNotAssociative) {
    double a[8], b[8];
    product<8, 8>(unit(1).data(), unit(2).data(), a);
    product<8, 8>(a, unit(4).data(), a);  // the result may be an operand
    product<8, 8>(unit(2).data(), unit(4).data(), b);
    product<8, 8>(unit(1).data(), b, b);
    EXPECT_EQ(a[7], 1.0);
    EXPECT_EQ(b[7], -1.0);
}

// Quotients are L x conj(R) / |R|^2. For (1,2,3,4) / (5,6,7,8), |R|^2 = 25 + 36 + 49 + 64 = 174
// and component 0 is 5 + 12 + 21 + 32 = 70. Division by the integer 0 follows IEEE rules per
// component: 1/0 = inf, -2/0 = -inf and 0/0 = NaN.
TEST(HypercomplexQuotient, Examples) {
    const double N = std::numeric_limits<double>::quiet_NaN();
    check<true>({
        {"j / i", unit(2, 4), unit(1, 4), {0, 0, 0, 1}, 26},
        {"i / j", unit(1, 4), unit(2, 4), {0, 0, 0, -1}, 26},
        {"(2) / (1) stays a quaternion", {2, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, 26},
        {"both k components", {1, 2, 3, 4}, {5, 6, 7, 8}, {70.0 / 174, 8.0 / 174, 0, 16.0 / 174}, 42},
        {"dividend k zero", {1, 2, 3, 0}, {5, 6, 7, 8}, {38.0 / 174, -20.0 / 174, 24.0 / 174, -4.0 / 174}, 34},
        {"divisor k zero", {1, 2, 3, 4}, {5, 6, 7, 0}, {38.0 / 110, 32.0 / 110, -16.0 / 110, 24.0 / 110}, 31},
        {"-0 counts as zero, NaN does not", {1, 0, 0, -0.0}, {1, 0, 0, N}, {N, N, N, N}, 34},
        {"a NaN dividend k is not zero", {1, 0, 0, N}, {1, 0, 0, 0}, {1, N, N, N}, 31},
        {"real / quaternion", {2}, {1, 1, 1, 1}, {0.5, -0.5, -0.5, -0.5}, 18},
        {"quaternion / real", {1, 2, 3, 4}, {2}, {0.5, 1, 1.5, 2}, 4},
        {"complex i / quaternion j", {0, 1}, unit(2, 4), {0, 0, 0, -1}, 26},
        {"quaternion k / complex i", unit(3, 4), {0, 1}, {0, 0, -1, 0}, 20},
        {"e2 / e1", unit(2), unit(1), {0, 0, 0, 1, 0, 0, 0, 0}, 150},
        {"e4 / e1", unit(4), unit(1), {0, 0, 0, 0, 0, 1, 0, 0}, 150},
        {"e7 / e1", unit(7), unit(1), {0, 0, 0, 0, 0, 0, 1, 0}, 150},
        {"real / octonion", {4}, {1, 1, 1, 1, 0, 0, 0, 0}, {1, -1, -1, -1, 0, 0, 0, 0}, 38},
        {"octonion / real", {1, 2, 3, 4, 5, 6, 7, 8}, {2}, {0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}, 8},
        {"octonion / complex", unit(4), {0, 1}, {0, 0, 0, 0, 0, 1, 0, 0}, 37},
        {"complex / octonion", {0, 1}, unit(4), {0, 0, 0, 0, 0, -1, 0, 0}, 54},
        {"octonion / quaternion", unit(5), unit(1, 4), {0, 0, 0, 0, -1, 0, 0, 0}, 74},
        {"quaternion / octonion", unit(1, 4), unit(5), {0, 0, 0, 0, 1, 0, 0, 0}, 86},
        {"1 / zero quaternion", {1}, {0, 0, 0, 0}, {N, N, N, N}, 18},
        {"quaternion / integer 0", {1, -2, 0, 3}, {0}, {INF, -INF, N, INF}, 4},
    });
}

// Every kind pair against the definition L x conj(R) / |R|^2, and (L / R) x R
// against L, on random finite operands: catches a wrong sign or term anywhere.
template <int NL, int NR>
void againstdefinition(std::mt19937_64& g) {
    // Operands are drawn from [-4, 4] and fifty draws are made per pair. All buffers are eight
    // wide, so any pair fits without reallocation.
    std::uniform_real_distribution<double> d(-4.0, 4.0);
    double l[8], r[8], cr[8], q[8], p[8], back[8];
    for (int t = 0; t < 50; ++t) {
        for (int k = 0; k < NL; ++k) l[k] = d(g);
        for (int k = 0; k < NR; ++k) r[k] = d(g);
        // cr is the conjugate of R, which keeps component 0 and negates the rest, and n
        // accumulates |R|^2 for the reference quotient.
        double n = 0;
        for (int k = 0; k < NR; ++k) {
            cr[k] = k ? -r[k] : r[k];
            n += r[k] * r[k];
        }
        constexpr int W = WIDTH<NL, NR>;
        quotient<NL, NR>(l, r, q);
        // The conjugate of R has R's width; a width of 1 or 2 has no product
        // of its own here, so widen both sides to 8 for the reference.
        double lw[8] = {}, rw[8] = {};
        for (int k = 0; k < NL; ++k) lw[k] = l[k];
        for (int k = 0; k < NR; ++k) rw[k] = cr[k];
        product<8, 8>(lw, rw, p);
        // The tolerance is relative: 1e-12 times one plus the magnitude of the reference. This
        // allows rounding differences between the fused quotient and the widened product.
        for (int k = 0; k < W; ++k) EXPECT_NEAR(q[k], p[k] / n, 1e-12 * (1 + std::fabs(p[k] / n))) << NL << "/" << NR;
        // (L / R) x R gives L back.
        double qw[8] = {}, rr[8] = {};
        for (int k = 0; k < W; ++k) qw[k] = q[k];
        for (int k = 0; k < NR; ++k) rr[k] = r[k];
        product<8, 8>(qw, rr, back);
        // Components at or beyond L's width must come back as zero. The absolute bound of 1e-11 is
        // enough because operands stay within [-4, 4].
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(back[k], k < NL ? l[k] : 0.0, 1e-11) << NL << "/" << NR;
        // The narrow product equals the widened one.
        double pn[8], pw[8], rw2[8] = {};
        for (int k = 0; k < NR; ++k) rw2[k] = r[k];
        product<NL, NR>(l, r, pn);
        product<8, 8>(lw, rw2, pw);
        for (int k = 0; k < W; ++k) EXPECT_NEAR(pn[k], pw[k], 1e-12 * (1 + std::fabs(pw[k]))) << NL << "x" << NR;
    }
}

// The fixed seed makes every run draw the same operands. The twelve calls cover exactly the pairs
// that apply dispatches.
TEST(HypercomplexQuotient, EveryPairIsTheRightQuotient) {
    std::mt19937_64 g(12);
    againstdefinition<1, 4>(g);
    againstdefinition<1, 8>(g);
    againstdefinition<2, 4>(g);
    againstdefinition<2, 8>(g);
    againstdefinition<4, 1>(g);
    againstdefinition<4, 2>(g);
    againstdefinition<4, 4>(g);
    againstdefinition<4, 8>(g);
    againstdefinition<8, 1>(g);
    againstdefinition<8, 2>(g);
    againstdefinition<8, 4>(g);
    againstdefinition<8, 8>(g);
}

}  // namespace

}  // namespace test_hypercomplex
}  // namespace
