// The order, selection and building words: errors that leave both entries,
// REPLICATE beyond any size, DEAL of a whole range, shared nested values.
#include "structuraltests.h"

namespace {
namespace test_order {

using namespace structuraltests;
using Order = Structural;

// ---------------------------------------------------------------------------
// Order, selection and building words

TEST_F(Order, OrderWordErrorsLeaveBothEntries) {
    using Word = void (*)(DataElement**, DataElement*, DataElement*);
    // Each case names a word, the opcode its instruction record carries, two operands and a piece
    // of the message it must print.
    struct Case {
        const char* what;
        Word word;
        uint16_t code;
        DataElement left, right;
        const char* text;
    };
    std::vector<Case> cases = {
        {"real mask", compress, op::COMPRESS, ints({1, 2}), vec({R(1), R(0)}), "4 - invalid left argument"},
        {"character mask", compress, op::COMPRESS, ints({1, 2}), text("ab"), "4 - invalid left argument"},
        {"mask too short", compress, op::COMPRESS, ints({1, 2, 3}), ints({1, 0}), "31 - no match"},
        {"matrix mask", compress, op::COMPRESS, ints({1, 2}), value({1, 2}, {I(1), I(0)}), "4 - invalid left"},
        {"last axis mask", compresslastaxis, op::COMPRESSLASTAXIS, value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}),
         ints({1, 0}), "31 - no match"},
        {"real count", replicate, op::REPLICATE, ints({1, 2}), single(R(2)), "994 - implementation"},
        {"negative count", replicate, op::REPLICATE, ints({1, 2}), single(I(-2)), "121 - left argument"},
        {"matrix catenated", catenate, op::CATENATE, value({1, 2}, {I(1), I(2)}), ints({3}), "994 - implementation"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // l and r are raw copies of the two entries; memcmp then fails on any changed byte, not
        // just a changed value.
        Stack s;
        s.push(c.left);
        s.push(c.right);
        DataElement l = s.e[1], r = s.e[2];
        DataElement rec = instr(c.code);
        std::string err = stderrof([&] { EXPECT_THROW(c.word(&s.sp, &rec, quads[0]), Refused); });
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
        // The stack pointer must still be at e + 2, so neither entry was popped by the refused
        // word.
        ASSERT_EQ(s.sp, s.e + 2);
        EXPECT_EQ(std::memcmp(&l, &s.e[1], sizeof l), 0);
        EXPECT_EQ(std::memcmp(&r, &s.e[2], sizeof r), 0);
    }
}

// Replicating three items 2^62 times each must unwind with code 27, with the stack and both
// entries unchanged.
TEST_F(Order, ReplicateBeyondAnySizeIs27WithBothEntries) {
    Stack s;
    s.push(ints({1, 2, 3}));
    s.push(single(I(int64_t(1) << 62)));
    DataElement l = s.e[1], r = s.e[2];
    DataElement rec = instr(op::REPLICATE);
    EXPECT_EQ(unwound([&] { replicate(&s.sp, &rec, quads[0]); }), 27);
    ASSERT_EQ(s.sp, s.e + 2);
    EXPECT_EQ(std::memcmp(&l, &s.e[1], sizeof l), 0);
    EXPECT_EQ(std::memcmp(&r, &s.e[2], sizeof r), 0);
}

// REPLICATE that unwinds while it builds the result (no room for it, or an
// interrupt between copied runs) gives back the temporary shape it made,
// whatever the cells are. Here the data is also held by a variable, so the
// result is built in a new block and both entries stay as they were.
TEST_F(Order, ReplicateUnwindingKeepsBothEntriesForEveryKind) {
    const std::array<double, 8> oct{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        DataElement left;
    };
    std::vector<Case> cases = {
        {"integers", ints({1, 2, 3})},
        {"reals", vec({R(1.5), R(2.5)})},
        {"characters", text("ab")},
        {"unicode", vec({U(0x3b1), U(0x3b2)})},
        {"complex and quaternion", vec({C(1, 2), Q(1, 2, 3, 4)})},
        {"octonions", vec({O(oct), O(oct)})},
        {"nested", vec({N(ints({1, 2})), I(3)})},
        {"scalar", single(I(7))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.left);
        // The second holder keeps the left data shared, and it is released at the end of each
        // case.
        DataElement variable = sharedcopy(&s.top());
        s.push(single(I(5000)));  // past one polling run of cells
        DataElement l = s.e[1], r = s.e[2];
        DataElement rec = instr(op::REPLICATE);
        // With both interrupt words set, replicate must unwind at its next poll with code -1000 -
        // SIGINT; they and A_Problem are cleared after each case so later cases start clean.
        interrupt_pending = SIGINT;
        interrupt_stop = SIGINT;
        capturestdout();
        int code = unwound([&] { replicate(&s.sp, &rec, quads[0]); });
        capturedstdout();
        interrupt_pending = 0;
        interrupt_stop = 0;
        A_Problem = 0;
        EXPECT_EQ(code, -1000 - SIGINT);
        ASSERT_EQ(s.sp, s.e + 2);
        EXPECT_EQ(std::memcmp(&l, &s.e[1], sizeof l), 0);
        EXPECT_EQ(std::memcmp(&r, &s.e[2], sizeof r), 0);
        dereferencepoint(&variable);
    }
}

// Dealing n from n must give a permutation in both index origins: n values in range, with no
// repeats, so every value appears once.
TEST_F(Order, DealOfTheWholeRangeEndsWithDistinctIntegers) {
    for (int64_t io : {0, 1}) {
        IndexOrigin origin(io);
        const int64_t n = 300000;
        Stack s;
        s.push(single(I(n)));
        s.push(single(I(n)));
        DataElement rec = instr(op::DEAL);
        ASSERT_NO_THROW(deal(&s.sp, &rec, quads[0]));
        ASSERT_EQ(s.sp, s.e + 1);
        ASSERT_EQ(s.top().count, static_cast<uint32_t>(n));
        EXPECT_TRUE(s.top().flags & ISPROBABLE);
        std::vector<bool> seen(n, false);
        for (int64_t v : intsof(s.top())) {
            ASSERT_GE(v, io);
            ASSERT_LT(v, io + n);
            EXPECT_FALSE(seen[v - io]);
            seen[v - io] = true;
        }
    }
}

// The 2-by-2 nested matrix 1 2 / 3 4 transposes to 1 3 / 2 4, and the reversal then gives the
// ravel 4 2 3 1.
TEST_F(Order, TransposeAndReverseOfSharedNestedValues) {
    Stack s;
    s.push(value({2, 2}, {N(ints({1})), N(ints({2})), N(ints({3})), N(ints({4}))}));
    DataElement variable = sharedcopy(&s.top());
    DataElement rec = instr(op::TRANSPOSE);
    ASSERT_NO_THROW(transpose(&s.sp, &rec, quads[0]));
    rec = instr(op::REVERSE);
    ASSERT_NO_THROW(mirror(&s.sp, &rec, quads[0]));
    std::vector<int64_t> got;
    for (uint32_t i = 0; i < 4; i++) got.push_back(static_cast<DataElement*>(s.top().data[i].value.p[0])->data[0].value.i[0]);
    EXPECT_EQ(got, (std::vector<int64_t>{4, 2, 3, 1}));
    // After the variable's hold is released, the result must still read 4 2 3 1.
    dereferencepoint(&variable);
    got.clear();
    for (uint32_t i = 0; i < 4; i++) got.push_back(static_cast<DataElement*>(s.top().data[i].value.p[0])->data[0].value.i[0]);
    EXPECT_EQ(got, (std::vector<int64_t>{4, 2, 3, 1}));
}

}  // namespace test_order
}  // namespace
