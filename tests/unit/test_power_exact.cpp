// POWER with a small whole exponent (2 to 4, integer or real, as SQUARE and
// CUBE write it) multiplies instead of calling pow when the product is
// exact: the result must be bit for bit what pow gives, on awkward bases and
// on the bases around the limits of an exact product.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scalartests.h"

namespace {
namespace test_power_exact {

namespace {

using namespace testvalues;

// pow itself, with an exponent the compiler cannot see.
volatile double exponentseen = 0;
double generalpower(double b, double e) {
    exponentseen = e;
    return std::pow(b, exponentseen);
}

bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

std::vector<double> awkwardbases() {
    std::vector<double> v = {
        0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 3.0, -3.0, 0.1, 1.0 / 3, -2.5, 1e-5,
        HUGE_VAL, -HUGE_VAL, NAN, -NAN,
        4.9e-324, -4.9e-324, 2.2e-310, DBL_MIN, -DBL_MIN, std::nextafter(DBL_MIN, 1.0),
        std::sqrt(DBL_MIN), std::nextafter(std::sqrt(DBL_MIN), 0.0), std::cbrt(DBL_MIN), 0x1p-511, 0x1p-512, 0x1p-342,
        1e154, 1.3407807929942596e154, 0x1p511, 0x1p512, 0x1p341, 0x1p342, 1e200, DBL_MAX, -DBL_MAX,
        94906265.0, 94906267.0, 94906266.0, 208063.0, 208065.0, 9741.0, 9743.0,
        94906265.0 * 0x1p-80, 208065.0 * 0x1p300, -9741.0 * 0x1p-200,
        3037000499.0, 3037000500.0, 9223372036854775807.0, -9223372036854775808.0, 0x1p53 + 2, 0x1p26 + 1,
    };
    // Whole numbers and halves, and a spread of other reals.
    for (int i = -300; i <= 300; ++i) v.push_back(i * 0.5);
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(-4.0, 4.0);
    for (int i = 0; i < 2000; ++i) v.push_back(std::ldexp(u(g), static_cast<int>(g() % 200) - 100));
    return v;
}

std::vector<int64_t> awkwardintegers() {
    return {0, 1, -1, 2, -2, 3, 7, -7, 94906265, 94906267, 208063, 208065, 9741, 9743, 3037000499, 3037000500,
            (int64_t(1) << 53) + 1, INT64_MAX, INT64_MIN, INT64_MIN + 1, -4611686018427387904};
}

std::string hex(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", x);
    return buf;
}

double powerof(Cell base, Cell exponent) {
    scalartests::Outcome o = scalartests::dyadic(op::POWER, testvalues::scalar(base), testvalues::scalar(exponent));
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.value.e.data[0].kind, KREAL);
    return o.value.e.data[0].value.d[0];
}

TEST(PowerExact, RealBasesAsPowGivesThem) {
    for (double b : awkwardbases())
        for (int n = 1; n <= 5; ++n) {
            const double want = generalpower(b, n);
            ASSERT_TRUE(samebits(powerof(realcell(b), intcell(n)), want)) << hex(b) << " POWER " << n;
            ASSERT_TRUE(samebits(powerof(realcell(b), realcell(n)), want)) << hex(b) << " POWER " << n << ".0";
        }
}

TEST(PowerExact, IntegerBasesAsPowGivesThem) {
    for (int64_t b : awkwardintegers())
        for (int n = 1; n <= 5; ++n) {
            const double want = generalpower(static_cast<double>(b), n);
            ASSERT_TRUE(samebits(powerof(intcell(b), intcell(n)), want)) << b << " POWER " << n;
            ASSERT_TRUE(samebits(powerof(intcell(b), realcell(n)), want)) << b << " POWER " << n << ".0";
        }
}

// SQUARE and CUBE: the real exponent as the translator writes it.
TEST(PowerExact, SquareAndCubeOverAVector) {
    std::vector<double> bases = awkwardbases();
    std::vector<Cell> cells;
    for (double b : bases) cells.push_back(realcell(b));
    for (double e : {2.0, 3.0}) {
        scalartests::Outcome o =
            scalartests::dyadic(op::POWER, make(cells), testvalues::scalar(realcell(e, FUNCTIONCODE, IMPLICIT)));
        ASSERT_EQ(o.error, 0);
        for (size_t i = 0; i < bases.size(); ++i)
            ASSERT_TRUE(samebits(o.value.e.data[i].value.d[0], generalpower(bases[i], e))) << hex(bases[i]) << " " << e;
    }
}

}  // namespace

}  // namespace test_power_exact
}  // namespace
