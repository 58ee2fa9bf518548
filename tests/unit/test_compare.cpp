// The ordering comparisons: one table of scalar pairs decided by all four
// functions (values, the tolerance as #CT holds it, NaN and infinities, keys
// of every numeric kind, the operation counts), the refused pairs that a
// sentence cannot build (16-bit characters, filler cells), and the split
// reading the same #CT as the serial run.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/exception.h"
#include "runtime/numbers.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "dyadictests.h"
#include "testvalues.h"

namespace {
namespace test_compare {

namespace {

using testvalues::Val;

using namespace testvalues::shorthand;
using dyadictests::Function;

// The order here is relied on: each PairCase.want digit is read by the same index k, and only
// index 0 (LESS) is checked against lessflops, so LESS must stay first.
const Function functions[4] = {
    {"LESS", op::LESS},
    {"NOTLESS", op::NOTLESS},
    {"GREATER", op::GREATER},
    {"NOTGREATER", op::NOTGREATER},
};

using dyadictests::setct;
using dyadictests::setctinteger;

// Shared fixture for the serial tests; run, refuses and flopos used below come through it or the
// headers it pulls in.
class Compare : public dyadictests::Fixture {};

// ---------------------------------------------------------------------------
// Scalar pairs: the four answers in the order LESS NOTLESS GREATER NOTGREATER,
// and the operations counted beyond the starting 1 (LESS adds a pair cost to
// the keys' cost; the other three count the keys only).

struct PairCase {
    // Shown by PrintTo as the case's label and added to every failure message.
    const char* name;
    // The left operand's cell; it is a generator so that every one of the four runs builds its
    // operand anew.
    Cell (*x)();
    // The right operand's cell, built the same way as x.
    Cell (*y)();
    // The tolerance put into #CT with setct before each of the four runs.
    double ct;
    // One '0' or '1' per function, in the order of the functions table; the test turns each digit
    // into 0 or 1 by subtracting '0'.
    const char* want;  // "1001": LESS 1, NOTLESS 0, GREATER 0, NOTGREATER 1
    // Operations LESS is expected to count beyond the starting 1: the keys' cost plus the cost of
    // the pair.
    double lessflops;
    // Operations NOTLESS, GREATER and NOTGREATER are expected to count beyond the starting 1: the
    // keys' cost alone, e.g. 7 for one complex key and 0 for integers, reals and characters.
    double keyflops;
};

// 2^53, where doubles stop holding every integer. With #CT 1e-15 the tolerance at this size is
// about 9, so 2^53+1 and 2^53+2 would be equal under a tolerant test; the table expects them
// exactly ordered. 2^53+1 meeting the real 2^53 is converted and becomes equal to it.
constexpr int64_t P53 = int64_t(1) << 53;
// Pi for the polar cases: magnitude 2 at angle pi is the value -2, and magnitude 3 at angle pi is
// -3.
const double PI = std::acos(-1.0);

// A worked boundary: 1 against 1+2^-51 differs by about 4.4e-16, below the default 1e-15, so both
// "not" answers are 1 ("0101"). 1 against 1+2^-49 differs by about 1.8e-15, so LESS holds. NaN,
// and inf against inf, answer LESS and GREATER with 1 and the "not" forms with 0 ("1010"). The
// integer-only and character-only rows expect no operations counted.
const PairCase paircases[] = {
    {"integers are exact whatever #CT is", [] { return I(2); }, [] { return I(3); }, 5, "1001", 0, 0},
    {"integers beyond 2^53 are exact", [] { return I(P53 + 1); }, [] { return I(P53 + 2); }, 1e-15, "1001", 0, 0},
    {"extreme integers", [] { return I(INT64_MAX); }, [] { return I(INT64_MIN); }, 1e-15, "0110", 0, 0},
    {"an integer meeting a real is converted", [] { return I(P53 + 1); }, [] { return R(0x1p53); }, 1e-15,
     "0101", 3, 0},
    {"within the default #CT", [] { return R(1); }, [] { return R(1 + 0x1p-51); }, 1e-15, "0101", 3, 0},
    {"just outside the default #CT", [] { return I(1); }, [] { return R(1 + 0x1p-49); }, 1e-15, "1001", 3, 0},
    {"above by more than #CT", [] { return R(1 + 0x1p-49); }, [] { return I(1); }, 1e-15, "0110", 3, 0},
    {"#CT 0: the last bit counts", [] { return R(1); }, [] { return R(1 + 0x1p-52); }, 0, "1001", 3, 0},
    {"#CT 0: equal", [] { return R(1); }, [] { return R(1); }, 0, "0101", 3, 0},
    {"#CT 0.5: 1 against 1.4 is within", [] { return I(1); }, [] { return R(1.4); }, 0.5, "0101", 3, 0},
    {"#CT 0.5: 1 against 1.6 is below", [] { return I(1); }, [] { return R(1.6); }, 0.5, "1001", 3, 0},
    {"#CT 0.5: 1.6 against 1 is above", [] { return R(1.6); }, [] { return I(1); }, 0.5, "0110", 3, 0},
    {"a negative #CT: the test is d < 0", [] { return R(1); }, [] { return R(1 + 0x1p-52); }, -1, "1001", 3, 0},
    {"a negative #CT: equal", [] { return R(2); }, [] { return R(2); }, -1, "0101", 3, 0},
    {"NaN on the left", [] { return R(NAN); }, [] { return I(1); }, 1e-15, "1010", 3, 0},
    {"NaN on the right", [] { return R(0); }, [] { return R(NAN); }, 1e-15, "1010", 3, 0},
    {"inf against inf is NaN apart", [] { return R(INFINITY); }, [] { return R(INFINITY); }, 1e-15, "1010", 3, 0},
    {"-inf against -inf is NaN apart", [] { return R(-INFINITY); }, [] { return R(-INFINITY); }, 1e-15, "1010", 3,
     0},
    {"inf above the largest real", [] { return R(INFINITY); }, [] { return R(1e308); }, 1e-15, "0110", 3, 0},
    {"-0 against 0", [] { return R(-0.0); }, [] { return R(0.0); }, 1e-15, "0101", 3, 0},
    {"3+4i against the integer 5: key 5", [] { return C(3, 4); }, [] { return I(5); }, 1e-15, "0101", 7 + 7, 7},
    {"3+4i against the real 4.9", [] { return C(3, 4); }, [] { return R(4.9); }, 1e-15, "0110", 7 + 4, 7},
    {"5 against 3+4i", [] { return I(5); }, [] { return C(3, 4); }, 1e-15, "0101", 7 + 4, 7},
    {"-3+4i has key -5", [] { return C(-3, 4); }, [] { return R(-4.9); }, 1e-15, "1001", 7 + 4, 7},
    {"0-4i has key -4", [] { return C(0, -4); }, [] { return I(-4); }, 1e-15, "0101", 7 + 7, 7},
    {"0+0i has key 0 and costs 6", [] { return C(0, 0); }, [] { return I(0); }, 1e-15, "0101", 6 + 7, 6},
    {"a NaN part makes the key NaN", [] { return C(NAN, 1); }, [] { return R(5); }, 1e-15, "1010", 7 + 4, 7},
    {"1e200+0i has the key 1e200", [] { return C(1e200, 0); }, [] { return R(1e300); }, 1e-15, "1001", 7 + 4, 7},
    {"two complex cells", [] { return C(3, 4); }, [] { return C(-3, 4); }, 1e-15, "0110", 7 + 7 + 5, 14},
    {"a polar complex is ordered by its value (-2)", [] { return C(2, PI, POLAR); }, [] { return I(0); }, 1e-15,
     "1001", 4 + 7 + 7 - 1, 4 + 7},
    {"a polar complex against a polar complex", [] { return C(3, PI, POLAR); }, [] { return C(2, 0, POLAR); },
     1e-15, "1001", 4 + 7 + 4 + 7 + 5 - 2, 22},
    {"quaternion 0-2i: key -2 (its sign counts 3)", [] { return Q(0, -2, 0, 0); }, [] { return R(-2); }, 1e-15,
     "0101", 8 + 3 + 4, 11},
    {"quaternion 0 (its sign counts 8)", [] { return Q(0, 0, 0, 0); }, [] { return I(0); }, 1e-15, "0101",
     16 + 4, 16},
    {"quaternion 1+2i+2j+4k against 3+4i: both key 5", [] { return Q(1, 2, 2, 4); }, [] { return C(3, 4); },
     1e-15, "0101", 10 + 7 + 5, 17},
    {"quaternion 0+0i-3j+4k: key -5", [] { return Q(0, 0, -3, 4); }, [] { return C(3, 4); }, 1e-15, "1001",
     8 + 5 + 7 + 5, 20},
    {"octonion e7 = -1: key -1 (its sign counts 15)", [] { return O({0, 0, 0, 0, 0, 0, 0, -1}); },
     [] { return R(-1); }, 1e-15, "0101", 31 + 4, 31},
    {"octonion 0 against an octonion", [] { return O({0, 0, 0, 0, 0, 0, 0, 0}); },
     [] { return O({1, 1, 0, 0, 0, 0, 0, 0}); }, 1e-15, "1001", 32 + 18 + 5, 50},
    {"quaternion against octonion by keys only", [] { return Q(0, 0, 0, 2); },
     [] { return O({0, 0, 0, 0, 0, 0, 0, 2}); }, 1e-15, "0101", 16 + 32 + 5, 48},
    {"characters by unsigned code", [] { return A(233); }, [] { return A('z'); }, 1e-15, "0110", 0, 0},
    {"equal characters", [] { return A('b'); }, [] { return A('b'); }, 1e-15, "0101", 0, 0},
};

// gtest finds this overload by argument-dependent lookup and prints a case by its name instead of
// dumping the struct's bytes.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Parameterised over the PairCase table; each row becomes one test.
class ComparePairs : public Compare, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ComparePairs, AllFourFunctions) {
    const PairCase& t = GetParam();
    // Runs the four functions in table order, so k indexes both functions and t.want.
    for (int k = 0; k < 4; ++k) {
        // #CT is set again before every run, so each of the four functions reads the case's
        // tolerance.
        setct(t.ct);
        Val l = testvalues::scalar(t.x()), r = testvalues::scalar(t.y()), res;
        ASSERT_EQ(0, run(functions[k], l, r, &res)) << t.name << " " << functions[k].name;
        const Cell& c = res.e.data[0];
        EXPECT_EQ(KINTEGER, c.kind) << t.name;
        EXPECT_EQ(BOOLEAN, c.representation) << t.name;
        EXPECT_EQ(0, c.marks) << t.name;
        // want[k] - '0' turns the digit character into the expected 0 or 1.
        EXPECT_EQ(t.want[k] - '0', c.value.i[0]) << t.name << " " << functions[k].name;
        // Two scalars always give a scalar with integer kind, whatever kinds they held.
        EXPECT_EQ(ISSCALAR | HASINTEGER, res.e.flags) << t.name;
        // The count starts at 1. LESS (k == 0) adds the pair cost to the key cost; the other three
        // add only the key cost.
        EXPECT_DOUBLE_EQ(1 + (k == 0 ? t.lessflops : t.keyflops), flopos) << t.name << " " << functions[k].name;
    }
}

// The last argument supplies the generated test names from the cases.
INSTANTIATE_TEST_SUITE_P(Table, ComparePairs, ::testing::ValuesIn(paircases),
                         testvalues::CaseNameByCharacter());

TEST_F(Compare, IntegerTolerance) {
    // #CT holding an integer is taken as that number: 1 against 1.9 is within 1.
    setctinteger(1);
    // With #CT holding the integer 1, the gap 0.9 between 1 and 1.9 falls within tolerance.
    Val l = testvalues::scalar(R(1)), r = testvalues::scalar(R(1.9)), res;
    // functions[0] is LESS; a result of 0 means 1 is not less than 1.9.
    ASSERT_EQ(0, run(functions[0], l, r, &res));
    EXPECT_EQ(0, res.e.data[0].value.i[0]);
}

// ---------------------------------------------------------------------------
// Refused pairs, the same error for all four functions on every path.

TEST_F(Compare, RefusedPairs) {
    using testvalues::ints, testvalues::make, testvalues::scalar, testvalues::sub;
    // Every row must fail with the listed code under all four functions. The codes are 162 for a
    // character or filler cell meeting a number, 994 for a 16-bit character and 17 for unequal
    // shapes. The 16-bit character's 994 wins even against a number, where a plain character gives
    // 162, and it is found inside nested cells too.
    refuses({functions[0], functions[1], functions[2], functions[3]}, {
        {"a character against a number", [] { return scalar(A('a')); },
         [] { return scalar(I(1)); }, 162},
        {"a number against a character", [] { return scalar(R(1)); },
         [] { return scalar(A('a')); }, 162},
        {"a 16-bit character against a character", [] { return scalar(U(300)); },
         [] { return scalar(A('a')); }, 994},
        {"a character against a 16-bit character", [] { return scalar(A('a')); },
         [] { return scalar(U(300)); }, 994},
        {"a number against a 16-bit character", [] { return scalar(I(1)); },
         [] { return scalar(U(300)); }, 994},
        {"two 16-bit characters", [] { return scalar(U(1)); },
         [] { return scalar(U(2)); }, 994},
        {"integers against a 16-bit character scalar", [] { return ints({1, 2, 3}); },
         [] { return scalar(U(300)); }, 994},
        {"a 16-bit character in a mixed vector", [] { return make({I(1), R(2), U(3)}); },
         [] { return scalar(I(1)); }, 994},
        {"a character scalar against a mixed vector", [] { return scalar(A('a')); },
         [] { return make({I(1), R(2)}); }, 162},
        {"a filler cell against a number", [] { return scalar(F()); },
         [] { return scalar(I(1)); }, 162},
        {"a mixed vector against a filler scalar", [] { return make({I(1), R(2)}); },
         [] { return scalar(F()); }, 162},
        {"a filler cell against a nested cell",
         [] { return make({F(), I(2)}); },
         [] { return make({sub(ints({1, 2})), I(2)}); }, 162},
        {"a 16-bit character inside a nested cell",
         [] { return make({sub(make({I(1), U(7)})), I(2)}); },
         [] { return scalar(I(1)); }, 994},
        {"shapes differ", [] { return ints({1, 2}); }, [] { return ints({1, 2, 3}); }, 17},
    });
}

TEST_F(Compare, NestedCharactersMeetTheNestedValue) {
    // ('ab' 5) LESS ('b' 6): the character goes into the recursion with 'ab'.
    Val l = testvalues::make({testvalues::sub(testvalues::chars("ab")), I(5)});
    // The scalar 'b' pairs with the nested 'ab': 'a' LESS 'b' gives 1 and 'b' LESS 'b' gives 0.
    // The second pair, 5 LESS 6, gives 1.
    Val r = testvalues::make({A('b'), I(6)});
    Val res;
    ASSERT_EQ(0, run(functions[0], l, r, &res));
    // SAMERANK is masked out so the check does not depend on it.
    EXPECT_EQ(ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE, res.e.flags & ~SAMERANK);
    // The first result cell holds a pointer to the nested result for 'ab'.
    const DataElement& inner = *static_cast<const DataElement*>(res.e.data[0].value.p[0]);
    ASSERT_EQ(2u, inner.count);
    EXPECT_EQ(1, inner.data[0].value.i[0]);
    EXPECT_EQ(0, inner.data[1].value.i[0]);
    EXPECT_EQ(1, res.e.data[1].value.i[0]);
}

// ---------------------------------------------------------------------------
// The split: the coprocessors compare with the #CT of the operation.

class CompareSplit : public dyadictests::SplitFixture {};

TEST_F(CompareSplit, SameCellsAsSerialAtTheToleranceBoundary) {
    // Reals a quarter apart around 1 (cell i: 1 + (i % 9 - 4) / 4) against 1:
    // the cells 1.5 and 0.5 lie on the boundary of #CT 0.5.
    auto operand = [](bool mixed) {
        // Sixty reals, so the split run spreads cells over several slices.
        std::vector<Cell> v;
        // i % 9 - 4 runs from -4 to 4, giving 0 to 2 in steps of 0.25. Cell 42 is 1 + 2/4 = 1.5,
        // cell 43 is 1.75, cell 38 is 0.5 and cell 37 is 0.25.
        for (int i = 0; i < 60; ++i) v.push_back(R(1 + (i % 9 - 4) * 0.25));
        // Cell 7 (1.75 otherwise) becomes the integer 2, so the operand holds mixed kinds and the
        // integer-with-real path is taken.
        if (mixed) v[7] = I(2);
        return testvalues::make(v);
    };
    // Three tolerances: 0.5 puts 0.5 and 1.5 on the boundary, 0 compares exactly, and 1e-15 is the
    // default.
    for (double ct : {0.5, 0.0, 1e-15}) {
        for (const Function& f : functions) {
            for (bool mixed : {false, true}) {
                Val results[2];
                for (int k = 0; k < 2; ++k) {
                    // The first run uses five processors (split), the second one processor
                    // (serial); the cells of both must match.
                    processors = k == 0 ? 5 : 1;
                    // #CT is set before each run so both runs see the same tolerance.
                    setct(ct);
                    Val l = operand(mixed), r = testvalues::scalar(I(1));
                    ASSERT_EQ(0, run(f, l, r, &results[k])) << f.name;
                }
                // Puts back the five-processor setting after the serial run.
                processors = 5;
                for (uint32_t i = 0; i < 60; ++i)
                    EXPECT_EQ(results[0].e.data[i].value.i[0], results[1].e.data[i].value.i[0])
                        << f.name << " #CT " << ct << " cell " << i;
                // At #CT 0.5, 1.5 against 1 falls within tolerance and is not greater, while 1.75
                // is.
                if (ct == 0.5 && f.opcode == op::GREATER) {
                    // Cells 42 (1.5) and 43 (1.75) lie in a coprocessor's slice.
                    EXPECT_EQ(0, results[0].e.data[42].value.i[0]);
                    EXPECT_EQ(1, results[0].e.data[43].value.i[0]);
                }
                // At #CT 0.5, 0.5 against 1 is within tolerance and not less, while 0.25 is less.
                if (ct == 0.5 && f.opcode == op::LESS) {
                    EXPECT_EQ(0, results[0].e.data[38].value.i[0]);  // 0.5
                    EXPECT_EQ(1, results[0].e.data[37].value.i[0]);  // 0.25
                }
            }
        }
    }
}

TEST_F(CompareSplit, ErrorInALaterSliceIsReportedOnce) {
    // Repeats the later-slice error check for each of the four functions.
    for (const Function& f : functions) laterslicefails(f.opcode, f.name);
}

}  // namespace

}  // namespace test_compare
}  // namespace
