// MINIMUM, MAXIMUM, RESIDUE, POWER, LOGARITHM and BINOMIAL: the element rules
// on scalar pairs, bit for bit (kind, value, representation, marks and the
// flops counted), and the refusals by kind pair. The frame around the rules
// is tested once, through ADD (test_dyadic.cpp); the transcripts show the
// same rules on arrays, nested values and split over the coprocessors.
#include <gtest/gtest.h>
#include "capture.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/exception.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "testvalues.h"

namespace {
namespace test_dyadic2 {

namespace {

using testvalues::charcell;
using testvalues::complexcell;
using testvalues::fillercell;
using testvalues::quatcell;
using testvalues::unicodecell;

using namespace testvalues::shorthand;

// Builds a fresh octonion cell with parts 1 through 8 on each call, so each refusal below starts
// from its own cell rather than one shared between calls.
Cell Oc() {
    const double o[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return testvalues::octcell(o);
}

// samecell counts any NaN equal to any other NaN, so the payload that std::nan("") gives does not
// matter to the expectations that use it.
const double NaN = std::nan("");
const double Inf = INFINITY;

// Two doubles are the same when their bits are, or when both are NaN.
bool samebits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Formats a cell for failure messages: kind, representation, marks, then up to four doubles. An
// integer shows its first slot converted to double, and the fourth number is re only for a
// quaternion. Slots 1 and 2 are printed as doubles whatever the kind, and snprintf cuts the text
// at 160 bytes.
std::string describe(const Cell& c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "kind %d rep %u marks %#x values %.17g %.17g %.17g %.17g", c.kind,
                  c.representation, c.marks, c.kind == KINTEGER ? double(c.value.i[0]) : c.value.d[0],
                  c.value.d[1], c.value.d[2], c.kind == KQUATERNION ? c.re : 0.0);
    return buf;
}

::testing::AssertionResult samecell(const Cell& got, const Cell& want) {
    // The header fields must match before any value is looked at. The switch then compares only
    // the slots that the wanted kind uses, and any kind not listed passes on the header alone.
    bool same = got.kind == want.kind && got.representation == want.representation && got.marks == want.marks;
    if (same) switch (want.kind) {
            case KINTEGER:
            case KASCII: same = got.value.i[0] == want.value.i[0]; break;
            // The comparison is bitwise, so 0.0 and -0.0 differ here. Cases such as "0.0 MINIMUM
            // -0.0 keeps R" depend on that.
            case KREAL: same = samebits(got.value.d[0], want.value.d[0]); break;
            case KCOMPLEX: same = samebits(got.value.d[0], want.value.d[0]) && samebits(got.value.d[1], want.value.d[1]); break;
            case KQUATERNION:
                same = samebits(got.re, want.re);
                for (int k = 0; k < 3; ++k) same = same && samebits(got.value.d[k], want.value.d[k]);
                break;
            default: break;
        }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << describe(got) << "\n want " << describe(want);
}

// Operands live in the global stack at stack[1] (L) and stack[2] (R), with base pointing at L.
// record is an operator record whose opcode each call sets before the driver runs.
class Dyadic2 : public ::testing::Test {
protected:
    DataElement record{};
    DataElement* base = &stack[1];

    void SetUp() override {
        record.rank = RK_OPERATOR;
        record.flags = ISOPERATOR;
        // apply and failure pass quads[0] to the driver, so the quads are set up before every
        // test.
        initquads();
        // The stack is global and outlives each test. Zeroing both slots leaves their flags 0,
        // which TearDown reads as empty.
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
    }
    void TearDown() override {
        for (DataElement* e = base; e < base + 2; ++e)
            if (e->flags) dereferencepoint(e);
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
    }

    // L R f on two scalars: the result cell (the value is released).
    Cell apply(int opcode, const Cell& l, const Cell& r, double* flops = nullptr) {
        // The scalar elements are moved into the slots. Clearing vl.e and vr.e leaves the stack
        // slots as the only holders of L and R while the driver runs.
        testvalues::Val vl = testvalues::scalar(l), vr = testvalues::scalar(r);
        base[0] = vl.e;
        base[1] = vr.e;
        vl.e = DataElement{};
        vr.e = DataElement{};
        record.opcode = static_cast<int16_t>(opcode);
        // sp starts at R, the top. The driver takes sp by address, pops both operands and pushes
        // the result, so afterwards sp must sit on base[0].
        DataElement* sp = &base[1];
        dyadicdriver(opcode)(&sp, &record, quads[0], 0);
        EXPECT_EQ(sp, &base[0]);
        // Since the count starts at 1, a case such as 2 POWER 63 that costs one flop reads flopos
        // 2 and reports 1.
        if (flops) *flops = flopos - 1;
        // The result cell is copied out before its element is released. The slots are then zeroed
        // so TearDown finds nothing left in them.
        Cell c = base[0].data[0];
        dereferencepoint(&base[0]);
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
        return c;
    }
    // L R f that must fail: its error code; the stack is as it was.
    int failure(int opcode, const Cell& l, const Cell& r) {
        // The operands are not cleared out of vl and vr here. On a refusal the slots still hold L
        // and R, which vl and vr still refer to, so the slots are zeroed at the end rather than
        // released.
        testvalues::Val vl = testvalues::scalar(l), vr = testvalues::scalar(r);
        base[0] = vl.e;
        base[1] = vr.e;
        // A bytewise snapshot of both slots, taken so a refusal can be shown to leave the stack
        // exactly as it was.
        DataElement before[2] = {base[0], base[1]};
        record.opcode = static_cast<int16_t>(opcode);
        DataElement* sp = &base[1];
        int code = 0;
        // Error text written during the call is captured, not printed. Only the Unwind code is
        // compared.
        capturestderr();
        try {
            dyadicdriver(opcode)(&sp, &record, quads[0], 0);
        } catch (const Unwind& u) {
            code = u.code;
        }
        capturedstderr();
        // An Unwind with code 0 looks the same here as no failure at all.
        if (code) {
            EXPECT_EQ(sp, &base[1]);
            EXPECT_EQ(0, std::memcmp(before, base, sizeof before));
        } else {  // it did not fail: the result replaced L and R was consumed
            // Without a failure the result element is handed to vl, and vr lets go of R, which the
            // driver consumed. The function then returns 0, which the refusal test reports as a
            // mismatch.
            vl.e = base[0];
            vr.e = DataElement{};
        }
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
        return code;
    }
};

// One row of the rule table. want is compared bit for bit, header included.
struct Case {
    const char* name;
    int opcode;
    Cell l, r, want;
    double flops;  // beyond the starting count of 1; negative: not checked
};
// A case shows as its name in test lists and reports.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The table is built once, on first use, and parameterises every ScalarPair test. RESIDUE takes R
// as the modulus: -7 RESIDUE 3 is -7 − 3×⌊-7÷3⌋ = -7 − 3×(-3) = 2, and 7 RESIDUE -3 is 7 −
// (-3)×(-3) = -2.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        // POWER: results are never integers.
        {"2 POWER 62 by the shift", op::POWER, I(2), I(62), R(0x1p62), 0},
        {"2 POWER 63 by pow", op::POWER, I(2), I(63), R(0x1p63), 1},
        {"2 POWER -1", op::POWER, I(2), I(-1), R(0.5), 1},
        {"0 POWER -1 is +inf", op::POWER, I(0), I(-1), R(Inf), 1},
        {"(-8) POWER 3 stays real", op::POWER, R(-8), I(3), R(-512), 1},
        {"(-8) POWER one third is the real cube root", op::POWER, I(-8), R(1.0 / 3.0), R(-2), 1},
        {"(-8) POWER 0.333333333333333 is complex", op::POWER, I(-8), R(0.333333333333333),
         C(1.0000000000000013, 1.7320508075688748), 9},
        {"(-2) POWER 0.5 through exp and log", op::POWER, I(-2), R(0.5), C(0, 1.4142135623730949), 9},
        {"2 POWER 0.5 is the square root", op::POWER, I(2), R(0.5), R(1.4142135623730951), 1},
        {"-0.0 POWER 0.5 is sqrt(-0.0)", op::POWER, R(-0.0), R(0.5), R(-0.0), 1},
        {"(-2) POWER +inf counts as integral", op::POWER, I(-2), R(Inf), R(Inf), 1},
        {"(-2) POWER NaN is a complex NaN", op::POWER, I(-2), R(NaN), C(NaN, NaN), 9},
        {"(-2) POWER 1e-16: the sine is flushed", op::POWER, I(-2), R(1e-16), C(1, 0), 9},
        {"NaN POWER 0", op::POWER, R(NaN), I(0), R(1), 1},
        {"1 POWER NaN", op::POWER, I(1), R(NaN), R(1), 1},
        {"i POWER 2: the sine of pi is flushed", op::POWER, C(0, 1), I(2), C(-1, 0), 14},
        {"(0+0i) POWER 0 is NaN", op::POWER, C(0, 0), I(0), C(NaN, NaN), 14},
        {"i POWER i", op::POWER, C(0, 1), C(0, 1), C(0.20787957635076193, 0), 18},
        {"2 POWER i", op::POWER, I(2), C(0, 1), C(0.76923890136397211, 0.63896127631363475), 8},
        {"(-2) POWER i: no promotion of the base", op::POWER, I(-2), C(0, 1), C(NaN, NaN), 8},
        {"the base's marks, less NAMED, IMPLICIT and RADIANS", op::POWER,
         R(2, NUMBER, DEGREES | RADIANS | IMPLICIT | PROBABLE), R(2, NUMBER, DEGREES), R(4, NUMBER, DEGREES | PROBABLE), 1},
        {"a BOOLEAN base gives a NUMBER", op::POWER, I(1, BOOLEAN), I(3), R(1), 1},
        // LOGARITHM
        {"8 LOGARITHM 2", op::LOGARITHM, I(8), I(2), R(3), 3},
        {"1000 LOGARITHM 10 is not snapped", op::LOGARITHM, I(1000), I(10), R(2.9999999999999996), 3},
        {"2 LOGARITHM 0 is -0.0", op::LOGARITHM, I(2), I(0), R(-0.0), 3},
        {"1 LOGARITHM 1 is NaN", op::LOGARITHM, I(1), I(1), R(NaN), 3},
        {"-8 LOGARITHM 2 stays real: NaN", op::LOGARITHM, I(-8), I(2), R(NaN), 3},
        {"(8+0i) LOGARITHM 2", op::LOGARITHM, C(8, 0), I(2), C(2.9999999999999996, 0), 15},
        {"(-8+0i) LOGARITHM 2", op::LOGARITHM, C(-8, 0), I(2), C(2.9999999999999996, 4.532360141827194), 15},
        {"a negligible negative imaginary part gives +pi", op::LOGARITHM, C(-8, -1e-17), I(2),
         C(2.9999999999999996, 4.532360141827194), 15},
        {"2 LOGARITHM i", op::LOGARITHM, I(2), C(0, 1), C(0, -0.4412712003053032), 13},
        {"(3+4i) LOGARITHM (1+1i)", op::LOGARITHM, C(3, 4), C(1, 1), C(1.7451130035230287, -1.2791318851741047), 25},
        {"(-1+0i) LOGARITHM i", op::LOGARITHM, C(-1, 0), C(0, 1), C(2, 0), 25},
        {"2 LOGARITHM (1+0i) has NaN parts", op::LOGARITHM, I(2), C(1, 0), C(NaN, NaN), 13},
        {"squares beyond the range are scaled", op::LOGARITHM, C(1e200, 1e200), I(2),
         C(664.8856189774725, 1.1330900354567985), 15},
        {"a computed cell gives up NAMED", op::LOGARITHM, R(8, NUMBER, NAMED | DEGREES), R(2, NUMBER, NAMED | DEGREES),
         R(3, NUMBER, DEGREES), 3},
        // RESIDUE
        {"-7 RESIDUE 3", op::RESIDUE, I(-7), I(3), I(2), 0},
        {"7 RESIDUE -3", op::RESIDUE, I(7), I(-3), I(-2), 0},
        {"the most negative integer RESIDUE -1", op::RESIDUE, I(INT64_MIN), I(-1), I(0), 0},
        {"the most negative integer RESIDUE 3", op::RESIDUE, I(INT64_MIN), I(3), I(1), 0},
        {"the greatest integer RESIDUE the most negative", op::RESIDUE, I(INT64_MAX), I(INT64_MIN), I(-1), 0},
        {"2^53 + 1 RESIDUE -2, exactly", op::RESIDUE, I(9007199254740993), I(-2), I(-1), 0},
        {"7 RESIDUE 0.0 keeps the integer", op::RESIDUE, I(7), R(0.0), I(7), 0},
        {"7.5 RESIDUE -0.0", op::RESIDUE, R(7.5), R(-0.0), R(7.5), 0},
        {"0.3 RESIDUE 0.1 without tolerance", op::RESIDUE, R(0.3), R(0.1), R(0.09999999999999998), 0},
        {"7 RESIDUE 2.5", op::RESIDUE, I(7), R(2.5), R(2), 0},
        {"1.0 RESIDUE +inf is NaN", op::RESIDUE, R(1), R(Inf), R(NaN), 0},
        {"+inf RESIDUE 3.0 is NaN", op::RESIDUE, R(Inf), R(3), R(NaN), 0},
        {"a BOOLEAN value keeps its form only for 0 and 1", op::RESIDUE, I(1, BOOLEAN), I(-3), I(-2), 0},
        {"(5+3i) RESIDUE 2: a tie raises the real part", op::RESIDUE, C(5, 3), I(2), C(-1, 1), 2 + 12 + 2 + 2},
        {"(1+3.5i) RESIDUE 2", op::RESIDUE, C(1, 3.5), I(2), C(1, -0.5), 2 + 12 + 2 + 2},
        {"(3+4i) RESIDUE (1+1i)", op::RESIDUE, C(3, 4), C(1, 1), C(-1, 0), 11 + 12 + 2 + 2},
        {"5 RESIDUE (2+1i): a negative zero", op::RESIDUE, I(5), C(2, 1), C(0, -0.0), 8 + 5 + 6 + 1},
        {"(3+4i) RESIDUE 0 has no zero case", op::RESIDUE, C(3, 4), I(0), C(NaN, NaN), -1},
        // MINIMUM and MAXIMUM: for two scalars R is the first operand, the
        // second is chosen only when strictly beyond it (equal hypercomplex
        // keys: the second).
        {"NaN MINIMUM 1 keeps R", op::MINIMUM, R(NaN), I(1), R(1), 0},
        {"1 MINIMUM NaN keeps R", op::MINIMUM, I(1), R(NaN), R(NaN), 0},
        {"0.0 MINIMUM -0.0 keeps R", op::MINIMUM, R(0.0), R(-0.0), R(-0.0), 0},
        {"2 MINIMUM 2.0 is a real", op::MINIMUM, I(2), R(2), R(2), 0},
        {"signed integers", op::MAXIMUM, I(INT64_MIN), I(INT64_MAX), I(INT64_MAX), 0},
        {"3+4i MINIMUM 5: equal keys take L", op::MINIMUM, C(3, 4), I(5), C(3, 4), 7},
        {"5 MINIMUM 3+4i: equal keys take the integer", op::MINIMUM, I(5), C(3, 4), I(5), 7},
        {"-3+4i MAXIMUM -4", op::MAXIMUM, C(-3, 4), I(-4), I(-4), 7},
        {"0+0i MAXIMUM 0: a zero key", op::MAXIMUM, C(0, 0), I(0), C(0, 0), 6},
        {"+inf MAXIMUM inf+0i: equal infinite keys keep R", op::MAXIMUM, R(Inf), C(Inf, 0), C(Inf, 0), 7},
        {"a quaternion of key -2 against -1.5", op::MINIMUM, quatcell(0, 0, -2, 0), R(-1.5), quatcell(0, 0, -2, 0), -1},
        {"-1.5 against a quaternion of key -2", op::MINIMUM, R(-1.5), quatcell(0, 0, -2, 0), quatcell(0, 0, -2, 0), -1},
        {"a quaternion keeps its real part", op::MINIMUM, quatcell(1, 2, 2, 4), I(6), quatcell(1, 2, 2, 4), -1},
        {"the chosen cell keeps its form and marks, not NAMED", op::MINIMUM, C(2, 0.5, POLAR, DEGREES | NAMED), I(5),
         C(2, 0.5, POLAR, DEGREES), -1},
        {"character codes are unsigned", op::MINIMUM, charcell(200), charcell(100), charcell(100), 0},
        {"character codes are unsigned", op::MAXIMUM, charcell(100), charcell(200), charcell(200), 0},
        // BINOMIAL
        {"2 BINOMIAL 5", op::BINOMIAL, I(2), I(5), R(10), 0},
        {"the result has no marks", op::BINOMIAL, I(2, NUMBER, DEGREES), R(5, NUMBER, PROBABLE), R(10), 0},
        {"-3 BINOMIAL -1 by reflection", op::BINOMIAL, I(-3), I(-1), R(1), 6},
        {"3 BINOMIAL -1", op::BINOMIAL, I(3), I(-1), R(-1), 0},
        {"0.5 BINOMIAL -3 is 0", op::BINOMIAL, R(0.5), I(-3), R(0), 0},
        {"2.5 BINOMIAL 0.5: a pole below", op::BINOMIAL, R(2.5), R(0.5), R(-Inf), -1},
        // Overflowing factorials: the value model forms the coefficient without them.
        {"200 BINOMIAL 400", op::BINOMIAL, I(200), I(400), R(1.0295250013541439e+119), -1},
        {"(2+0i) BINOMIAL (5+0i)", op::BINOMIAL, C(2, 0), C(5, 0), C(10, 0), -1},
        {"3 BINOMIAL (-2+0i): a pole makes 0", op::BINOMIAL, I(3), C(-2, 0), C(0, 0), -1},
    };
    return c;
}

// Joins the operand fixture to the case parameter, so each ScalarPair runs with clean slots and
// its own Case.
class Dyadic2Rules : public Dyadic2, public ::testing::WithParamInterface<Case> {};

// The cell is checked first. Then the flop count is checked, unless the case marks it as unchecked
// with a negative value.
TEST_P(Dyadic2Rules, ScalarPair) {
    const Case& t = GetParam();
    double flops = 0;
    Cell got = apply(t.opcode, t.l, t.r, &flops);
    EXPECT_TRUE(samecell(got, t.want)) << t.name;
    if (t.flops >= 0) {
        EXPECT_EQ(flops, t.flops) << t.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, Dyadic2Rules, ::testing::ValuesIn(cases()),
                         testvalues::CaseNameByCharacter());

// Huge arguments end promptly.
TEST_F(Dyadic2, HugeCoefficientsEnd) {
    // Only the kind is checked here. The test passes as long as these calls come back at all.
    // 9007199254740993.0 is 2^53 + 1 and rounds to 2^53 as a double, while 4503599627370497.0
    // (2^52 + 1) is exact.
    Cell got = apply(op::BINOMIAL, R(1e300), R(2e300));
    EXPECT_EQ(got.kind, KREAL);
    got = apply(op::BINOMIAL, R(4503599627370497.0), R(9007199254740993.0));
    EXPECT_EQ(got.kind, KREAL);
}

// RESIDUE of two real (or integer and real) operands is l − r × ⌊l ÷ r⌋
// rounded once, l itself for a zero modulus; the integer pair is the exact
// floored residue. The rule takes shortcuts where they give the same bits:
// whole vectors of awkward pairs (both signs, zeros, subnormal, huge and
// infinite values, NaN, quotients next to a whole number, moduli of every
// significand length, the exponent ends) are checked cell by cell against
// these definitions, through the homogeneous loops the machine runs.
class ResidueBits : public Dyadic2 {
protected:
    // The reference real rule, with one rounding through fma. For 0.3 and 0.1, the quotient 0.3 ÷
    // 0.1 rounds to 2.9999999999999996, whose floor is 2, so the result is 0.3 − 0.2 rounded once:
    // 0.09999999999999998, as in the rule table.
    static double fused(double l, double r) { return r == 0 ? l : std::fma(-r, std::floor(l / r), l); }
    static int64_t floored(int64_t l, int64_t r) {
        if (r == 0) return l;
        // The remainder is taken in 128 bits, so INT64_MIN % -1 is defined and t + r cannot
        // overflow. For INT64_MIN % 3, t is -2; its sign differs from r's, so the result is -2 + 3
        // = 1.
        const __int128 t = static_cast<__int128>(l) % r;
        return static_cast<int64_t>(t != 0 && (t < 0) != (r < 0) ? t + r : t);
    }
    // An integer above 2^53 rounds when converted, which is why the integer pairs take the exact
    // floored path instead.
    static double valueof(const Cell& c) { return c.kind == KINTEGER ? double(c.value.i[0]) : c.value.d[0]; }

    // L R RESIDUE on two vectors of one length, or with R a scalar.
    void check(const std::vector<Cell>& l, const std::vector<Cell>& r, const char* what) {
        // A one-element r becomes a scalar R that the driver extends over L. Any other r must have
        // as many cells as l.
        testvalues::Val vl = testvalues::make(l);
        testvalues::Val vr = r.size() == 1 ? testvalues::scalar(r[0]) : testvalues::make(r);
        base[0] = vl.e;
        base[1] = vr.e;
        vl.e = DataElement{};
        vr.e = DataElement{};
        record.opcode = op::RESIDUE;
        DataElement* sp = &base[1];
        dyadicdriver(op::RESIDUE)(&sp, &record, quads[0], 0);
        // On a length mismatch the ASSERT returns from check at once, and TearDown releases the
        // result left in base[0].
        ASSERT_EQ(base[0].count, l.size()) << what;
        int wrong = 0;
        // Checking stops once ten cells are wrong, so a broken rule does not flood the report.
        for (size_t i = 0; i < l.size() && wrong < 10; ++i) {
            const Cell& x = l[i];
            const Cell& y = r[r.size() == 1 ? 0 : i];
            const Cell& got = base[0].data[i];
            Cell want;
            // An integer L keeps integer form against an integer modulus and against a real zero,
            // -0.0 included, matching "7 RESIDUE 0.0 keeps the integer". Every other pair is held
            // to the fused real formula.
            if (x.kind == KINTEGER && (y.kind == KINTEGER || y.value.d[0] == 0)) want = I(floored(x.value.i[0], y.kind == KINTEGER ? y.value.i[0] : 0));
            else want = R(fused(valueof(x), valueof(y)));
            // Only the kind and the first eight value bytes are compared. Representation and marks
            // are left to the rule table.
            const bool same = got.kind == want.kind && std::memcmp(&got.value, &want.value, 8) == 0;
            if (!same) ++wrong;
            EXPECT_TRUE(same) << what << ": " << describe(x) << " RESIDUE " << describe(y) << "\n got " << describe(got)
                              << "\n want " << describe(want);
        }
        dereferencepoint(&base[0]);
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
    }
};

TEST_F(ResidueBits, AwkwardPairs) {
    const double awkward[] = {0.0, -0.0, 1, -1, 0.5, -0.5, 0.1, -0.1, 0.3, 0.7, 2.5, -2.5, 3, -3, 7, 6,
                              1.0 / 3, -2.0 / 3, 1e-20, -1e-20, 5e-324, -5e-324, 1e-310, DBL_MIN, 0x1p-900,
                              0x1p-901, -0x1.8p-900, 0x1.8p900, 0x1p901, -0x1.fffffffffffffp900, 1e300, -1e300,
                              DBL_MAX, -DBL_MAX, 0x1p26, 0x1p27, 134217729, 0x1p52, 0x1p53, 0x1p53 + 2, 0x1p63,
                              1e15 + 1, 1 - 0x1p-53, 1 + 0x1p-52, 3 * (1 + 0x1p-52), 0x1.fffffffffffffp0,
                              INFINITY, -INFINITY, NAN};
    std::vector<Cell> l, r;
    // Every ordered pair of the 49 awkward values, 2401 cells, with the same value used on both
    // sides as well.
    for (double x : awkward)
        for (double y : awkward) {
            l.push_back(R(x));
            r.push_back(R(y));
        }
    check(l, r, "reals");
    // Integers against reals, both ways round.
    const int64_t whole[] = {0, 1, -1, 2, -3, 7, 1000000007, -(int64_t(1) << 53) - 1, INT64_MAX, INT64_MIN};
    l.clear();
    r.clear();
    // Each of the 10 integers meets each awkward real in both orders, giving 980 cells.
    for (int64_t x : whole)
        for (double y : awkward) {
            l.push_back(I(x));
            r.push_back(R(y));
            l.push_back(R(y));
            r.push_back(I(x));
        }
    check(l, r, "integers and reals");
    // Integer pairs, the most negative and -1 among them.
    l.clear();
    r.clear();
    // All 100 ordered integer pairs, including INT64_MIN against -1 and INT64_MIN against
    // INT64_MAX.
    for (int64_t x : whole)
        for (int64_t y : whole) {
            l.push_back(I(x));
            r.push_back(I(y));
        }
    check(l, r, "integers");
    // A scalar modulus extended over the left vector.
    for (double y : {3.0, -0.1, 0x1p-900, 1e300}) {
        l.clear();
        for (double x : awkward) l.push_back(R(x));
        check(l, {R(y)}, "a scalar modulus");
    }
}

// Moduli with every number of trailing zero bits, and left values whose
// quotients lie around 2^z, where the shortcut gives way to the fused form.
TEST_F(ResidueBits, ShortAndLongSignificands) {
    // A fixed seed makes the 40000 pairs the same on every run.
    std::mt19937_64 gen(20261214);
    std::vector<Cell> l, r;
    for (int i = 0; i < 40000; ++i) {
        // z is how many low fraction bits are cleared. Setting bit 52 keeps the significand in
        // [2^52, 2^53). With z = 52 it is exactly 2^52, so y is a power of two.
        const int z = static_cast<int>(gen() % 53);
        const uint64_t significand = ((gen() & 0xFFFFFFFFFFFFFull) >> z << z) | (uint64_t(1) << 52);
        // exponent lies in [-40, 39]. Every 50th i is moved 870 further: up when i is a multiple
        // of 100, down otherwise. For example i = 100 goes up and i = 50 goes down, which reaches
        // the ends of the exponent range.
        const int exponent = static_cast<int>(gen() % 80) - 40 + (i % 50 == 0 ? (i % 100 == 0 ? 870 : -870) : 0);
        // Subtracting 52 scales the significand so that |y| lies in [2^exponent, 2^(exponent+1)).
        double y = std::ldexp(double(significand), exponent - 52);
        if (gen() & 1) y = -y;
        // 1 + k/1000 lies in [1, 1.999], and the power runs from z−2 to z+1, so q falls in
        // [2^(z−2), 2^(z+2)): quotients around 2^z.
        const double q = std::ldexp(1.0 + double(gen() % 1000) / 1000, z - 2 + static_cast<int>(gen() % 4));
        // The added offset is at most 512 × 2^(exponent−60), tiny against |y| ≥ 2^exponent. It
        // nudges the quotient off the whole multiple without moving it far.
        double x = y * ((gen() & 1) ? q : -q) + std::ldexp(double(gen() % 1024) - 512, exponent - 60);
        // Every seventh pair, i = 0 among them, is forced onto a multiple of y so the zero-residue
        // case is exercised.
        if (i % 7 == 0) x = y * std::round(x / y);  // an exact multiple
        l.push_back(R(x));
        r.push_back(R(y));
    }
    check(l, r, "random moduli");
}

// A kind pair that must be refused, and the code its Unwind must carry.
struct Refusal {
    const char* name;
    int opcode;
    Cell l, r;
    int code;
};

// Each row goes through failure, so beyond the code it also shows that sp and both slots are left
// exactly as they were.
TEST_F(Dyadic2, RefusalsByKindPair) {
    const Refusal table[] = {
        {"characters", op::POWER, charcell('a'), I(2), 17},
        {"characters", op::LOGARITHM, I(2), unicodecell(0x100), 17},
        {"characters", op::RESIDUE, charcell('a'), I(2), 17},
        {"characters", op::BINOMIAL, charcell('a'), I(2), 17},
        {"quaternion base", op::POWER, quatcell(1, 2, 3, 4), I(2), 994},
        {"quaternion exponent", op::POWER, R(2), quatcell(1, 2, 3, 4), 994},
        {"filler", op::POWER, fillercell(), I(2), 162},
        {"quaternion", op::LOGARITHM, quatcell(1, 2, 3, 4), C(1, 1), 994},
        {"filler", op::LOGARITHM, I(2), fillercell(), 162},
        {"quaternion modulus", op::RESIDUE, I(7), quatcell(1, 2, 3, 4), 994},
        {"filler", op::RESIDUE, fillercell(), I(2), 162},
        {"quaternion", op::BINOMIAL, quatcell(1, 2, 3, 4), I(5), 994},
        {"filler", op::BINOMIAL, I(5), fillercell(), 162},
        {"character with a number", op::MINIMUM, charcell('a'), I(1), 162},
        {"number with a character", op::MAXIMUM, I(1), charcell('a'), 162},
        {"16-bit character", op::MINIMUM, unicodecell(0x100), I(1), 994},
        {"16-bit character with a character", op::MINIMUM, charcell('a'), unicodecell(0x100), 994},
        {"quaternion", op::MAXIMUM, quatcell(1, 2, 3, 4), I(1), 994},
        {"quaternions", op::MAXIMUM, quatcell(1, 2, 3, 4), quatcell(1, 2, 3, 4), 994},
        {"filler", op::MINIMUM, fillercell(), R(1), 162},
    };
    // The opcode is printed alongside the name because several rows share a name.
    for (const Refusal& t : table)
        EXPECT_EQ(failure(t.opcode, t.l, t.r), t.code) << t.name << " " << t.opcode;
    // An octonion cell owns a block: the refusal releases nothing twice.
    EXPECT_EQ(failure(op::POWER, Oc(), I(2)), 994);
    EXPECT_EQ(failure(op::MINIMUM, Oc(), charcell('a')), 994);
    EXPECT_EQ(failure(op::LOGARITHM, I(2), Oc()), 994);
}

}  // namespace

}  // namespace test_dyadic2
}  // namespace
