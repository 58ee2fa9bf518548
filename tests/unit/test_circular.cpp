// CIRCULAR on scalar pairs: what the cell keeps of the value (representation,
// marks), the refusals of bad codes and values, and the floating-point
// operations each code counts per kind. The values themselves are shown on
// arrays, nested values and split runs by the transcripts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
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

Cell octet(double a, double b) {
    return testvalues::octcell(std::array<double, 8>{a, b, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0});
}

TEST(Circular, ResultCellsAndRefusals) {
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
    struct Case {
        const char* name;
        std::function<Cell()> x;
        int64_t code;
        double flops;
    };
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scalartests::Outcome o =
            scalartests::dyadic(op::CIRCULAR, testvalues::scalar(c.x()), testvalues::scalar(intcell(c.code)));
        EXPECT_EQ(o.error, 0);
        EXPECT_DOUBLE_EQ(o.flops, 1 + c.flops);
    }
}

}  // namespace
