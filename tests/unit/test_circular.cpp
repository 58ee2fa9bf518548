// CIRCULAR on scalar pairs: what the cell keeps of the value (representation,
// marks), the refusals of bad codes and values, and the floating-point
// operations each code counts per kind. The values themselves are shown on
// arrays, nested values and split runs by the transcripts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <vector>

#include "dyadic/dyadic.h"
#include "runtime/opcodes.h"
#include "runtime/value.h"
#include "scalartests.h"
#include "testvalues.h"

namespace {

using scalartests::DyadicCase;
using testvalues::charcell;
using testvalues::complexcell;
using testvalues::intcell;
using testvalues::quatcell;
using testvalues::realcell;

// An octonion with the given first two components and six fixed others, so its result can be
// compared with the complex one on those two components.
Cell octet(double a, double b) {
    return testvalues::octcell(std::array<double, 8>{a, b, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0});
}

// Each case gives a name, the left value, the code on the right, and either the expected result
// cell or nullptr with an error number. Traced: code 0 of integer 1 is the root of 1 - 1², which
// is real 0. Code 1 of BOOLEAN 1 is sin 1 with NUMBER representation. Code -3 of 0.5 is atan 0.5.
// Code 2 is cosine whatever the code's representation. sin π is flushed to 0, but tan π keeps its
// tiny value. A quaternion with a zero first imaginary part keeps j = 1 and k = 2.
TEST(Circular, ResultCellsAndRefusals) {
    // Refusals: a real code, 8, -8, a complex code and 9 on an octonion each give 85, and so does
    // 2^32 + 1, whose low 32 bits alone read as 1. A character on either side gives 17.
    scalartests::checkcases(
        op::CIRCULAR,
        std::vector<DyadicCase>{
            {"an integer gives a real", [] { return intcell(1); }, [] { return intcell(0); },
             [] { return realcell(0.0); }},
            {"a boolean value gives a NUMBER", [] { return intcell(1, BOOLEAN); },
             [] { return intcell(1); }, [] { return realcell(std::sin(1.0), NUMBER); }},
            {"NAMED is dropped, PROBABLE and IMPLICIT kept", [] { return realcell(0.5, NUMBER, NAMED | PROBABLE | IMPLICIT); },
             [] { return intcell(-3); }, [] { return realcell(std::atan(0.5), NUMBER, PROBABLE | IMPLICIT); }},
            {"the code's representation is not looked at", [] { return realcell(0.5); },
             [] { return intcell(2, FUNCTIONCODE, IMPLICIT); }, [] { return realcell(std::cos(0.5)); }},
            {"a tiny sine is flushed", [] { return realcell(M_PI); }, [] { return intcell(1); },
             [] { return realcell(0.0); }},
            {"a tiny tangent is kept", [] { return realcell(M_PI); }, [] { return intcell(3); },
             [] { return realcell(std::tan(M_PI)); }},
            {"a quaternion keeps j and k", [] { return quatcell(0.5, 0, 1, 2); }, [] { return intcell(1); },
             [] { return quatcell(std::sin(0.5), 0, 1, 2); }},
            {"a real code is no code", [] { return realcell(0.5); }, [] { return realcell(1.0); }, nullptr, 85},
            {"8 is no code", [] { return realcell(0.5); }, [] { return intcell(8); }, nullptr, 85},
            {"-8 is no code", [] { return complexcell(0.5, 1); }, [] { return intcell(-8); }, nullptr, 85},
            {"2^32 + 1 is no code", [] { return realcell(0.5); }, [] { return intcell(4294967297LL); }, nullptr, 85},
            {"a complex code is no code", [] { return realcell(0.5); }, [] { return complexcell(1, 0); }, nullptr, 85},
            {"an octonion value with a bad code", [] { return octet(0.3, 0.4); }, [] { return intcell(9); }, nullptr, 85},
            {"a character value", [] { return charcell('a'); }, [] { return intcell(1); }, nullptr, 17},
            {"a character code", [] { return realcell(0.5); }, [] { return charcell('a'); }, nullptr, 17},
        });
}

// Flops beyond the instruction's own 1, per code and kind.
TEST(Circular, FlopsPerCodeAndKind) {
    // x builds the left value afresh for each run; flops is the count expected beyond the
    // instruction's own one.
    struct Case {
        const char* name;
        std::function<Cell()> x;
        int64_t code;
        double flops;
    };
    // The totals are summed as written: a complex arcsine expects 6+14+7+5 = 32 extra, so 33 in
    // all. A real tangent or arctangent expects 0 extra and a real sine 1. The root of 1 - z² by
    // the polar rule expects 22 extra, but only 7 when the imaginary part is zero.
    const std::vector<Case> cases{
        {"real sine", [] { return realcell(0.5); }, 1, 1},
        {"integer cosine", [] { return intcell(2); }, 2, 1},
        {"real tangent", [] { return realcell(0.5); }, 3, 0},
        {"real arctangent", [] { return realcell(0.5); }, -3, 0},
        {"complex sine", [] { return complexcell(0.3, 0.4); }, 1, 6},
        {"complex cosine", [] { return complexcell(0.3, 0.4); }, 2, 7},
        {"quaternion cosine", [] { return quatcell(0.3, 0.4, 0.5, 0.6); }, 2, 7},
        {"octonion sine", [] { return octet(0.3, 0.4); }, 1, 0},
        {"complex tangent, real divisor", [] { return complexcell(0, 3); }, 3, 14},
        {"complex tangent, complex divisor", [] { return complexcell(0.3, 0.4); }, 3, 20},
        {"octonion tangent, complex divisor", [] { return octet(0.3, 0.4); }, 3, 11},
        {"complex root of 1 - z², polar rule", [] { return complexcell(0.3, 0.4); }, 0, 6 + 14 + 2},
        {"complex root of 1 - z², zero imaginary", [] { return complexcell(2, 0); }, 0, 1 + 4 + 2},
        {"octonion root of 1 + z², zero imaginary", [] { return octet(2, 0); }, 4, 1 + 3},
        {"complex arcsine", [] { return complexcell(0.3, 0.4); }, -1, 6 + 14 + 7 + 5},
        {"complex arccosine, angle kept", [] { return complexcell(-2, 0); }, -2, 1 + 3 + 7 + 6},
        {"complex arccosine, angle tiny", [] { return complexcell(2, 0); }, -2, 1 + 3 + 7 + 7 + 6},
        {"quaternion arccosine, angle tiny", [] { return quatcell(2, 0, 0, 0); }, -2, 1 + 3 + 7 + 7 + 7},
        {"complex inverse hyperbolic cosine, log negative", [] { return complexcell(-2, 0); }, -6, 1 + 3 + 7 + 6 + 5},
        {"complex arctangent, real quotient", [] { return complexcell(0, -1.5); }, -3, 1 + 4 + 7 + 4},
        {"octonion arctangent, real quotient", [] { return octet(0, -1.5); }, -3, 1 + 4 + 7},
        {"complex root of z² - 1 at -1", [] { return complexcell(-1, 0); }, -4, 3 + 2},
        {"octonion root of z² - 1 at -1", [] { return octet(-1, 0); }, -4, 3},
        {"complex inverse hyperbolic tangent", [] { return complexcell(0.3, 0.4); }, -7, 21},
        {"octonion inverse hyperbolic tangent", [] { return octet(0.3, 0.4); }, -7, 14},
    };
    // Each kind takes one code at a time: the value as a scalar on the left and the code as an
    // integer scalar on the right.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scalartests::Outcome o =
            scalartests::dyadic(op::CIRCULAR, testvalues::scalar(c.x()), testvalues::scalar(intcell(c.code)));
        EXPECT_EQ(o.error, 0);
        // For a complex sine the count compared is 1 + 6 = 7.
        EXPECT_DOUBLE_EQ(o.flops, 1 + c.flops);
    }
}

// The functions of codes 0 to 7 of a complex value with a large part, where
// cosh and sinh of it pass the largest double, their squares do, or the
// tangent's division loses its small part: every part of a finite value
// within a few units in its last place, a part beyond the largest double the
// signed infinity. A quaternion or an octonion gives the same on its first two
// components. References: mpmath 1.3.0 at 400 digits (sin, cos, tan, sinh,
// cosh, tanh, sqrt(1 - z²), sqrt(1 + z²) of mpc(a, b)), rounded to double.
TEST(Circular, LargeParts) {
    // The expected part wherever the exact value passes the largest double.
    const double INF = std::numeric_limits<double>::infinity();
    // code is 0 to 7; a + bi is the argument; re and im are the expected parts of the complex
    // result.
    struct Case {
        int code;
        double a, b, re, im;
    };
    // At b = 356, sinh and cosh are near 2.03e154, and their square passes the largest double of
    // about 1.8e308. At 710 they are still finite, near 1.1e308, while at 711 and 800 they are
    // beyond it. So code 1 at (0, 800) expects an infinite imaginary part, while code 0 stays near
    // 800. Most points also appear with a and b swapped, to reach the other axis.
    const Case cases[] = {
        {0, 0.0, 356.0, 356.00140449161154, 0.0},
        {0, 0.5, -355.0, 355.0014084451163, 0.4999980162823544},
        {0, 1.0, 400.0, 400.0012499902345, -0.9999968750341792},
        {0, -1.0, 710.0, 710.0007042236059, 0.9999990081367501},
        {0, 2.0, -711.0, 711.0007032289683, 1.9999980218613986},
        {0, 0.0, 800.0, 800.0006249997558, 0.0},
        {0, 1e-300, 711.0, 711.0007032345327, -9.999990109228732e-301},
        {0, 0.5, 1e+300, 1e+300, -0.5},
        {0, 1.0, 30.0, 30.016643572378097, -0.9994455218706261},
        {0, 356.0, 0.0, 0.0, 355.9985955028475},
        {0, -400.0, 1.0, 1.0000031249951171, 399.9987500058594},
        {0, 711.0, -2.0, 2.000001978144471, 710.9992967703362},
        {0, 800.0, 0.0, 0.0, 799.9993749997559},
        {0, 711.0, 1e-300, 1.0000009890800616e-300, -710.9992967647718},
        {0, -1e+300, 0.5, 0.5, 1e+300},
        {0, 30.0, 1.0, 1.0005554006347537, -29.983347229916465},
        {1, 0.0, 356.0, 0.0, 2.031447307456333e+154},
        {1, 0.5, -355.0, 3.5828798519961265e+153, -6.558417577449837e+153},
        {1, 1.0, 400.0, 2.196857620995208e+173, 1.4105860567000836e+173},
        {1, -1.0, 710.0, -9.399208879688907e+307, 6.035162617272641e+307},
        {1, 2.0, -711.0, INF, 1.2635523363859527e+308},
        {1, 0.0, 800.0, 0.0, INF},
        {1, 1e-300, 711.0, 303631368.88649964, INF},
        {1, 0.5, 1e+300, INF, INF},
        {1, 1.0, 30.0, 4496179145119.972, 2886963428999.4653},
        {1, 356.0, 0.0, -0.8414872714892108, 0.0},
        {1, -400.0, 1.0, 1.3130371856486012, -0.6173288841894268},
        {1, 711.0, -2.0, 3.1659010577039512, -1.9594170428890316},
        {1, 800.0, 0.0, 0.8939696481970214, 0.0},
        {1, 711.0, 1e-300, 0.8415035574058807, 5.402515736888212e-301},
        {1, -1e+300, 0.5, 0.9222648805745417, -0.29983100178737854},
        {1, 30.0, 1.0, -1.5246124657227496, 0.18127648802917581},
        {2, 0.0, 356.0, 2.031447307456333e+154, 0.0},
        {2, 0.5, -355.0, 6.558417577449837e+153, 3.5828798519961265e+153},
        {2, 1.0, 400.0, 1.4105860567000836e+173, -2.196857620995208e+173},
        {2, -1.0, 710.0, 6.035162617272641e+307, 9.399208879688907e+307},
        {2, 2.0, -711.0, -1.2635523363859527e+308, INF},
        {2, 0.0, 800.0, INF, 0.0},
        {2, 1e-300, 711.0, INF, -303631368.88649964},
        {2, 0.5, 1e+300, INF, -INF},
        {2, 1.0, 30.0, 2886963428999.4653, -4496179145119.972},
        {2, 356.0, 0.0, -0.5402769400239504, 0.0},
        {2, -400.0, 1.0, -0.8105746076986476, -1.0000014471425793},
        {2, 711.0, -2.0, 2.032532142633234, 3.0520159354178094},
        {2, 800.0, 0.0, -0.44812751321749233, 0.0},
        {2, 711.0, 1e-300, 0.5402515736888212, -8.415035574058807e-301},
        {2, -1e+300, 0.5, -0.6488203198624779, -0.4261944248518496},
        {2, 30.0, 1.0, 0.23802242521370495, 1.161135943991755},
        {3, 0.0, 356.0, 0.0, 1.0},
        {3, 0.5, -355.0, 7.53332995720175e-309, -1.0},
        {3, 1.0, 400.0, 0.0, 1.0},
        {3, -1.0, 710.0, 0.0, 1.0},
        {3, 2.0, -711.0, 0.0, -1.0},
        {3, 0.0, 800.0, 0.0, 1.0},
        {3, 1e-300, 711.0, 0.0, 1.0},
        {3, 0.5, 1e+300, 0.0, 1.0},
        {3, 1.0, 30.0, 1.5924545408982667e-26, 1.0},
        {3, 356.0, 0.0, 1.5575109895527055, 0.0},
        {3, -400.0, 1.0, -0.26974992674189047, 1.0943831608745842},
        {3, 711.0, -2.0, 0.033811097781543946, -1.0147977534269512},
        {3, 800.0, 0.0, -1.9949001608458392, 0.0},
        {3, 711.0, 1e-300, 1.5576142641475714, 3.426162195875981e-300},
        {3, -1e+300, 0.5, -0.7809334190201909, 0.9750934916594075},
        {3, 30.0, 1.0, -0.10848191924054484, 1.2907974677458787},
        {4, 0.0, 356.0, 0.0, 355.9985955028475},
        {4, 0.5, -355.0, 0.5000019837412566, -354.9985915492958},
        {4, 1.0, 400.0, 1.0000031249951171, 399.9987500058594},
        {4, -1.0, 710.0, 1.0000009918662012, -709.9992957756956},
        {4, 2.0, -711.0, 2.000001978144471, -710.9992967703362},
        {4, 0.0, 800.0, 0.0, 799.9993749997559},
        {4, 1e-300, 711.0, 1.0000009890800616e-300, 710.9992967647718},
        {4, 0.5, 1e+300, 0.5, 1e+300},
        {4, 1.0, 30.0, 1.0005554006347537, 29.983347229916465},
        {4, 356.0, 0.0, 356.00140449161154, 0.0},
        {4, -400.0, 1.0, 400.0012499902345, -0.9999968750341792},
        {4, 711.0, -2.0, 711.0007032289683, -1.9999980218613986},
        {4, 800.0, 0.0, 800.0006249997558, 0.0},
        {4, 711.0, 1e-300, 711.0007032345327, 9.999990109228732e-301},
        {4, -1e+300, 0.5, 1e+300, -0.5},
        {4, 30.0, 1.0, 30.016643572378097, 0.9994455218706261},
        {5, 0.0, 356.0, 0.0, -0.8414872714892108},
        {5, 0.5, -355.0, -0.5210953052569924, 3.399155555251537e-05},
        {5, 1.0, 400.0, -0.6173288841894268, -1.3130371856486012},
        {5, -1.0, 710.0, -1.175201191508033, 9.303033579384143e-05},
        {5, 2.0, -711.0, 1.9594170428890316, -3.1659010577039512},
        {5, 0.0, 800.0, 0.0, 0.8939696481970214},
        {5, 1e-300, 711.0, 5.402515736888212e-301, 0.8415035574058807},
        {5, 0.5, 1e+300, -0.29983100178737854, -0.9222648805745417},
        {5, 1.0, 30.0, 0.18127648802917581, -1.5246124657227496},
        {5, 356.0, 0.0, 2.031447307456333e+154, 0.0},
        {5, -400.0, 1.0, -1.4105860567000836e+173, 2.196857620995208e+173},
        {5, 711.0, -2.0, -1.2635523363859527e+308, -INF},
        {5, 800.0, 0.0, INF, 0.0},
        {5, 711.0, 1e-300, INF, 303631368.88649964},
        {5, -1e+300, 0.5, -INF, INF},
        {5, 30.0, 1.0, 2886963428999.4653, 4496179145119.972},
        {6, 0.0, 356.0, -0.5402769400239504, 0.0},
        {6, 0.5, -355.0, -1.127625964694054, 1.5708081022774105e-05},
        {6, 1.0, 400.0, -0.8105746076986476, -1.0000014471425793},
        {6, -1.0, 710.0, 1.5430806320109045, -7.085136006719205e-05},
        {6, 2.0, -711.0, 2.032532142633234, -3.0520159354178094},
        {6, 0.0, 800.0, -0.44812751321749233, 0.0},
        {6, 1e-300, 711.0, 0.5402515736888212, 8.415035574058807e-301},
        {6, 0.5, 1e+300, -0.6488203198624779, -0.4261944248518496},
        {6, 1.0, 30.0, 0.23802242521370495, -1.161135943991755},
        {6, 356.0, 0.0, 2.031447307456333e+154, 0.0},
        {6, -400.0, 1.0, 1.4105860567000836e+173, -2.196857620995208e+173},
        {6, 711.0, -2.0, -1.2635523363859527e+308, -INF},
        {6, 800.0, 0.0, INF, 0.0},
        {6, 711.0, 1e-300, INF, 303631368.88649964},
        {6, -1e+300, 0.5, INF, -INF},
        {6, 30.0, 1.0, 2886963428999.4653, 4496179145119.972},
        {7, 0.0, 356.0, 0.0, 1.5575109895527055},
        {7, 0.5, -355.0, 0.46211715759025296, -2.370695836746421e-05},
        {7, 1.0, 400.0, 1.0943831608745842, 0.26974992674189047},
        {7, -1.0, 710.0, -0.7615941571183327, 2.531970989219487e-05},
        {7, 2.0, -711.0, 1.0147977534269512, -0.033811097781543946},
        {7, 0.0, 800.0, 0.0, -1.9949001608458392},
        {7, 1e-300, 711.0, 3.426162195875981e-300, 1.5576142641475714},
        {7, 0.5, 1e+300, 0.9750934916594075, 0.7809334190201909},
        {7, 1.0, 30.0, 1.2907974677458787, -0.10848191924054484},
        {7, 356.0, 0.0, 1.0, 0.0},
        {7, -400.0, 1.0, -1.0, 0.0},
        {7, 711.0, -2.0, 1.0, 0.0},
        {7, 800.0, 0.0, 1.0, 0.0},
        {7, 711.0, 1e-300, 1.0, 0.0},
        {7, -1e+300, 0.5, -1.0, 0.0},
        {7, 30.0, 1.0, 1.0, 1.5924545408982667e-26}
    };
    // Within 4 units in the last place; a zero wanted (a value below the
    // subnormals) allows a few of the smallest subnormals.
    auto close = [](double got, double want) {
        // An infinite part must match exactly, sign included. A wanted zero accepts any |got| up
        // to 4 smallest subnormals, about 2e-323.
        if (std::isinf(want) || want == 0)
            return std::isinf(want) ? got == want : std::fabs(got) <= 4 * std::numeric_limits<double>::denorm_min();
        // unit is the gap from |want| to the next larger double: for want 1.0 it is 2^-52, so got
        // may stray by about 8.9e-16.
        const double unit = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
        return std::fabs(got - want) <= 4 * unit;
    };
    for (const Case& c : cases) {
        // Seventeen significant digits print each double precisely enough to tell neighbours apart
        // in the trace.
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "code " << c.code << " at " << c.a << ", " << c.b);
        // Each run puts the value as a scalar on the left and the code as an integer scalar on the
        // right, and expects no error.
        auto run = [&](Cell x) {
            scalartests::Outcome o =
                scalartests::dyadic(op::CIRCULAR, testvalues::scalar(x), testvalues::scalar(intcell(c.code)));
            EXPECT_EQ(o.error, 0);
            return o;
        };
        // The same a and b go in as a complex number, as a quaternion with extra parts 0.5 and
        // -0.7, and as an octet octonion.
        scalartests::Outcome cx = run(complexcell(c.a, c.b));
        scalartests::Outcome q = run(quatcell(c.a, c.b, 0.5, -0.7));
        scalartests::Outcome oc = run(octet(c.a, c.b));
        // A complex result holds its real part in d[0] and its imaginary part in d[1].
        const Cell& r = cx.value.e.data[0];
        EXPECT_TRUE(close(r.value.d[0], c.re)) << std::setprecision(17) << r.value.d[0] << " for " << c.re;
        EXPECT_TRUE(close(r.value.d[1], c.im)) << std::setprecision(17) << r.value.d[1] << " for " << c.im;
        // A quaternion keeps its real part in re and its first imaginary part in d[0]. An
        // octonion's eight components lie behind p[0].
        const Cell& qc = q.value.e.data[0];
        const double* e = static_cast<const double*>(oc.value.e.data[0].value.p[0]);
        // Only the first two components of the quaternion and the octonion are checked here,
        // against the same expected pair as the complex result.
        EXPECT_TRUE(close(qc.re, c.re) && close(qc.value.d[0], c.im)) << "quaternion";
        EXPECT_TRUE(close(e[0], c.re) && close(e[1], c.im)) << "octonion";
    }
}

}  // namespace
