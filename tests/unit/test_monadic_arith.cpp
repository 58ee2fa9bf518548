// The monadic arithmetic functions (sign and size, rounding, analysis): what
// the prompt cannot show: representations and marks of the results, 16-bit
// characters, #CT read but never written, octonion blocks given up when the
// result is of another kind, and errors that leave the argument as it was.
#include <gtest/gtest.h>
#include "capture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "parallel/coprocessor.h"
#include "monadic/monadic.h"
#include "runtime/exception.h"
#include "runtime/opcodes.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "scalar/numeric.h"
#include "testvalues.h"

namespace {
namespace test_monadic_arith {

namespace {

using testvalues::Val;

using namespace testvalues::shorthand;

constexpr double inf = std::numeric_limits<double>::infinity();

// Runs the instruction's driver on e (copy flag 0) and collects a split job.
// Returns the error code (0 when none).
int apply(uint16_t code, DataElement& e) {
    DataElement record = testvalues::oprecord(code);
    int err = 0;
    capturestderr();
    try {
        monadicdriver(code)(&e, &record, quads[0], 0);
        wait_for_coprocessors();
    } catch (const Unwind& u) {
        err = u.code;
    }
    capturedstderr();
    return err;
}

// The components of a numeric cell as stored.
std::vector<double> valueof(const Cell& c) {
    switch (c.kind) {
        case KINTEGER: return {static_cast<double>(c.value.i[0])};
        case KREAL: return {c.value.d[0]};
        case KCOMPLEX: return {c.value.d[0], c.value.d[1]};
        case KQUATERNION: return {c.re, c.value.d[0], c.value.d[1], c.value.d[2]};
        case KOCTONION: {
            const double* o = static_cast<const double*>(c.value.p[0]);
            return std::vector<double>(o, o + 8);
        }
        default: return {};
    }
}

// Equal numbers, NaN equal to NaN.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
    return true;
}

// A cell of its own: an octonion gets a new copy of its component block.
Cell copyof(const Cell& c) {
    if (c.kind != KOCTONION) return c;
    return testvalues::octcell(static_cast<const double*>(c.value.p[0]), c.representation);
}

// One scalar case: the argument cell and the expected result cell.
struct Case {
    const char* name;
    uint16_t code;
    Cell in;
    int kind;
    uint16_t rep;
    uint16_t marks;
    std::vector<double> value;  // empty: not compared
};

class MonadicArithmetic : public ::testing::Test {
protected:
    void SetUp() override { initquads(); }
    void TearDown() override { initquads(); }
    // Every case in place and in copy mode (a second holder keeps its value).
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (bool shared : {false, true}) {
                Val v = testvalues::scalar(copyof(c.in));
                DataElement other{};
                if (shared) {
                    other = v.e;
                    referencepoint(&other);
                }
                ASSERT_EQ(apply(c.code, v.e), 0);
                const Cell& r = v.e.data[0];
                EXPECT_EQ(r.kind, c.kind) << "shared " << shared;
                EXPECT_EQ(r.representation, c.rep) << "shared " << shared;
                EXPECT_EQ(r.marks, c.marks) << "shared " << shared;
                EXPECT_EQ(v.e.flags & ELEMENTKINDS, kindflag(c.kind));
                if (!c.value.empty()) {
                    EXPECT_TRUE(same(valueof(r), c.value)) << "shared " << shared;
                }
                if (shared) {
                    EXPECT_EQ(other.data[0].kind, c.in.kind);
                    EXPECT_EQ(other.data[0].representation, c.in.representation);
                    EXPECT_TRUE(same(valueof(other.data[0]), valueof(c.in)));
                    dereferencepoint(&other);
                }
            }
            if (c.in.kind == KOCTONION) {
                double* block = static_cast<double*>(c.in.value.p[0]);
                release(block);
            }
        }
    }
};

// Representations and marks, which the display does not show.
TEST_F(MonadicArithmetic, RepresentationsAndMarks) {
    const uint16_t RN = RADIANS | NAMED;
    check({
        {"CONJUGATE keeps an integer whole", op::CONJUGATE, I(7, BINARY, RADIANS), KINTEGER, BINARY, RADIANS, {7}},
        {"CONJUGATE of POLAR with NUMBER stays", op::CONJUGATE, C(2, 0.5, POLAR | NUMBER), KCOMPLEX, POLAR | NUMBER, 0,
         {2, -0.5}},
        {"CONJUGATE of CARTESIAN with NUMBER stays", op::CONJUGATE, Q(1, 2, 3, 4, CARTESIAN | NUMBER), KQUATERNION,
         CARTESIAN | NUMBER, 0, {1, -2, -3, -4}},
        {"CONJUGATE of another representation becomes NUMBER", op::CONJUGATE, C(1, 2, LOGICAL, RN), KCOMPLEX, NUMBER,
         RADIANS, {1, -2}},
        {"SIGNUM is a NUMBER", op::SIGNUM, I(5, BINARY, RN), KINTEGER, NUMBER, 0, {1}},
        {"SIGNUM of a BOOLEAN", op::SIGNUM, I(1, BOOLEAN), KINTEGER, NUMBER, 0, {1}},
        {"SIGNUM of an octonion", op::SIGNUM, O({0, 0, -1, 5, 0, 0, 0, 0}), KINTEGER, NUMBER, 0, {-1}},
        {"SIGNUM of a POLAR octonion", op::SIGNUM, O({2, 3.141592653589793, 0, 0, 0, 0, 0, 0}, POLAR), KINTEGER, NUMBER,
         0, {}},
        {"DIRECTION keeps a LOGICAL real's form", op::DIRECTION, R(0.5, LOGICAL, RN), KINTEGER, LOGICAL, RADIANS, {1}},
        {"DIRECTION of a POLAR octonion", op::DIRECTION, O({3, 0.5, 0, 0, 0.25, 0, 0, 0}, POLAR), KOCTONION, POLAR, 0,
         {1, 0.5, 0, 0, 0.25, 0, 0, 0}},
        {"DIRECTION of a CARTESIAN octonion", op::DIRECTION, O({0, 0, 0, 0, 3, 4, 0, 0}, CARTESIAN), KOCTONION,
         CARTESIAN, 0, {0, 0, 0, 0, 0.6, 0.8, 0, 0}},
        {"RECIPROCAL of a BOOLEAN 0 is a NUMBER", op::RECIPROCAL, I(0, BOOLEAN), KREAL, NUMBER, 0, {inf}},
        {"RECIPROCAL of a BOOLEAN 1 stays BOOLEAN", op::RECIPROCAL, I(1, BOOLEAN, RN), KREAL, BOOLEAN, 0, {1}},
        {"RECIPROCAL keeps a complex representation", op::RECIPROCAL, C(0, 2, LOGICAL, RN), KCOMPLEX, LOGICAL, 0,
         {0, -0.5}},
        {"RECIPROCAL of a quaternion", op::RECIPROCAL, Q(0, 2, 0, 0, BOOLEAN, RN), KQUATERNION, NUMBER, RADIANS,
         {0, -0.5, -0.0, -0.0}},
        {"RECIPROCAL of a POLAR quaternion stays POLAR", op::RECIPROCAL, Q(4, 0, 0, 0, POLAR), KQUATERNION, POLAR, 0, {}},
        {"MAGNITUDE of the most negative integer", op::MAGNITUDE, I(INT64_MIN, BINARY, RN), KREAL, NUMBER, 0,
         {9223372036854775808.0}},
        {"MAGNITUDE of a POLAR octonion", op::MAGNITUDE, O({2, 1, 1, 1, 1, 1, 1, 1}, POLAR | NUMBER), KREAL, NUMBER, 0,
         {2}},
        {"MAGNITUDE of an octonion", op::MAGNITUDE, O({1, 1, 1, 1, 1, 1, 1, 1}), KREAL, NUMBER, 0,
         {std::sqrt(8.0)}},
        {"FLOOR keeps RADIANS", op::FLOOR, R(2.5, LOGICAL, RN), KINTEGER, LOGICAL, RADIANS, {2}},
        {"FLOOR of 2^63", op::FLOOR, R(9223372036854775808.0), KINTEGER, NUMBER, 0, {9223372036854775807.0}},
        {"CEILING of a huge real", op::CEILING, R(-1e300), KREAL, NUMBER, 0, {-1e300}},
        {"FLOOR of an octonion", op::FLOOR, O({0.5, 0, 0, 0, 0, 0.6, 0.1, 0}), KOCTONION, NUMBER, 0,
         {0, 0, 0, 0, 0, 1, 0, 0}},
        {"TRUNCATE drops RADIANS", op::TRUNCATE, I(3, BINARY, RN), KINTEGER, BINARY, 0, {3}},
        {"TRUNCATE of NaN stays real", op::TRUNCATE, R(NAN), KREAL, NUMBER, 0, {NAN}},
        {"EXPONENTIAL of a zero vector is real", op::EXPONENTIAL, O({1, 0, 0, 0, 0, 0, 0, 0}, CARTESIAN), KREAL, NUMBER,
         0, {std::exp(1.0)}},
        {"EXPONENTIAL keeps CARTESIAN", op::EXPONENTIAL, C(0, 0, CARTESIAN, RN), KCOMPLEX, CARTESIAN, RADIANS, {1, 0}},
        {"NATURALLOG of a negative quaternion", op::NATURALLOG, Q(-2, 0, 0, 0, BOOLEAN, RN), KCOMPLEX, NUMBER, RADIANS,
         {std::log(2.0), 3.141592653589793}},
        {"NATURALLOG of a negative octonion", op::NATURALLOG, O({-1, 0, 0, 0, 0, 0, 0, 0}, CARTESIAN), KCOMPLEX,
         CARTESIAN, 0, {0, 3.141592653589793}},
        {"NATURALLOG of a positive octonion", op::NATURALLOG, O({1, 0, 0, 0, 0, 0, 0, 0}), KREAL, NUMBER, 0, {0}},
        {"PITIMES of a BOOLEAN is a NUMBER", op::PITIMES, I(1, BOOLEAN, RN), KREAL, NUMBER, 0, {3.141592653589793}},
        {"PITIMES of a POLAR octonion", op::PITIMES, O({1, 0.5, 0, 0, 0, 0, 0, 0}, POLAR), KOCTONION, POLAR, 0,
         {3.141592653589793, 0.5 * 3.141592653589793, 0, 0, 0, 0, 0, 0}},
        {"FACTORIAL is a NUMBER without RADIANS", op::FACTORIAL, I(5, BINARY, RN), KINTEGER, NUMBER, 0, {120}},
        {"FACTORIAL of a POLAR complex", op::FACTORIAL, C(1, 0, POLAR, RN), KCOMPLEX, NUMBER, 0, {1, 0}},
    });
}

// 16-bit characters have no rule in any of these functions: 994, in a value
// of them alone and among numbers, and the argument stays as it was.
TEST_F(MonadicArithmetic, UnicodeIsRefused) {
    for (uint16_t code : {op::CONJUGATE, op::SIGNUM, op::DIRECTION, op::RECIPROCAL, op::MAGNITUDE, op::FLOOR, op::CEILING, op::TRUNCATE, op::EXPONENTIAL,
                          op::NATURALLOG, op::PITIMES, op::FACTORIAL}) {
        SCOPED_TRACE(code);
        for (bool mixed : {false, true}) {
            std::vector<Cell> cells = {testvalues::unicodecell(0x263A), testvalues::unicodecell(0x41)};
            if (mixed) cells.insert(cells.begin(), R(2.5));
            Val v = testvalues::make(cells);
            if (mixed) v.e.flags |= COMPLEXED;
            const uint32_t flags = v.e.flags;
            const Cell* data = v.e.data;
            EXPECT_EQ(apply(code, v.e), 994);
            EXPECT_EQ(v.e.flags, flags);
            EXPECT_EQ(v.e.data, data);
            EXPECT_EQ(v.e.data[mixed ? 1 : 0].value.i[0], 0x263A);
            if (mixed) {
                EXPECT_EQ(v.e.data[0].value.d[0], 2.5);
            }
        }
    }
}

// op::FLOOR, CEILING and FACTORIAL read #CT as a tolerance in [0, 1] and never
// write the system variable.
TEST_F(MonadicArithmetic, ToleranceIsReadNotWritten) {
    DataElement& ct = quads[0][QUAD_CT];
    struct {
        const char* name;
        Cell value;     // #CT
        double bumped;  // FLOOR (0.3, 0.3, 0, 0): component 0 raised when 1 - t <= 0.6
    } cases[] = {
        {"integer 3 weighs 1", I(3), 1},
        {"integer 0 weighs 0", I(0), 0},
        {"real 0.5", R(0.5), 1},
        {"negative real weighs 0", R(-4), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        dereferencepoint(&ct);
        scalarrecord(&ct, c.value);
        const Cell* block = ct.data;
        Val v = testvalues::scalar(Q(0.3, 0.3, 0, 0));
        ASSERT_EQ(apply(op::FLOOR, v.e), 0);
        EXPECT_EQ(v.e.data[0].re, c.bumped);
        EXPECT_EQ(ct.data, block);
        EXPECT_EQ(ct.data[0].kind, c.value.kind);
        EXPECT_EQ(ct.data[0].value.i[0], c.value.value.i[0]);
    }
    // A released #CT is taken as 1e-15 and stays released.
    dereferencepoint(&ct);
    ct = DataElement{};
    Val v = testvalues::scalar(Q(0.5, 0.5, 0, 0));
    ASSERT_EQ(apply(op::CEILING, v.e), 0);
    EXPECT_EQ(v.e.data[0].re, 0.0);  // gaps 0.5 and 0.5 reach 1 - 1e-15: the first is lowered
    EXPECT_EQ(ct.data, nullptr);
    Val f = testvalues::scalar(C(1, 1e-16));
    ASSERT_EQ(apply(op::FACTORIAL, f.e), 0);
    EXPECT_EQ(f.e.data[0].value.d[0], 1.0);
    EXPECT_EQ(ct.data, nullptr);
}

// An octonion whose result is of another kind gives up its component block in
// place; a block shared with another holder keeps its count for that holder.
TEST_F(MonadicArithmetic, OctonionBlocksGivenUp) {
    for (uint16_t code : {op::SIGNUM, op::MAGNITUDE, op::EXPONENTIAL, op::NATURALLOG}) {
        SCOPED_TRACE(code);
        Val v = testvalues::make({O({2, 0, 0, 0, 0, 0, 0, 0}), O({3, 0, 0, 0, 0, 0, 0, 0})});
        double* block = static_cast<double*>(v.e.data[1].value.p[0]);
        increment(block);  // a second holder of the block
        ASSERT_EQ(apply(code, v.e), 0);
        EXPECT_EQ(v.e.data[1].kind, code == op::SIGNUM ? KINTEGER : KREAL);
        EXPECT_EQ(blockcount(block), 1);
        EXPECT_EQ(block[0], 3.0);
        release(block);
    }
}

// FACTORIAL's errors are found before anything is written: the argument stays
// as it was, also for a pole met only while computing.
TEST_F(MonadicArithmetic, FactorialErrorsLeaveTheArgument) {
    struct {
        const char* name;
        std::vector<Cell> cells;
        int code;
    } cases[] = {
        {"negative integer last", {I(1), I(2), I(3), I(-1)}, 36},
        {"negative whole real", {R(1.5), R(-2)}, 36},
        {"complex at a pole", {C(1, 1), C(2, 0), C(-1, 1e-15)}, 130},
        {"complex negative whole", {C(1, 1), C(-3, 0)}, 36},
        {"quaternion", {Q(1, 1, 0, 0), Q(2, 0, 0, 0)}, 994},
        {"octonion among reals", {R(1.5), O({1, 0, 0, 0, 0, 0, 0, 0})}, 994},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Val v = testvalues::make(c.cells);
        if (kindcount(v.e.flags) > 1) v.e.flags |= COMPLEXED;
        const uint32_t flags = v.e.flags;
        const Cell* data = v.e.data;
        const Cell first = v.e.data[0];
        EXPECT_EQ(apply(op::FACTORIAL, v.e), c.code);
        EXPECT_EQ(v.e.flags, flags);
        EXPECT_EQ(v.e.data, data);
        EXPECT_EQ(std::memcmp(&v.e.data[0], &first, sizeof first), 0);
    }
}

}  // namespace

namespace {

// The rounding helpers agree with the library's, bit for bit (signed zeros,
// the 2^52 edge, infinities and NaN included).
TEST(RoundingHelpers, AgreeWithTheLibrary) {
    const double edge = 4503599627370496.0;
    const double values[] = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 1.0, -1.0, 2.5, -2.5, 1e-300, -1e-300,
                             edge - 0.5, -(edge - 0.5), edge, -edge, edge + 1, 1e300, -1e300,
                             9223372036854775808.0, -9223372036854775808.0, inf, -inf, NAN};
    auto bits = [](double v) {
        int64_t w;
        std::memcpy(&w, &v, sizeof w);
        return std::isnan(v) ? int64_t{0x7FF8} : w;
    };
    for (double v : values) {
        SCOPED_TRACE(v);
        EXPECT_EQ(bits(scalar::floorof(v)), bits(std::floor(v)));
        EXPECT_EQ(bits(scalar::ceilof(v)), bits(std::ceil(v)));
        EXPECT_EQ(bits(scalar::truncof(v)), bits(std::trunc(v)));
    }
}

}  // namespace

}  // namespace test_monadic_arith
}  // namespace
