// CIRCULAR's roots and inverse functions of complex values, against the
// standard library's complex functions in long double: the principal value on
// a grid of points on and next to the axes (zeros of both signs, parts near
// 1, tiny and huge parts) and on random points. On a branch cut the result is
// the limit from the side each function takes there, whatever the sign of the
// zero part. Quaternions and octonions give the complex result on their first
// two components.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <iomanip>
#include <random>
#include <vector>

#include "dyadic/dyadic.h"
#include "runtime/opcodes.h"
#include "runtime/value.h"
#include "scalartests.h"
#include "testvalues.h"

namespace {
namespace test_circular_inverse {

namespace {

using LC = std::complex<long double>;
using testvalues::complexcell;
using testvalues::intcell;

// The side of a branch cut that a point with a zero part on it stands for:
// the offset of the zero part that approaches the cut from there (0 when the
// point is on no cut).
enum Side { NONE, ABOVE, BELOW, RIGHT, LEFT };

Side sideof(int code, double a, double b) {
    if (b == 0) {  // the real axis
        switch (code) {
            case 0:
            case -1:
            case -7: return a > 1 ? BELOW : a < -1 ? ABOVE : NONE;
            case -2: return std::fabs(a) > 1 ? BELOW : NONE;
            case -6: return a < -1 ? BELOW : a < 1 ? ABOVE : NONE;
            case -4: return std::fabs(a) < 1 ? ABOVE : NONE;
        }
    }
    if (a == 0) {  // the imaginary axis
        switch (code) {
            case -3: return std::fabs(b) > 1 ? RIGHT : NONE;
            case 4:
            case -5: return b > 1 ? RIGHT : b < -1 ? LEFT : NONE;
        }
    }
    return NONE;
}

// The function of code at a + bi in long double, at a point on no cut.
LC reference(int code, long double a, long double b) {
    const LC z(a, b);
    switch (code) {
        case 0: return std::sqrt(LC((1 - a) * (1 + a) + b * b, -2 * a * b));
        case 4: return std::sqrt(LC((1 - b) * (1 + b) + a * a, 2 * a * b));
        case -4:
            // (z + 1)·sqrt((z - 1)/(z + 1)): the roots of z - 1 and z + 1 multiplied,
            // or z·sqrt(1 - 1/z²) away from 0, where their product would cancel.
            if (std::abs(z) >= 2) return z * std::sqrt(LC(1) - LC(1) / (z * z));
            return std::sqrt(LC(a - 1, b)) * std::sqrt(LC(a + 1, b));
        case -1: return std::asin(z);
        case -2: return std::acos(z);
        case -3: return std::atan(z);
        case -5: return std::asinh(z);
        case -6: return std::acosh(z);
        default: return std::atanh(z);
    }
}

LC expected(int code, double a, double b) {
    constexpr long double NEAR = 1e-4000L;  // far below every double
    switch (sideof(code, a, b)) {
        case ABOVE: return reference(code, a, NEAR);
        case BELOW: return reference(code, a, -NEAR);
        case RIGHT: return reference(code, NEAR, b);
        case LEFT: return reference(code, -NEAR, b);
        default: return reference(code, a == 0 ? 0.0L : a, b == 0 ? 0.0L : b);
    }
}

// Each part within a few units in its last place, or within a fraction of a
// unit of the whole value's magnitude (what the long double reference itself
// may lose to cancellation).
bool close(double got, long double want, long double magnitude) {
    if (std::isinf(want)) return got == want;
    const double w = static_cast<double>(want);
    const double unit = std::nextafter(std::fabs(w), INFINITY) - std::fabs(w);
    return std::fabs(got - want) <= 4 * unit + std::ldexp(magnitude, -60);
}

std::vector<std::array<double, 2>> points() {
    const double sizes[] = {0,     1e-300, 1e-17, 1e-9,       0.3,      0.5,   1 - 1e-10, 1,
                            1 + 1e-10, 1.5, 2,     10,        1e10,     1e200, 1e300};
    std::vector<double> parts;
    for (double s : sizes) parts.push_back(s), parts.push_back(-s);
    std::vector<std::array<double, 2>> p;
    for (double a : parts)
        for (double b : parts) p.push_back({a, b});
    std::mt19937_64 random(102);
    std::uniform_real_distribution<double> near(-3, 3);
    for (int i = 0; i < 2000; ++i) p.push_back({near(random), near(random)});
    return p;
}

TEST(CircularInverse, PrincipalValuesAgainstTheLibrary) {
    const std::vector<std::array<double, 2>> p = points();
    std::vector<Cell> cells;
    for (auto& z : p) cells.push_back(complexcell(z[0], z[1]));
    for (int code : {0, 4, -1, -2, -3, -4, -5, -6, -7}) {
        SCOPED_TRACE(code);
        scalartests::Outcome o = scalartests::dyadic(op::CIRCULAR, testvalues::make(cells),
                                                     testvalues::scalar(intcell(code)));
        ASSERT_EQ(o.error, 0);
        ASSERT_EQ(static_cast<size_t>(o.value.e.count), p.size());
        int failures = 0;
        for (size_t i = 0; i < p.size() && failures < 10; ++i) {
            const Cell& r = o.value.e.data[i];
            const LC want = expected(code, p[i][0], p[i][1]);
            const long double m = std::abs(want);
            const bool ok = r.kind == KCOMPLEX && close(r.value.d[0], want.real(), m) &&
                            close(r.value.d[1], want.imag(), m);
            if (!ok) {
                ++failures;
                ADD_FAILURE() << std::setprecision(17) << "at " << p[i][0] << (std::signbit(p[i][1]) ? " - " : " + ")
                              << std::fabs(p[i][1]) << "i: " << r.value.d[0] << ", " << r.value.d[1]
                              << " for " << static_cast<double>(want.real()) << ", "
                              << static_cast<double>(want.imag());
            }
        }
    }
}

// The examples that a test of a part against 1 used to put on the wrong side
// of a cut, or rob of a part.
TEST(CircularInverse, NextToTheAxes) {
    struct {
        double a, b;
        int code;
        double re, im;
    } cases[] = {
        {0.5, 0, -6, 0, 1.0471975511965977},  // acosh 0.5: on the cut, from above
        {1, 1e-17, -7, 19.918546880729361, 0.78539816339744831},  // the angle of 1 - z is -π/2
        {2, 1e-17, 0, 1.1547005383792516e-17, -1.7320508075688773},
        {-1, 1e-17, -1, -1.5707963236326190, 3.1622776601683794e-09},
    };
    for (auto& c : cases) {
        scalartests::Outcome o = scalartests::dyadic(op::CIRCULAR, testvalues::scalar(complexcell(c.a, c.b)),
                                                     testvalues::scalar(intcell(c.code)));
        ASSERT_EQ(o.error, 0);
        const Cell& r = o.value.e.data[0];
        EXPECT_NEAR(r.value.d[0], c.re, 4e-16 * std::fabs(c.re)) << c.a << " " << c.b << " code " << c.code;
        EXPECT_NEAR(r.value.d[1], c.im, 4e-16 * std::fabs(c.im)) << c.a << " " << c.b << " code " << c.code;
    }
}

// A quaternion or octonion is computed on its real part and first imaginary
// part, as the complex number they form, and keeps its other components.
TEST(CircularInverse, HypercomplexFollowTheComplexRule) {
    const double pairs[][2] = {{2, 0}, {2, -0.0}, {-2, 1e-17}, {0.5, -0.0}, {0, 2}, {-0.0, -2}, {1, 1e-17}, {0.3, 0.4}};
    for (int code : {0, 4, -1, -2, -3, -4, -5, -6, -7}) {
        for (auto& z : pairs) {
            SCOPED_TRACE(testing::Message() << code << " at " << z[0] << ", " << z[1]);
            auto run = [&](Cell c) {
                return scalartests::dyadic(op::CIRCULAR, testvalues::scalar(c), testvalues::scalar(intcell(code)));
            };
            scalartests::Outcome cx = run(complexcell(z[0], z[1]));
            scalartests::Outcome q = run(testvalues::quatcell(z[0], z[1], 0.5, -0.7));
            scalartests::Outcome oc = run(testvalues::octcell(std::array<double, 8>{z[0], z[1], 2, 3, 4, 5, 6, 7}));
            ASSERT_EQ(cx.error + q.error + oc.error, 0);
            const double re = cx.value.e.data[0].value.d[0], im = cx.value.e.data[0].value.d[1];
            const Cell& qc = q.value.e.data[0];
            EXPECT_EQ(qc.re, re);
            EXPECT_EQ(qc.value.d[0], im);
            EXPECT_EQ(qc.value.d[1], 0.5);
            EXPECT_EQ(qc.value.d[2], -0.7);
            const double* e = static_cast<const double*>(oc.value.e.data[0].value.p[0]);
            EXPECT_EQ(e[0], re);
            EXPECT_EQ(e[1], im);
            for (int j = 2; j < 8; ++j) EXPECT_EQ(e[j], j);
        }
    }
}

}  // namespace

}  // namespace test_circular_inverse
}  // namespace
