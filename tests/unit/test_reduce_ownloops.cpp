// REDUCE's own loops: ADD, SUBTRACT, MULTIPLY and DIVIDE over simple cells
// give the results of their own formulas (which differ from the dyadic
// functions in places: integer runs in double, integer quotients real, plain
// IEEE products, ADD over several kinds stored in the narrowest kind), with
// their floating-point operation counts, whatever the cells' representation
// and marks. Also the double release of empty nested runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/exception.h"
#include "structural/structural.h"
#include "testvalues.h"

namespace {

using namespace testvalues;

constexpr double INF = HUGE_VAL;
const int64_t BIG = int64_t(1) << 62;

Cell I(int64_t v, uint16_t rep = NUMBER, uint16_t marks = 0) { return intcell(v, rep, marks); }
Cell R(double v) { return realcell(v); }
Cell C(double re, double im, uint16_t rep = NUMBER) { return complexcell(re, im, rep); }
Cell Q(double a, double b, double c, double d) { return quatcell(a, b, c, d, NUMBER); }
// The octonion unit e_k (e_0 = 1) times s.
Cell E(int k, double s = 1.0) {
    std::array<double, 8> a{};
    a[k] = s;
    return octcell(a, NUMBER);
}

// What a reduction left: the result value, the error, the flops counted.
struct Reduced {
    Val value;
    int error = 0;
    double flops = 0;
};

Reduced reduced(uint16_t f, std::vector<int64_t> shape, std::vector<Cell> cells, bool last = false) {
    Reduced out;
    Val v = make(std::move(cells), std::move(shape));
    stack[1] = v.e;
    v.e = DataElement{};
    DataElement* sp = &stack[1];
    DataElement record = oprecord(last ? op::REDUCELASTAXIS : op::REDUCE, nullptr, f);
    capturestderr();
    try {
        if (last) reducelastaxis(&sp, &record, quads[0]);
        else reduce(&sp, &record, quads[0]);
        wait_for_coprocessors();
    } catch (const Unwind& u) {
        out.error = u.code;
    }
    capturedstderr();
    EXPECT_EQ(sp, &stack[1]);
    out.flops = myslot().flops;
    out.value.e = stack[1];
    std::memset(static_cast<void*>(&stack[1]), 0, 3 * sizeof(DataElement));
    return out;
}

struct Case {
    const char* what;
    uint16_t f;
    std::vector<int64_t> shape;
    std::vector<Cell> cells;
    std::vector<Cell> want;
    double flops = 0;
    bool last = false;
};

TEST(ReduceOwnLoops, Results) {
    const double PI = 3.141592653589793;
    std::vector<Case> cases = {
        // Integer runs in double, stored by the final value.
        {"2^62 + 2^62 is the largest integer", op::ADD, {2}, {I(BIG), I(BIG)}, {I(INT64_MAX)}},
        {"three times 2^62 is real", op::ADD, {3}, {I(BIG), I(BIG), I(BIG)}, {R(1.5 * 0x1p63)}},
        {"a run of one passes through double", op::ADD, {1}, {I((int64_t(1) << 53) + 1)}, {I(int64_t(1) << 53)}},
        {"beyond 2^63 and back is an integer", op::ADD, {3}, {I(INT64_MAX), I(INT64_MAX), I(-INT64_MAX)},
         {I(INT64_MAX)}},
        {"SUBTRACT right to left", op::SUBTRACT, {3}, {I(1), I(2), I(3)}, {I(2)}},
        {"SUBTRACT rounds instead of wrapping", op::SUBTRACT, {3}, {I(INT64_MIN), I(1), I(0)}, {I(INT64_MIN)}},
        {"MULTIPLY of integers", op::MULTIPLY, {3}, {I(2), I(3), I(4)}, {I(24)}},
        {"MULTIPLY beyond 2^63 is real", op::MULTIPLY, {2}, {I(int64_t(1) << 32), I(int64_t(1) << 32)},
         {R(0x1p64)}},
        {"an integer DIVIDE is real", op::DIVIDE, {3}, {I(8), I(4), I(2)}, {R(4.0)}},
        {"an integer DIVIDE by zero", op::DIVIDE, {2}, {I(1), I(0)}, {R(INF)}},
        // Reals: plain IEEE steps.
        {"0 x infinity is NaN", op::MULTIPLY, {3}, {R(0), R(INF), R(2)}, {R(NAN)}},
        {"1 / (0 / -2) is -infinity", op::DIVIDE, {3}, {R(1), R(0), R(-2)}, {R(-INF)}},
        {"NaN / NaN is NaN", op::DIVIDE, {2}, {R(NAN), R(NAN)}, {R(NAN)}},
        // Cells of any representation and marks; results plain.
        {"BOOLEAN cells", op::ADD, {3}, {I(1, BOOLEAN), I(1, BOOLEAN), I(1, BOOLEAN)}, {I(3)}},
        {"BINARY and PROBABLE cells", op::SUBTRACT, {2}, {I(5, BINARY), I(2, NUMBER, PROBABLE)}, {I(3)}},
        // ADD over several kinds: the narrowest kind that holds the sum.
        {"mixed sum integral", op::ADD, {3}, {I(1), R(2.5), R(0.5)}, {I(4)}},
        {"mixed sum real", op::ADD, {2}, {I(1), R(0.5)}, {R(1.5)}},
        {"mixed sum complex parts cancel", op::ADD, {3}, {C(1, 2), C(1, -2), I(1)}, {I(3)}},
        {"mixed sum of 2^63 saturates", op::ADD, {2}, {I(BIG), R(0x1p62)}, {I(INT64_MAX)}},
        {"mixed sum NaN is real", op::ADD, {2}, {I(1), R(NAN)}, {R(NAN)}},
        {"mixed sum quaternion", op::ADD, {3}, {I(1), C(0, 1), Q(0, 0, 2, 0)}, {Q(1, 1, 2, 0)}},
        {"mixed sum octonion", op::ADD, {2}, {R(0.5), E(5, 2)}, {[] {
             std::array<double, 8> a{0.5, 0, 0, 0, 0, 2, 0, 0};
             return octcell(a, NUMBER);
         }()}},
        // Hypercomplex runs by their cartesian components.
        {"complex sums", op::ADD, {3}, {C(1, 2), C(3, -1), C(0.5, 0)}, {C(4.5, 1)}, 4},
        // (the conversion of the polar cell counts its own 4 operations)
        {"a polar cell enters cartesian", op::ADD, {2}, {C(1, 0), C(2, PI / 2, POLAR)}, {C(1, 2)}, 6},
        {"complex differences", op::SUBTRACT, {2}, {C(1, 2), C(3, 5)}, {C(-2, -3)}, 2},
        {"complex product", op::MULTIPLY, {2}, {C(1, 2), C(3, 4)}, {C(-5, 10)}, 6},
        {"complex product, real factors", op::MULTIPLY, {2}, {C(2, 0), C(3, 0)}, {C(6, 0)}, 1},
        {"complex product, a NaN part is infinite", op::MULTIPLY, {2}, {C(INF, 1), C(0, 1)}, {C(INF, INF)}, 6},
        {"complex quotient", op::DIVIDE, {2}, {C(1, 1), C(1, -1)}, {C(0, 1)}, 11},
        {"complex quotient by a real", op::DIVIDE, {2}, {C(4, 2), C(2, 0)}, {C(2, 1)}, 5},
        {"quaternion i j is k", op::MULTIPLY, {2}, {Q(0, 1, 0, 0), Q(0, 0, 1, 0)}, {Q(0, 0, 0, 1)}, 28},
        {"quaternion j i is -k", op::MULTIPLY, {2}, {Q(0, 0, 1, 0), Q(0, 1, 0, 0)}, {Q(0, 0, 0, -1)}, 28},
        {"quaternion k / j is i", op::DIVIDE, {2}, {Q(0, 0, 0, 1), Q(0, 0, 1, 0)}, {Q(0, 1, 0, 0)}, 42},
        {"quaternion sums", op::ADD, {2}, {Q(1, 2, 3, 4), Q(1, 1, 1, 1)}, {Q(2, 3, 4, 5)}, 4},
        {"octonion e1 e2 is e3", op::MULTIPLY, {2}, {E(1), E(2)}, {E(3)}, 120},
        {"octonion e7 e4 is -e3", op::MULTIPLY, {2}, {E(7), E(4)}, {E(3, -1)}, 120},
        {"octonion e3 / e2 is e1", op::DIVIDE, {2}, {E(3), E(2)}, {E(1)}, 150},
        {"octonion differences", op::SUBTRACT, {2}, {E(1, 3), E(1)}, {E(1, 2)}, 8},
        // Runs along either axis.
        {"a matrix by columns", op::ADD, {3, 2}, {I(1), I(2), I(3), I(4), I(5), I(6)}, {I(6), I(15)}},
        {"a matrix along the last axis", op::SUBTRACT, {3, 2}, {I(1), I(2), I(3), I(10), I(20), I(30)},
         {I(-9), I(-18), I(-27)}, 0, true},
        {"runs of several kinds", op::ADD, {2, 2}, {I(1), R(2.5), I(3), I(4)}, {R(3.5), I(7)}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reduced r = reduced(c.f, c.shape, c.cells, c.last);
        ASSERT_EQ(r.error, 0);
        const DataElement& e = r.value.e;
        ASSERT_EQ(e.count, c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_TRUE(samecell(e.data[i], c.want[i], std::to_string(i)));
        EXPECT_EQ(e.flags & (ELEMENTKINDS | COMPLEXED), cellkindflags(c.want.data(), c.want.size()));
        EXPECT_DOUBLE_EQ(r.flops, c.flops);
        for (Cell& w : c.want)
            if (w.kind == KOCTONION) release(w.value.p[0]);
    }
}

// A value of one kind that is not a number (nor characters, which are 75).
TEST(ReduceOwnLoops, OtherKindsAreRefused) {
    Reduced r = reduced(op::MULTIPLY, {2}, {fillercell(), fillercell()});
    EXPECT_EQ(r.error, 994);
    EXPECT_EQ(r.value.e.count, 2u);
}

// Runs of empty nested values: the function gives one empty operand back as
// the partial result, which REDUCE then owns once (no double release).
TEST(ReduceOwnLoops, EmptyNestedRuns) {
    for (uint16_t f : {op::ADD, op::AND, op::SUBTRACT, op::OR}) {
        SCOPED_TRACE(f);
        Reduced r = reduced(f, {2}, {sub(make({})), sub(make({}))});
        ASSERT_EQ(r.error, 0);
        ASSERT_EQ(r.value.e.rank, 0);
        ASSERT_EQ(r.value.e.data[0].kind, KSUBARRAY);
        EXPECT_EQ(static_cast<const DataElement*>(r.value.e.data[0].value.p[0])->count, 0u);
        Reduced m = reduced(f, {2}, {sub(make({}, {0, 2})), sub(make({}))}, true);
        ASSERT_EQ(m.error, 0);
        EXPECT_EQ(m.value.e.data[0].kind, KSUBARRAY);
    }
}

}  // namespace
