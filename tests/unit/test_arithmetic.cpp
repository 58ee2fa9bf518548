// SUBTRACT, MULTIPLY and DIVIDE on scalar pairs: the representation and marks
// of each result kind, the floating-point operations counted, and the errors
// of their own. (Values of every kind pair, nesting and splitting are in the
// transcripts.)
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "runtime/numbers.h"
#include "scalartests.h"

namespace {
namespace test_arithmetic {

namespace {

using scalartests::DyadicCase;
using testvalues::charcell;
using testvalues::complexcell;
using testvalues::intcell;
using testvalues::quatcell;
using testvalues::realcell;

// The trailing underscore keeps this name apart from the NAN macro of <cmath>, which the other
// cases also use.
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Angle for the polar cases. A polar complex of magnitude 2 at HALFPI is 0 + 2i in cartesian form,
// so the subtraction that takes 1 from it expects the polar form of -1 + 2i, built by polarof.
constexpr double HALFPI = 1.5707963267948966;

// Octonion cells here default to the NUMBER representation unless a case passes another.
Cell oct(std::array<double, 8> c, uint16_t rep = NUMBER) { return testvalues::octcell(c, rep); }
// A unit cell with component k set to 1. Width 8 gives an octonion; any other width gives a
// quaternion of the first four components, so a k of 4 or more yields a zero quaternion.
Cell unit(int k, int width) {
    std::array<double, 8> c{};
    c[static_cast<size_t>(k)] = 1;
    // For example, unit(2, 4) is the quaternion 0, 0, 1, 0, and the quaternion case multiplying
    // unit(1, 4) by unit(2, 4) expects unit(3, 4) with 14 operations.
    return width == 8 ? oct(c) : quatcell(c[0], c[1], c[2], c[3], NUMBER);
}
// The polar form of the cartesian (x, y), as a complex cell.
Cell polarof(double x, double y) {
    // polarcomplex gets the same array as source and target, so a ends up holding the polar pair,
    // which is then tagged POLAR.
    double a[2] = {x, y};
    polarcomplex(a, a);
    return complexcell(a[0], a[1], POLAR);
}

// Both operands are scalars held by the stack alone: the result goes over the
// right one's cell, whose representation and marks a rule that keeps them keeps.
TEST(Subtract, RepresentationsMarksAndCounts) {
    // Each case lists the two operands, the expected result, the error (0 for a result) and the
    // operations counted beyond the instruction's own 1. Cases with an error give no result, so
    // only the error number is compared. INT64_MIN minus 1 wraps to INT64_MAX and counts nothing.
    // The polar case counts 1 + 4 + 6 = 11 beyond the instruction, so the total checked is 12.
    // Octonion counts depend on order: 1, 2 or 4 with the octonion on the left, 8 with it on the
    // right.
    scalartests::checkcases(op::SUBTRACT, std::vector<DyadicCase>{
        {"integers wrap and lose BOOLEAN and PROBABLE", [] { return intcell(INT64_MIN, BOOLEAN, PROBABLE); },
         [] { return intcell(1, BINARY, PROBABLE); }, [] { return intcell(INT64_MAX); }, 0, 0},
        {"a real difference counts nothing", [] { return intcell(7); }, [] { return realcell(2.5, LOGICAL, RADIANS); },
         [] { return realcell(4.5); }, 0, 0},
        {"complex minus real keeps the complex form and marks", [] { return complexcell(1, 2, CARTESIAN, RADIANS); },
         [] { return realcell(3); }, [] { return complexcell(-2, 2, CARTESIAN, RADIANS); }, 0, 1},
        {"real minus complex negates the imaginary part", [] { return intcell(3); },
         [] { return complexcell(1, 2, NUMBER, PROBABLE); }, [] { return complexcell(2, -2, NUMBER, PROBABLE); }, 0, 1},
        {"complex minus complex: L's representation, IMPLICIT dropped",
         [] { return complexcell(5, 5, CARTESIAN, RADIANS | IMPLICIT); }, [] { return complexcell(2, 3, NUMBER); },
         [] { return complexcell(3, 2, CARTESIAN, RADIANS); }, 0, 2},
        {"a polar minuend gives a polar difference", [] { return complexcell(2, HALFPI, POLAR); },
         [] { return intcell(1); }, [] { return polarof(-1, 2); }, 0, 1 + 4 + 6},
        {"quaternion results are plain numbers and count nothing",
         [] { return quatcell(1, 2, 3, 4, CARTESIAN, RADIANS); }, [] { return complexcell(1, 1); },
         [] { return quatcell(0, 1, 3, 4, NUMBER); }, 0, 0},
        {"a number minus an octonion counts 8", [] { return intcell(1); }, [] { return oct({1, 2, 3, 4, 5, 6, 7, 8}); },
         [] { return oct({0, -2, -3, -4, -5, -6, -7, -8}); }, 0, 8},
        {"an octonion minus a real counts 1", [] { return oct({1, 2, 3, 4, 5, 6, 7, 8}); }, [] { return realcell(1); },
         [] { return oct({0, 2, 3, 4, 5, 6, 7, 8}); }, 0, 1},
        {"an octonion minus a complex counts 2", [] { return oct({1, 2, 3, 4, 5, 6, 7, 8}); },
         [] { return complexcell(1, 1); }, [] { return oct({0, 1, 3, 4, 5, 6, 7, 8}); }, 0, 2},
        {"an octonion minus a quaternion counts 4", [] { return oct({1, 2, 3, 4, 5, 6, 7, 8}); },
         [] { return quatcell(1, 1, 1, 1, NUMBER); }, [] { return oct({0, 1, 2, 3, 5, 6, 7, 8}); }, 0, 4},
        {"a character is refused", [] { return charcell('a'); }, [] { return intcell(1); }, nullptr, 17},
    });
}

// The table gives two overflow outcomes. 3037000500 squared is 9223372037000250000, just over
// INT64_MAX, and is expected as a real with one operation. 2^62 times 2 reaches 2^63 and is
// expected to saturate at INT64_MAX with none. Integer marks come from R, and BOOLEAN times
// BOOLEAN gives a NUMBER.
TEST(Multiply, RepresentationsMarksAndCounts) {
    // The full complex product (1 + 2i)(3 + 4i) = 3 + 4i + 6i - 8 gives -5 + 10i and counts 6;
    // zero imaginary parts cut the count to 1 or 2. Characters are multiplied only by the integers
    // 0 and 1: 'a' times 1 stays 'a', and 0 times 'a' is a blank. A factor of 2 or 1.0, or a
    // 16-bit character, gives the error numbers the cases list. Hypercomplex counts depend on
    // order, 26 for an octonion by a complex against 24 the other way round.
    scalartests::checkcases(op::MULTIPLY, std::vector<DyadicCase>{
        {"integer marks come from a scalar R, without RADIANS", [] { return intcell(2, NUMBER, DEGREES); },
         [] { return intcell(3, BOOLEAN, PROBABLE | RADIANS); }, [] { return intcell(6, NUMBER, PROBABLE); }, 0, 0},
        {"BOOLEAN times BOOLEAN is a NUMBER", [] { return intcell(1, BOOLEAN); }, [] { return intcell(1, BOOLEAN); },
         [] { return intcell(1); }, 0, 0},
        {"beyond 2^63 a real, one operation", [] { return intcell(3037000500); }, [] { return intcell(3037000500); },
         [] { return realcell(3037000500.0 * 3037000500.0); }, 0, 1},
        {"2^62 x 2 saturates", [] { return intcell(INT64_C(1) << 62); }, [] { return intcell(2); },
         [] { return intcell(INT64_MAX); }, 0, 0},
        {"-0 times 5 is +0", [] { return realcell(-0.0); }, [] { return intcell(5); }, [] { return realcell(0.0); }, 0, 1},
        {"0 times NaN is +0", [] { return intcell(0); }, [] { return realcell(NAN_); }, [] { return realcell(0.0); }, 0, 1},
        {"a real times a polar complex scales the magnitude", [] { return intcell(-2); },
         [] { return complexcell(1, 0.5, POLAR, RADIANS); }, [] { return complexcell(-2, 0.5, POLAR, RADIANS); }, 0, 1},
        {"a real times a cartesian complex", [] { return complexcell(1, 2); }, [] { return intcell(2); },
         [] { return complexcell(2, 4); }, 0, 2},
        {"0 times inf + 1i", [] { return intcell(0); }, [] { return complexcell(INF, 1); },
         [] { return complexcell(NAN_, 0); }, 0, 2},
        {"the full complex product counts 6", [] { return complexcell(1, 2, CARTESIAN, RADIANS | IMPLICIT); },
         [] { return complexcell(3, 4); }, [] { return complexcell(-5, 10, CARTESIAN, RADIANS); }, 0, 6},
        {"zero imaginary parts count 1", [] { return complexcell(3, 0); }, [] { return complexcell(2, 0); },
         [] { return complexcell(6, 0); }, 0, 1},
        {"a zero left imaginary part counts 2", [] { return complexcell(3, 0); }, [] { return complexcell(0, 2); },
         [] { return complexcell(0, 6); }, 0, 2},
        {"a NaN part of the full product is +inf", [] { return complexcell(INF, 1); }, [] { return complexcell(0, 1); },
         [] { return complexcell(INF, INF); }, 0, 6},
        {"polar times polar adds the angles", [] { return complexcell(2, 3, POLAR); },
         [] { return complexcell(2, 3, POLAR); }, [] { return complexcell(4, 6, POLAR); }, 0, 2},
        {"a character times 1 keeps the character, the overwritten cell's representation", [] { return charcell('a'); },
         [] { return intcell(1); }, [] { return charcell('a', NUMBER); }, 0, 0},
        {"a character times 0 is a blank", [] { return intcell(0); }, [] { return charcell('a'); },
         [] { return charcell(' '); }, 0, 0},
        {"a character times 2", [] { return charcell('a'); }, [] { return intcell(2); }, nullptr, 149},
        {"a character times 1.0", [] { return charcell('a'); }, [] { return realcell(1); }, nullptr, 162},
        {"a 16-bit character", [] { return testvalues::unicodecell(0x263a); }, [] { return intcell(1); }, nullptr, 17},
        {"quaternions give a plain number", [] { return quatcell(1, 2, 3, 4, CARTESIAN, RADIANS); },
         [] { return quatcell(5, 6, 7, 8, CARTESIAN, RADIANS); }, [] { return quatcell(-60, 12, 30, 24, NUMBER); }, 0,
         28},
        {"zero last components count 14", [] { return unit(1, 4); }, [] { return unit(2, 4); },
         [] { return unit(3, 4); }, 0, 14},
        {"a number with a quaternion keeps the overwritten cell's form", [] { return intcell(2); },
         [] { return quatcell(1, 2, 3, 4, CARTESIAN, RADIANS); }, [] { return quatcell(2, 4, 6, 8, CARTESIAN, RADIANS); },
         0, 4},
        {"complex by quaternion counts 12", [] { return complexcell(0, 1); }, [] { return unit(2, 4); },
         [] { return unit(3, 4); }, 0, 12},
        {"complex by octonion counts 24", [] { return complexcell(0, 1); }, [] { return unit(2, 8); },
         [] { return unit(3, 8); }, 0, 24},
        {"octonion by complex counts 26", [] { return unit(2, 8); }, [] { return complexcell(0, 1, NUMBER); },
         [] { return oct({0, 0, 0, -1, 0, 0, 0, 0}); }, 0, 26},
        {"quaternion by octonion counts 56", [] { return unit(1, 4); }, [] { return unit(4, 8); },
         [] { return unit(5, 8); }, 0, 56},
        {"octonion by quaternion counts 59", [] { return unit(4, 8); }, [] { return unit(1, 4); },
         [] { return oct({0, 0, 0, 0, 0, -1, 0, 0}); }, 0, 59},
        {"octonions count 120", [] { return unit(7, 8); }, [] { return unit(6, 8); }, [] { return unit(1, 8); }, 0, 120},
    });
}

// In these cases an integer quotient stays an integer only when it is exact and not negative. 6 /
// 3 gives the integer 2 with R's PROBABLE mark, while -6 / 3 gives the real -2 with one operation.
// 0 / -5 is the integer 0, and INT64_MIN / -1 is expected as INT64_MAX. A BOOLEAN 1 / 0 becomes
// the real infinity as a NUMBER, while BOOLEAN 1 / 1 stays BOOLEAN.
TEST(Divide, RepresentationsMarksAndCounts) {
    // The full complex quotient (1 + 2i) / (3 + 4i) is (1 + 2i)(3 - 4i) / 25 = 11/25 + 2/25 i,
    // counting 11. A real by a polar complex inverts it: 2 / (4 at angle 1) is 0.5 at angle -1. A
    // quaternion by zero divides each component by zero, so its 0 component becomes NaN and the
    // others signed infinities. Counts grow with width, up to 150 for two octonions.
    scalartests::checkcases(op::DIVIDE, std::vector<DyadicCase>{
        {"an exact quotient is an integer with the kept marks", [] { return intcell(6); },
         [] { return intcell(3, NUMBER, PROBABLE); }, [] { return intcell(2, NUMBER, PROBABLE); }, 0, 0},
        {"a negative quotient is a real", [] { return intcell(-6); }, [] { return intcell(3); },
         [] { return realcell(-2); }, 0, 1},
        {"0 / -5 is the integer 0", [] { return intcell(0); }, [] { return intcell(-5); }, [] { return intcell(0); }, 0, 0},
        {"the most negative integer by -1", [] { return intcell(INT64_MIN); }, [] { return intcell(-1); },
         [] { return intcell(INT64_MAX); }, 0, 0},
        {"a BOOLEAN 1 / 0 is an infinity and a NUMBER", [] { return intcell(1, BOOLEAN); },
         [] { return intcell(0, BOOLEAN); }, [] { return realcell(INF); }, 0, 1},
        {"BOOLEAN 1 / 1 stays BOOLEAN", [] { return intcell(1, BOOLEAN); }, [] { return intcell(1, BOOLEAN); },
         [] { return intcell(1, BOOLEAN); }, 0, 0},
        {"NaN / NaN by a scalar divisor is NaN", [] { return realcell(NAN_); }, [] { return realcell(NAN_); },
         [] { return realcell(NAN_); }, 0, 1},
        {"a polar complex by a real", [] { return complexcell(2, 0.5, POLAR); }, [] { return intcell(-2); },
         [] { return complexcell(-1, 0.5, POLAR); }, 0, 1},
        {"a cartesian complex by a real", [] { return complexcell(2, 4, CARTESIAN, RADIANS); }, [] { return realcell(2); },
         [] { return complexcell(1, 2, CARTESIAN, RADIANS); }, 0, 2},
        {"a real by a polar complex", [] { return intcell(2); }, [] { return complexcell(4, 1, POLAR); },
         [] { return complexcell(0.5, -1, POLAR); }, 0, 2},
        {"a real by a cartesian complex counts 8", [] { return intcell(2); }, [] { return complexcell(1, 1, NUMBER); },
         [] { return complexcell(1, -1, NUMBER); }, 0, 8},
        {"full complex quotient counts 11", [] { return complexcell(1, 2, CARTESIAN, RADIANS | IMPLICIT); },
         [] { return complexcell(3, 4); }, [] { return complexcell(11.0 / 25, 2.0 / 25, CARTESIAN, RADIANS); }, 0, 11},
        {"a real dividend counts 7", [] { return complexcell(2, 0); }, [] { return complexcell(0, 1); },
         [] { return complexcell(0, -2); }, 0, 7},
        {"a real divisor counts 5", [] { return complexcell(2, 4); }, [] { return complexcell(2, 0); },
         [] { return complexcell(1, 2); }, 0, 5},
        {"both real count 1", [] { return complexcell(6, 0); }, [] { return complexcell(3, 0); },
         [] { return complexcell(2, 0); }, 0, 1},
        {"polar by polar subtracts the angles", [] { return complexcell(6, 1, POLAR); },
         [] { return complexcell(3, 0.25, POLAR); }, [] { return complexcell(2, 0.75, POLAR); }, 0, 2},
        {"j / i counts 26", [] { return unit(2, 4); }, [] { return unit(1, 4); }, [] { return unit(3, 4); }, 0, 26},
        {"both k components count 42", [] { return quatcell(1, 2, 3, 4, CARTESIAN, RADIANS); },
         [] { return quatcell(5, 6, 7, 8); }, [] { return quatcell(70.0 / 174, 8.0 / 174, 0, 16.0 / 174, NUMBER); }, 0,
         42},
        {"a zero divisor k counts 31", [] { return quatcell(1, 2, 3, 4); }, [] { return quatcell(5, 6, 7, 0); },
         [] { return quatcell(38.0 / 110, 32.0 / 110, -16.0 / 110, 24.0 / 110, NUMBER); }, 0, 31},
        {"a zero dividend k counts 34", [] { return quatcell(1, 2, 3, -0.0); }, [] { return quatcell(5, 6, 7, 8); },
         [] { return quatcell(38.0 / 174, -20.0 / 174, 24.0 / 174, -4.0 / 174, NUMBER); }, 0, 34},
        {"a real by a quaternion counts 18", [] { return intcell(2); }, [] { return quatcell(1, 1, 1, 1, NUMBER); },
         [] { return quatcell(0.5, -0.5, -0.5, -0.5, NUMBER); }, 0, 18},
        {"a quaternion by a real counts 4", [] { return quatcell(1, 2, 3, 4, NUMBER); }, [] { return intcell(2); },
         [] { return quatcell(0.5, 1, 1.5, 2, NUMBER); }, 0, 4},
        {"a quaternion by zero", [] { return quatcell(1, -2, 0, 3, NUMBER); }, [] { return intcell(0); },
         [] { return quatcell(INF, -INF, NAN_, INF, NUMBER); }, 0, 4},
        {"a real by an octonion counts 38", [] { return intcell(4); }, [] { return oct({1, 1, 1, 1, 0, 0, 0, 0}); },
         [] { return oct({1, -1, -1, -1, -0.0, -0.0, -0.0, -0.0}); }, 0, 38},
        {"a quaternion by a complex counts 20", [] { return unit(3, 4); }, [] { return complexcell(0, 1, NUMBER); },
         [] { return quatcell(0, 0, -1, 0, NUMBER); }, 0, 20},
        {"a complex by a quaternion counts 26", [] { return complexcell(0, 1); }, [] { return unit(2, 4); },
         [] { return quatcell(0, 0, 0, -1, NUMBER); }, 0, 26},
        {"an octonion by a complex counts 37", [] { return unit(4, 8); }, [] { return complexcell(0, 1, NUMBER); },
         [] { return unit(5, 8); }, 0, 37},
        {"a complex by an octonion counts 54", [] { return complexcell(0, 1); }, [] { return unit(4, 8); },
         [] { return oct({0, 0, 0, -0.0, 0, -1, -0.0, 0}); }, 0, 54},
        {"an octonion by a quaternion counts 74", [] { return unit(5, 8); }, [] { return unit(1, 4); },
         [] { return oct({0, 0, 0, 0, -1, 0, 0, 0}); }, 0, 74},
        {"a quaternion by an octonion counts 86", [] { return unit(1, 4); }, [] { return unit(5, 8); },
         [] { return unit(4, 8); }, 0, 86},
        {"octonions count 150", [] { return unit(2, 8); }, [] { return unit(1, 8); }, [] { return unit(3, 8); }, 0, 150},
        {"a character is refused", [] { return intcell(1); }, [] { return charcell('a'); }, nullptr, 17},
    });
}

}  // namespace

}  // namespace test_arithmetic
}  // namespace
