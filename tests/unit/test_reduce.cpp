// REDUCE and REDUCELASTAXIS: the in-place loops against the functions
// themselves, errors that leave the argument whole, nested runs.
#include "structuraltests.h"

#include "dyadic/dyadic.h"

using namespace structuraltests;
using Reduce = Structural;

// ---------------------------------------------------------------------------
// REDUCE and REDUCELASTAXIS

namespace {

// Reduces one run pair by pair through the function's driver, in the order of
// evaluation the reduction uses: what the in-place loops must give.
Cell foldthroughdriver(uint16_t f, const std::vector<Cell>& run) {
    DataElement rec = instr(op::REDUCE, f);
    DyadicDriver driver = dyadicdriver(f);
    Stack s;
    bool ltr = f == op::ADD;
    s.push(single(ltr ? run.front() : run.back()));
    for (size_t t = 1; t < run.size(); t++) {
        const Cell& c = ltr ? run[t] : run[run.size() - 1 - t];
        if (ltr) {
            s.push(single(c));
        } else {
            s.push(single(c));
            std::swap(s.e[1], s.e[2]);
        }
        driver(&s.sp, &rec, quads[0], 0);
    }
    return s.top().data[0];
}

}  // namespace

TEST_F(Reduce, InPlaceReductionsGiveWhatTheFunctionsGive) {
    const int64_t big = int64_t(1) << 62;
    struct Case {
        const char* what;
        uint16_t f;
        std::vector<int64_t> shape;
        std::vector<Cell> cells;
        bool last;
    };
    std::vector<Case> cases = {
        {"real sums", op::ADD, {5}, {R(1.5), R(2.25), R(-3), R(1e308), R(1e308)}, false},
        {"integer sum saturates", op::ADD, {2}, {I(big), I(big)}, false},
        {"integer sum turns real", op::ADD, {3}, {I(big), I(big), I(big)}, false},
        {"real once, real after", op::ADD, {3}, {I(INT64_MAX), I(INT64_MAX), I(-INT64_MAX)}, false},
        {"integer sums of a matrix", op::ADD, {3, 2}, {I(1), I(2), I(3), I(4), I(5), I(6)}, false},
        {"along the last axis", op::ADD, {3, 2}, {R(1), R(2), R(3), R(4), R(5.5), R(6)}, true},
        {"integer differences", op::SUBTRACT, {3}, {I(1), I(2), I(3)}, false},
        {"differences wrap", op::SUBTRACT, {3}, {I(INT64_MIN), I(1), I(5)}, false},
        {"real differences, last axis", op::SUBTRACT, {3, 3},
         {R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9.5)}, true},
        {"products with a zero and an infinity", op::MULTIPLY, {3}, {R(0), R(INFINITY), R(2)}, false},
        {"products", op::MULTIPLY, {2, 2}, {R(1.5), R(-2), R(2.5), R(4)}, false},
        {"quotients", op::DIVIDE, {3}, {R(8), R(4), R(2)}, false},
        {"quotients by zero", op::DIVIDE, {3}, {R(1), R(0), R(-2)}, false},
        {"single runs", op::DIVIDE, {1, 2}, {R(7), R(-1)}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t n = static_cast<uint64_t>(c.last ? c.shape.back() : c.shape.front());
        uint64_t m = c.cells.size() / n;
        std::vector<Cell> want;
        for (uint64_t r = 0; r < m; r++) {
            std::vector<Cell> run;
            for (uint64_t j = 0; j < n; j++) run.push_back(c.cells[c.last ? r + j * m : r * n + j]);
            want.push_back(foldthroughdriver(c.f, run));
        }
        Stack s;
        s.push(value(c.shape, c.cells));
        DataElement rec = instr(c.last ? op::REDUCELASTAXIS : op::REDUCE, c.f);
        if (c.last) reducelastaxis(&s.sp, &rec, quads[0]);
        else reduce(&s.sp, &rec, quads[0]);
        ASSERT_EQ(s.sp, s.e + 1);
        ASSERT_EQ(s.top().count, m);
        EXPECT_EQ(s.top().rank, static_cast<int32_t>(c.shape.size()) - 1);
        for (uint64_t r = 0; r < m; r++) EXPECT_TRUE(testvalues::samecell(s.top().data[r], want[r])) << r;
        EXPECT_EQ(s.top().flags & (ELEMENTKINDS | COMPLEXED), cellkindflags(want.data(), want.size()));
    }
}

TEST_F(Reduce, ReduceErrorsLeaveTheArgumentWhole) {
    struct Case {
        const char* what;
        uint16_t f;
        DataElement argument;
        int code;
    };
    std::vector<Case> cases = {
        {"characters with ADD", op::ADD, text("abc"), 75},
        {"NAND", op::NAND, ints({1, 0, 1}), 79},
        {"NOR", op::NOR, ints({1, 0, 1}), 79},
        {"not a scalar function", op::RESHAPE, ints({1, 2}), 79},
        {"the function's own error", op::ADD, vec({N(ints({1, 2})), N(ints({3, 4, 5}))}), 17},
        {"an error in the second run", op::SUBTRACT,
         value({2, 2}, {N(ints({1})), N(ints({2})), N(ints({1, 2})), N(ints({3, 4, 5}))}), 17},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.argument);
        DataElement before = s.top();
        DataElement rec = instr(op::REDUCE, c.f);
        EXPECT_EQ(unwound([&] { reduce(&s.sp, &rec, quads[0]); }), c.code);
        ASSERT_EQ(s.sp, s.e + 1);
        EXPECT_EQ(std::memcmp(&before, &s.e[1], sizeof before), 0);
        EXPECT_EQ(s.e[2].data, nullptr);
        EXPECT_EQ(s.e[3].data, nullptr);
        EXPECT_EQ(blockcount(before.data), 1);
    }
}

TEST_F(Reduce, ReduceOfNestedRunsGivesOwnedSubarrays) {
    Stack s;
    s.push(vec({N(ints({1, 2})), N(ints({3, 4})), N(ints({5, 6}))}));
    DataElement variable = sharedcopy(&s.top());
    DataElement rec = instr(op::REDUCE, op::SUBTRACT);
    reduce(&s.sp, &rec, quads[0]);
    ASSERT_EQ(s.top().rank, 0);
    ASSERT_EQ(s.top().data[0].kind, KSUBARRAY);
    const DataElement* r = static_cast<const DataElement*>(s.top().data[0].value.p[0]);
    EXPECT_EQ(intsof(*r), (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(s.top().depth, 2);
    dereferencepoint(&variable);
    EXPECT_EQ(intsof(*r), (std::vector<int64_t>{3, 4}));
}
