// The equality functions: one table of scalar pairs decided by all four
// (values and kinds of the tolerant results, #CT, NaN and infinities in either
// order, identity across kinds, the operation counts), the pairs a sentence
// cannot build (integers beyond 2^53, 16-bit characters, filler cells, #CT
// other than the default), result flags and marks, and the split reading the
// same #CT as the serial run.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "dyadictests.h"
#include "testvalues.h"

namespace {
namespace test_equal {

namespace {

using testvalues::Val;
using dyadictests::setct;

using namespace testvalues::shorthand;

class Equal : public dyadictests::Fixture {};

// ---------------------------------------------------------------------------
// Scalar pairs. `eq` is EQUIVALENT's value (an integer for exact pairs, else
// a LOGICAL real), `ne` NOTEQUIVALENT's (or its error, when `neerror`), `id`
// IDENTICAL's; NOTIDENTICAL must be 1 - id. The counts are the operations
// beyond the call's 1: EQUIVALENT and NOTEQUIVALENT count `keyflops`,
// IDENTICAL `idflops`, NOTIDENTICAL nothing but a polar cell's conversion.

struct PairCase {
    // Shown by PrintTo and appended to every failure message, so a failing row can be told apart
    // from the others.
    const char* name;
    // Factories rather than cells: `one` calls x and y again before each of the four calls, so
    // every call gets freshly built operands.
    Cell (*x)();
    Cell (*y)();
    // Set through setct before each call; the table includes 0, a negative value, 0.5 and 2
    // besides the default.
    double ct;
    // Chooses how the tolerant results are checked: KINTEGER with BOOLEAN representation and an
    // integer value when true, KREAL with LOGICAL representation and a double value when false.
    bool exact;
    // Compared with EXPECT_EQ, so a fractional truth value such as 1 - 0x1p-52 must match bit for
    // bit.
    double eq;
    double ne;
    int id;
    // The test adds the call's own 1 and compares with flopos, e.g. 3+4i against 5 has keyflops 7,
    // so flopos must be 8.
    double keyflops;
    double idflops;
    // Nonzero only in the octonion rows, all 994: NOTEQUIVALENT must fail with this code, and its
    // value and count are then not checked.
    int neerror = 0;
    double convflops = 0;  // a polar cell's conversion, counted by all four
};

// 2^53 is where adjacent int64 values stop being distinct doubles: compared exactly, P53 and P53 +
// 1 are not equal, but P53 + 1 meeting the real 2^53 is converted and found equal and identical.
constexpr int64_t P53 = int64_t(1) << 53;
// PI from acos(-1) makes C(2, PI, POLAR) a polar complex whose value the row names as -2, so it
// should match the integer -2.
const double PI = std::acos(-1.0);
// The row names call this the default #CT; most rows run with it, and the rows that test the
// tolerance itself set their own.
constexpr double CT = 1e-15;

// Each row is run through all four functions by AllFourFunctions. In every row the expected eq and
// ne sum to 1, e.g. 3 and 3.25 at #CT 0.5 give 0.75 and 0.25, and 3 and 4.5 at #CT 2 give -0.5 and
// 1.5.
const PairCase paircases[] = {
    {"integers beyond 2^53 are exact", [] { return I(P53); }, [] { return I(P53 + 1); }, CT, true, 0, 1, 0, 0, 0},
    {"integers whatever #CT is", [] { return I(3); }, [] { return I(3); }, 0, true, 1, 0, 1, 0, 0},
    {"an integer meeting a real is converted", [] { return I(P53 + 1); }, [] { return R(0x1p53); }, CT, false, 1, 0,
     1, 0, 1},
    {"within the default #CT", [] { return R(1); }, [] { return R(1 + 0x1p-52); }, CT, false, 1 - 0x1p-52,
     0x1p-52, 0, 0, 1},
    {"#CT 0: equal reals are not within", [] { return R(3); }, [] { return R(3); }, 0, false, 0, 1, 1, 0, 1},
    {"a negative #CT: equal reals are not within", [] { return R(2); }, [] { return R(2); }, -1, false, 0, 1, 1, 0,
     1},
    {"#CT 0.5: a quarter apart", [] { return R(3); }, [] { return R(3.25); }, 0.5, false, 0.75, 0.25, 0, 0, 1},
    {"#CT 0.5: half apart is not within", [] { return I(3); }, [] { return R(3.5); }, 0.5, false, 0, 1, 0, 0, 1},
    {"#CT 2: the truth value is not clamped", [] { return R(3); }, [] { return R(4.5); }, 2, false, -0.5, 1.5, 0,
     0, 1},
    {"-0 and 0", [] { return R(-0.0); }, [] { return R(0.0); }, CT, false, 1, 0, 1, 0, 1},
    {"NaN and NaN", [] { return R(NAN); }, [] { return R(NAN); }, CT, false, 1, 0, 1, 0, 1},
    {"NaN and an integer", [] { return R(NAN); }, [] { return I(3); }, CT, false, 0, 1, 0, 0, 1},
    {"an integer and NaN", [] { return I(3); }, [] { return R(NAN); }, CT, false, 0, 1, 0, 0, 1},
    {"inf and inf", [] { return R(INFINITY); }, [] { return R(INFINITY); }, CT, false, 1, 0, 1, 0, 1},
    {"inf and -inf", [] { return R(INFINITY); }, [] { return R(-INFINITY); }, CT, false, 0, 1, 0, 0, 1},
    {"-inf and inf", [] { return R(-INFINITY); }, [] { return R(INFINITY); }, CT, false, 0, 1, 0, 0, 1},
    {"an integer and inf", [] { return I(INT64_MAX); }, [] { return R(INFINITY); }, CT, false, 0, 1, 0, 0, 1},
    {"3+4i and 5: key 5", [] { return C(3, 4); }, [] { return I(5); }, CT, false, 1, 0, 0, 7, 2},
    {"-3+4i and -5: key -5", [] { return C(-3, 4); }, [] { return R(-5); }, CT, false, 1, 0, 0, 7, 2},
    {"0-4i and -4", [] { return C(0, -4); }, [] { return I(-4); }, CT, false, 1, 0, 0, 7, 2},
    {"3+4i and 3", [] { return C(3, 4); }, [] { return I(3); }, CT, false, 0, 1, 0, 7, 2},
    {"3+0i and 3: real parts, no count", [] { return C(3, 0); }, [] { return I(3); }, CT, false, 1, 0, 1, 0, 2},
    {"1-0i and 1", [] { return R(1); }, [] { return C(1, -0.0); }, CT, false, 1, 0, 1, 0, 2},
    {"1+NaNi and 1", [] { return R(1); }, [] { return C(1, NAN); }, CT, false, 0, 1, 0, 7, 2},
    {"0+0i and 0+0i: keys of 6", [] { return C(0, 0); }, [] { return C(0, -0.0); }, CT, false, 1, 0, 1, 12, 0},
    {"NaN+0i and NaN", [] { return C(NAN, 0); }, [] { return R(NAN); }, CT, false, 1, 0, 1, 0, 2},
    {"NaN+0i and NaN+0i", [] { return C(NAN, 0); }, [] { return C(NAN, 0); }, CT, false, 1, 0, 1, 0, 0},
    {"NaN+NaNi and NaN+1i", [] { return C(NAN, NAN); }, [] { return C(NAN, 1); }, CT, false, 0, 1, 0, 0, 0},
    {"NaN+1i and NaN+NaNi", [] { return C(NAN, 1); }, [] { return C(NAN, NAN); }, CT, false, 0, 1, 0, 0, 0},
    {"1+NaNi and NaN+NaNi", [] { return C(1, NAN); }, [] { return C(NAN, NAN); }, CT, false, 0, 1, 0, 0, 0},
    {"inf+0i and inf+0i: keys inf apart", [] { return C(INFINITY, 0); }, [] { return C(INFINITY, 0); }, CT,
     false, 0, 1, 1, 14, 0},
    {"inf+0i and -inf", [] { return C(INFINITY, 0); }, [] { return R(-INFINITY); }, CT, false, 0, 1, 0, 0, 2},
    {"a polar complex by its value (-2)", [] { return C(2, PI, POLAR); }, [] { return I(-2); }, CT, false, 1, 0, 1,
     4, 4 + 2, 0, 4},
    {"quaternion 0+0i+3j+4k and 5", [] { return Q(0, 0, 3, 4); }, [] { return I(5); }, CT, false, 1, 0, 0, 8 + 6,
     4},
    {"quaternion 3 and 3: no count", [] { return Q(3, 0, 0, 0); }, [] { return I(3); }, CT, false, 1, 0, 1, 0, 4},
    {"quaternion 3+4i and 3+4i", [] { return Q(3, 4, 0, 0); }, [] { return C(3, 4); }, CT, false, 1, 0, 1,
     8 + 2 + 7, 4},
    {"quaternion 3+4i and 3+5i", [] { return Q(3, 4, 0, 0); }, [] { return C(3, 5); }, CT, false, 0, 1, 0,
     8 + 2 + 7, 4},
    {"3+4i and quaternion 1", [] { return C(3, 4); }, [] { return Q(1, 0, 0, 0); }, CT, false, 0, 1, 0,
     7 + 8 + 2, 4},
    {"quaternion NaN and NaN", [] { return Q(NAN, 0, 0, 0); }, [] { return R(NAN); }, CT, false, 1, 0, 1, 0, 4},
    {"two quaternions NaN: keys NaN", [] { return Q(NAN, 0, 0, 0); }, [] { return Q(NAN, 0, 0, 0); }, CT, false,
     0, 1, 1, 2 * (8 + 2), 0},
    {"a quaternion whose j is NaN and a complex", [] { return Q(1, 2, NAN, 0); }, [] { return C(1, 2); }, CT,
     false, 0, 1, 0, 8 + 2 + 7, 4},
    {"octonion 1 and 1", [] { return O({1, 0, 0, 0, 0, 0, 0, 0}); }, [] { return I(1); }, CT, false, 1, 0, 1, 0,
     8, 994},
    {"octonion e7 = -1 and -1", [] { return O({0, 0, 0, 0, 0, 0, 0, -1}); }, [] { return R(-1); }, CT, false, 1,
     0, 0, 16 + 15, 8, 994},
    {"octonion 3+4i and 3+4i", [] { return O({3, 4, 0, 0, 0, 0, 0, 0}); }, [] { return C(3, 4); }, CT, false, 1,
     0, 1, 16 + 2 + 7, 8, 994},
    {"quaternion and octonion", [] { return Q(1, 2, 3, 4); }, [] { return O({1, 2, 3, 4, 0, 0, 0, 0}); }, CT,
     false, 1, 0, 1, 8 + 2 + 16 + 2, 8, 994},
    {"octonions differing in e7", [] { return O({1, 2, 3, 4, 5, 6, 7, 8}); },
     [] { return O({1, 2, 3, 4, 5, 6, 7, -8}); }, CT, false, 1, 0, 0, 2 * (16 + 2), 8, 994},
    {"characters by unsigned code", [] { return A(233); }, [] { return A(233); }, CT, true, 1, 0, 1, 0, 0},
    {"different characters", [] { return A('a'); }, [] { return A('A'); }, CT, true, 0, 1, 0, 0, 0},
};

// gtest prints a parameter through this overload; printing only the name keeps failure output
// readable for a struct that holds function pointers.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with the PairCase parameter so each table row becomes its own test instance.
class EqualPairs : public Equal, public ::testing::WithParamInterface<PairCase> {};

TEST_P(EqualPairs, AllFourFunctions) {
    const PairCase& t = GetParam();
    // Runs one function on the current row. #CT is set and both operands are built anew on each
    // call, so every call sees the row's own tolerance and operands. On failure it returns with
    // only *code set; on success it copies the single result cell and checks that the cell has no
    // marks and the flags are ISSCALAR plus HASINTEGER or HASREAL, chosen by the cell's kind.
    auto one = [&](uint16_t opcode, const char* name, Cell* cell, int* code) {
        setct(t.ct);
        Val l = testvalues::scalar(t.x()), r = testvalues::scalar(t.y()), res;
        *code = run(opcode, name, l, r, &res);
        if (*code) return;
        *cell = res.e.data[0];
        EXPECT_EQ(0, cell->marks) << t.name << " " << name;
        EXPECT_EQ(ISSCALAR | (cell->kind == KINTEGER ? HASINTEGER : HASREAL), res.e.flags) << t.name << " " << name;
    };
    Cell c;
    int code;
    for (bool negated : {false, true}) {
        const char* name = negated ? "NOTEQUIVALENT" : "EQUIVALENT";
        one(negated ? op::NOTEQUIVALENT : op::EQUIVALENT, name, &c, &code);
        // The octonion rows expect NOTEQUIVALENT to refuse with 994, so the value and count checks
        // are skipped for that call alone.
        if (negated && t.neerror) {
            EXPECT_EQ(t.neerror, code) << t.name;
            continue;
        }
        // Any other error stops the row here, so the checks below never read a cell left over from
        // the previous call.
        ASSERT_EQ(0, code) << t.name << " " << name;
        const double want = negated ? t.ne : t.eq;
        if (t.exact) {
            EXPECT_EQ(KINTEGER, c.kind) << t.name << " " << name;
            EXPECT_EQ(BOOLEAN, c.representation) << t.name << " " << name;
            EXPECT_EQ(static_cast<int64_t>(want), c.value.i[0]) << t.name << " " << name;
        } else {
            EXPECT_EQ(KREAL, c.kind) << t.name << " " << name;
            EXPECT_EQ(LOGICAL, c.representation) << t.name << " " << name;
            EXPECT_EQ(want, c.value.d[0]) << t.name << " " << name;
        }
        // EQUIVALENT and NOTEQUIVALENT must count the same: 1 + keyflops in both passes of the
        // loop.
        EXPECT_DOUBLE_EQ(1 + t.keyflops, flopos) << t.name << " " << name;
    }
    // The identities always give an integer BOOLEAN cell, whether or not the row is exact.
    for (bool negated : {false, true}) {
        const char* name = negated ? "NOTIDENTICAL" : "IDENTICAL";
        one(negated ? op::NOTIDENTICAL : op::IDENTICAL, name, &c, &code);
        ASSERT_EQ(0, code) << t.name << " " << name;
        EXPECT_EQ(KINTEGER, c.kind) << t.name << " " << name;
        EXPECT_EQ(BOOLEAN, c.representation) << t.name << " " << name;
        EXPECT_EQ(negated ? 1 - t.id : t.id, c.value.i[0]) << t.name << " " << name;
        // IDENTICAL counts 1 + idflops, while NOTIDENTICAL counts only 1 + convflops. For a
        // quaternion row such as quaternion 3 and 3 that is 5 against 1; for the polar row it is 7
        // against 5.
        EXPECT_DOUBLE_EQ(1 + (negated ? t.convflops : t.idflops), flopos) << t.name << " " << name;
    }
}

// One test per row of paircases, named through testvalues::CaseNameByCharacter.
INSTANTIATE_TEST_SUITE_P(Table, EqualPairs, ::testing::ValuesIn(paircases),
                         testvalues::CaseNameByCharacter());

using dyadictests::Function;
// Indexed by position elsewhere: IntegerTolerance takes the first two, the tolerant ones, and
// NotEquivalentTakesNoOctonions takes functions[1].
const Function functions[4] = {
    {"EQUIVALENT", op::EQUIVALENT},
    {"NOTEQUIVALENT", op::NOTEQUIVALENT},
    {"IDENTICAL", op::IDENTICAL},
    {"NOTIDENTICAL", op::NOTIDENTICAL},
};

TEST_F(Equal, IntegerTolerance) {
    // #CT holding an integer is taken as that number: 1 and 1.5 are within 1.
    for (int k = 0; k < 2; ++k) {
        // #CT set as an integer cell this time, not through setct.
        dyadictests::setctinteger(1);
        Val l = testvalues::scalar(R(1)), r = testvalues::scalar(R(1.5)), res;
        ASSERT_EQ(0, run(functions[k].opcode, functions[k].name, l, r, &res));
        // With a difference of 0.5 both tolerant functions give 0.5: EQUIVALENT 1 - 0.5, and
        // NOTEQUIVALENT its complement.
        EXPECT_EQ(0.5, res.e.data[0].value.d[0]) << functions[k].name;
    }
}

// ---------------------------------------------------------------------------
// Refused pairs, the same error for all four functions on every path (the
// checks of nested cells and shapes are those of the comparisons).

TEST_F(Equal, RefusedPairs) {
    using testvalues::ints, testvalues::make, testvalues::scalar, testvalues::sub;
    // Every pair must be refused with its code by all four functions: 162 for a character meeting
    // a number and for a filler meeting a mixed vector, 994 wherever a 16-bit character appears.
    refuses({functions[0], functions[1], functions[2], functions[3]}, {
        {"a character against a number", [] { return scalar(A('A')); },
         [] { return scalar(I(65)); }, 162},
        {"a number against a character", [] { return scalar(C(1, 2)); },
         [] { return scalar(A('a')); }, 162},
        {"two 16-bit characters", [] { return scalar(U(300)); },
         [] { return scalar(U(300)); }, 994},
        {"a 16-bit character against an integer", [] { return scalar(U(300)); },
         [] { return scalar(I(3)); }, 994},
        {"an integer vector against a 16-bit character", [] { return ints({1, 2, 3}); },
         [] { return scalar(U(300)); }, 994},
        {"a 16-bit character after a character", [] { return make({A('a'), U(300), I(1)}); },
         [] { return make({A('a'), A('b'), I(1)}); }, 994},
        {"a filler scalar against a mixed vector", [] { return scalar(F()); },
         [] { return make({I(1), R(2)}); }, 162},
    });
}

TEST_F(Equal, NotEquivalentTakesNoOctonions) {
    using testvalues::ints, testvalues::make, testvalues::scalar, testvalues::sub;
    // Only NOTEQUIVALENT is checked. An octonion gives 994 in every position, even against a
    // character, where a number gives 162 in RefusedPairs.
    refuses({functions[1]}, {
        {"an octonion in a mixed vector", [] { return make({I(1), O({1, 0, 0, 0, 0, 0, 0, 0})}); },
         [] { return scalar(I(1)); }, 994},
        {"an octonion scalar against a nested cell", [] { return scalar(O({1, 0, 0, 0, 0, 0, 0, 0})); },
         [] { return make({sub(ints({1, 2})), I(2)}); }, 994},
        {"an octonion inside a nested cell",
         [] { return make({sub(make({I(1), O({0, 1, 0, 0, 0, 0, 0, 0})})), I(2)}); },
         [] { return scalar(I(1)); }, 994},
        {"an octonion against a character", [] { return scalar(O({1, 0, 0, 0, 0, 0, 0, 0})); },
         [] { return scalar(A('a')); }, 994},
    });
}

// ---------------------------------------------------------------------------
// Result flags and marks.

TEST_F(Equal, ResultFlagsAndMarks) {
    // (3 3.0) against (3 3): an exact and a tolerant cell make the tolerant
    // results COMPLEXED; the identities give integers only.
    for (const Function& f : functions) {
        // The left operand mixes an integer and a real cell, the right holds two integers, and the
        // result flags are masked to the three kind bits.
        Val l = testvalues::make({I(3), R(3)}), r = testvalues::ints({3, 3}), res;
        ASSERT_EQ(0, run(f.opcode, f.name, l, r, &res));
        const bool tolerant = f.opcode == op::EQUIVALENT || f.opcode == op::NOTEQUIVALENT;
        EXPECT_EQ(tolerant ? (HASINTEGER | HASREAL | COMPLEXED) : HASINTEGER,
                  res.e.flags & (HASINTEGER | HASREAL | COMPLEXED)) << f.name;
    }
    // A nested cell beside an integer one: STRUCTURED, never COMPLEXED.
    for (const Function& f : functions) {
        // Left is ((1 2.0) 2), a nested cell beside an integer; only the top-level flags are
        // checked.
        Val l = testvalues::make({testvalues::sub(testvalues::make({I(1), R(2)})), I(2)});
        Val r = testvalues::scalar(I(2)), res;
        ASSERT_EQ(0, run(f.opcode, f.name, l, r, &res));
        EXPECT_EQ(STRUCTURED | HASINTEGER, res.e.flags & (STRUCTURED | HASINTEGER | HASREAL | COMPLEXED)) << f.name;
    }
    // Cells written in place over marked cells carry no marks; ISPROBABLE stays.
    for (const Function& f : functions) {
        // Both operands carry cells marked PROBABLE, and the left one also has the ISPROBABLE flag
        // that must survive into the result.
        Val l = testvalues::make({testvalues::intcell(1, NUMBER, PROBABLE), R(2)});
        l.e.flags |= ISPROBABLE;
        Val r = testvalues::make({testvalues::intcell(1, NUMBER, PROBABLE), testvalues::realcell(2, NUMBER, PROBABLE)});
        Val res;
        ASSERT_EQ(0, run(f.opcode, f.name, l, r, &res));
        EXPECT_TRUE(res.e.flags & ISPROBABLE) << f.name;
        for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(0, res.e.data[i].marks) << f.name << " cell " << i;
    }
}

TEST_F(Equal, NamedScalarAgainstNestedCells) {
    // A named scalar is boxed for each nested cell it meets and keeps its
    // name's count; the result holds no name. (2 named) against ((1 2) 2).
    for (const Function& f : functions) {
        Cell x = I(2);
        x.marks = NAMED;
        x.name = stringdup("two");
        // The named scalar is tried as left and as right operand in turn.
        for (bool left : {true, false}) {
            increment(x.name);  // the operand's own count on the name
            Val named = testvalues::scalar(x);
            Val other = testvalues::make({testvalues::sub(testvalues::ints({1, 2})), I(2)}), res;
            ASSERT_EQ(0, left ? run(f.opcode, f.name, named, other, &res) : run(f.opcode, f.name, other, named, &res))
                << f.name;
            // 1 for the functions that report sameness. 2 against (1 2) gives (0 1) for those and
            // (1 0) for the negated ones.
            const int64_t same = (f.opcode == op::EQUIVALENT || f.opcode == op::IDENTICAL) ? 1 : 0;
            // The first result cell holds a pointer to the nested result built from 2 against (1
            // 2).
            const DataElement& inner = *static_cast<const DataElement*>(res.e.data[0].value.p[0]);
            ASSERT_EQ(2u, inner.count) << f.name;
            EXPECT_EQ(1 - same, inner.data[0].value.i[0]) << f.name;
            EXPECT_EQ(same, inner.data[1].value.i[0]) << f.name;
            // The plain pair, 2 against 2.
            EXPECT_EQ(same, res.e.data[1].value.i[0]) << f.name;
            for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(0, res.e.data[i].marks & NAMED) << f.name;
        }
        // Drops the count taken by stringdup once both operand orders have run.
        release(x.name);
    }
}

// ---------------------------------------------------------------------------
// The split: the coprocessors decide with the #CT of the operation and give
// what the serial run gives.

class EqualSplit : public dyadictests::SplitFixture {};

// Runs each function on the same operands with 5 processors (k 0) and serially (k 1). It compares
// kind and value.i[0] of all 60 cells and the flags, for three #CT values and with the left
// operand plain or mixed.
TEST_F(EqualSplit, SameCellsAsSerial) {
    // Reals a quarter apart around 1, infinities and NaNs on both sides.
    auto operand = [](bool mixed, int shift) {
        const double pattern[] = {0.5, 0.75, 1, 1.25, 1.5, INFINITY, -INFINITY, NAN, 1};
        std::vector<Cell> v;
        // Cell i pairs pattern[i % 9] on the left with pattern[(i + 4) % 9] on the right, so every
        // value meets values a set distance ahead, infinities and NaN included.
        for (int i = 0; i < 60; ++i) v.push_back(R(pattern[(i + shift) % 9]));
        // Cell 47 on the left is pattern[2], 1, so the complex 1+0i keeps the value but makes the
        // vector mixed.
        if (mixed) v[47] = C(1, 0);
        return testvalues::make(v);
    };
    for (double ct : {0.5, 0.0, 1e-15}) {
        for (const Function& f : functions) {
            for (bool mixed : {false, true}) {
                Val results[2];
                for (int k = 0; k < 2; ++k) {
                    // Restored to 5 after both runs so the fixture's later tests see the split
                    // setting.
                    processors = k == 0 ? 5 : 1;
                    // Set again before each run, so the serial run reads the same #CT as the split
                    // one.
                    setct(ct);
                    Val l = operand(mixed, 0), r = operand(false, 4);
                    ASSERT_EQ(0, run(f.opcode, f.name, l, r, &results[k])) << f.name;
                }
                processors = 5;
                for (uint32_t i = 0; i < 60; ++i) {
                    const Cell& a = results[0].e.data[i];
                    const Cell& b = results[1].e.data[i];
                    EXPECT_EQ(a.kind, b.kind) << f.name << " #CT " << ct << " cell " << i;
                    EXPECT_EQ(a.value.i[0], b.value.i[0]) << f.name << " #CT " << ct << " cell " << i;
                }
                EXPECT_EQ(results[0].e.flags, results[1].e.flags) << f.name << " #CT " << ct;
                if (ct == 0.5 && f.opcode == op::NOTEQUIVALENT) {
                    // Cell 45: 0.5 against 1.5, on the boundary; cell 46: 0.75 against inf.
                    EXPECT_EQ(1.0, results[0].e.data[45].value.d[0]);
                    EXPECT_EQ(1.0, results[0].e.data[46].value.d[0]);
                }
            }
        }
    }
}

// The same check for all four functions, delegated to the fixture's laterslicefails.
TEST_F(EqualSplit, ErrorInALaterSliceIsReportedOnce) {
    for (const Function& f : functions) laterslicefails(f.opcode, f.name);
}

}  // namespace

}  // namespace test_equal
}  // namespace
