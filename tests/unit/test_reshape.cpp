// RESHAPE, ENLIST and MATCH: results, flags, errors that leave both entries,
// and the ownership of shared and nested blocks.
#include "structuraltests.h"

namespace {
namespace test_reshape {

using namespace structuraltests;
using structuraltests::scalar;  // not the namespace of that name
using Reshape = Structural;

// ---------------------------------------------------------------------------
// RESHAPE

TEST_F(Reshape, ReshapeFillsCyclicallyAxisZeroFastest) {
    // Each case builds this RESHAPE instruction record once and passes it to reshape with the
    // stack pointer and quads[0].
    DataElement r = instr(op::RESHAPE);
    // The data entry is pushed first and the shape second. The result is checked against its
    // dimensions, its cells read as integers, its exact flags and its depth.
    struct Case {
        const char* what;
        DataElement data, shape;
        std::vector<int64_t> dims, cells;
        uint32_t flags;
        int16_t depth;
    };
    // Worked cases: 1 2 3 reshaped by 7 repeats cyclically to 1 2 3 1 2 3 1. The real lengths 2.0
    // 3.0 are taken as 2 by 3, giving six ones. Reshaping integer 1 and real 2.5 to a single cell
    // keeps only HASINTEGER, because the real is dropped.
    std::vector<Case> cases = {
        {"longer", ints({1, 2, 3}), ints({7}), {7}, {1, 2, 3, 1, 2, 3, 1}, ISVECTOR | HASINTEGER, 1},
        {"2 by 3", ints({1, 2, 3}), ints({2, 3}), {2, 3}, {1, 2, 3, 1, 2, 3}, ISARRAY | HASINTEGER, 1},
        {"shorter", ints({1, 2, 3, 4}), ints({2}), {2}, {1, 2}, ISVECTOR | HASINTEGER, 1},
        {"same count", ints({1, 2, 3, 4}), ints({2, 2}), {2, 2}, {1, 2, 3, 4}, ISARRAY | HASINTEGER, 1},
        {"zero: empty vector", ints({1, 2, 3}), ints({0}), {0}, {}, ISVECTOR | ISEMPTY, 1},
        {"zero in a matrix", ints({1, 2, 3}), ints({2, 0}), {2, 0}, {}, ISARRAY | ISEMPTY, 1},
        {"scalar to 3", scalar(I(4)), ints({3}), {3}, {4, 4, 4}, ISVECTOR | HASINTEGER, 1},
        {"scalar shape", ints({5, 6}), scalar(I(3)), {3}, {5, 6, 5}, ISVECTOR | HASINTEGER, 1},
        {"one element", ints({5, 6}), ints({1}), {1}, {5}, ISVECTOR | ISONEELEMENT | HASINTEGER, 1},
        {"real lengths", ints({1}), vec({R(2.0), R(3.0)}), {2, 3}, {1, 1, 1, 1, 1, 1}, ISARRAY | HASINTEGER, 1},
        {"complex and octonion lengths", ints({1}), vec({C(2, 0), O({2, 0, 0, 0, 0, 0, 0, 0})}), {2, 2},
         {1, 1, 1, 1}, ISARRAY | HASINTEGER, 1},
        {"empty data to zero", emptyvec(HASINTEGER), ints({0}), {0}, {}, ISVECTOR | ISEMPTY, 1},
        {"mixed drops the kinds it no longer holds", vec({I(1), R(2.5)}), ints({1}), {1}, {1},
         ISVECTOR | ISONEELEMENT | HASINTEGER, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        // Pushing in this order leaves the shape as the top entry, where reshape expects it.
        s.push(c.data);
        s.push(c.shape);
        // Reshape consumes both entries and leaves one result, so the stack pointer must end at
        // s.e + 1.
        reshape(&s.sp, &r, quads[0]);
        ASSERT_EQ(s.sp, s.e + 1);
        EXPECT_EQ(shapeof(s.top()), c.dims);
        EXPECT_EQ(intsof(s.top()), c.cells);
        EXPECT_EQ(s.top().flags, c.flags);
        EXPECT_EQ(s.top().depth, c.depth);
        // The count matches the number of cells and last is count minus one, so every empty result
        // has last equal to -1.
        EXPECT_EQ(s.top().count, c.cells.size());
        EXPECT_EQ(s.top().last, static_cast<int32_t>(c.cells.size()) - 1);
        // The slot that held the shape entry is left with flags 0 after the call.
        EXPECT_EQ(s.e[2].flags, 0u);
    }
}

TEST_F(Reshape, ReshapeTakesTheShapeCellsAsItsShapeBlock) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(ints({1, 2, 3}));
    s.push(ints({2, 3}));
    // The shape argument's data block is recorded before the call, because the result is expected
    // to adopt that same block as its shape rather than a copy.
    Cell* lengths = s.top().data;
    reshape(&s.sp, &r, quads[0]);
    EXPECT_EQ(s.top().shape, lengths);
    // Lengths written as truth values are taken over as they are.
    Stack t;
    t.push(ints({1, 2, 3}));
    t.push(ints({1, 1}));
    for (uint32_t i = 0; i < 2; i++) t.top().data[i].representation = BOOLEAN;
    lengths = t.top().data;
    reshape(&t.sp, &r, quads[0]);
    EXPECT_EQ(t.top().shape, lengths);
    EXPECT_EQ(t.top().shape[1].representation, BOOLEAN);
}

TEST_F(Reshape, ReshapeErrorsLeaveBothEntries) {
    DataElement r = instr(op::RESHAPE);
    struct Case {
        const char* what;
        DataElement data, shape;
        const char* text;
    };
    // Each text only has to appear somewhere in the captured error output. In "too big", 65536
    // times 65536 is 2^32 cells. In "product overflows", 2^40 times 2^40 is 2^80, which passes the
    // 64-bit range, and it must still give 146 rather than a wrapped product.
    std::vector<Case> cases = {
        {"rank 2 shape", ints({1}), value({2, 2}, {I(1), I(1), I(1), I(1)}), "10 - right argument to reshape must be of rank 0 or 1."},
        {"nested shape", ints({1}), vec({N(ints({2}))}), "1101 - Reshape can not make structured shapes."},
        {"character shape", ints({1}), text("a"), "1102 - Reshape can not make spaces in the form of characters!"},
        {"fraction", ints({1}), vec({R(2.5)}), "113 - right argument to reshape must contain only zero"},
        {"negative", ints({1}), ints({2, -3}), "113 - right argument"},
        {"NaN", ints({1}), vec({R(NAN)}), "113 - right argument"},
        {"huge real", ints({1}), vec({R(1e300)}), "113 - right argument"},
        {"from nothing", emptyvec(HASINTEGER), ints({3}), "11 - can't reshape something from nothing."},
        {"too big", ints({1}), ints({65536, 65536}), "146 - resulting array is too big"},
        {"product overflows", ints({1}), ints({int64_t(1) << 40, int64_t(1) << 40}), "146 - resulting array is too big"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.data);
        s.push(c.shape);
        // Both entries are snapshotted before the call. The data entry must come back byte for
        // byte identical, while the shape entry is checked only on rank and count.
        DataElement data = s.e[1], shape = s.e[2];
        // Reshape must throw Refused, and the text it writes to stderr is returned for the search
        // on the next line.
        std::string err = stderrof([&] { EXPECT_THROW(reshape(&s.sp, &r, quads[0]), Refused); });
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
        // Even after an error, both entries remain on the stack.
        ASSERT_EQ(s.sp, s.e + 2);
        EXPECT_EQ(std::memcmp(&data, &s.e[1], sizeof data), 0);
        EXPECT_EQ(s.e[2].rank, shape.rank);
        EXPECT_EQ(s.e[2].count, shape.count);
    }
}

TEST_F(Reshape, ReshapeOfSharedDataLeavesTheVariable) {
    DataElement r = instr(op::RESHAPE);
    for (int64_t length : {2, 3, 5, 0}) {
        SCOPED_TRACE(length);
        Stack s;
        s.push(ints({1, 2, 3}));
        // The variable becomes a second holder of the data entry, so changes to the result must
        // not reach it.
        DataElement variable = sharedcopy(s.sp);
        s.push(ints({length}));
        reshape(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().count, static_cast<uint32_t>(length));
        EXPECT_EQ(intsof(variable), (std::vector<int64_t>{1, 2, 3}));
        EXPECT_EQ(shapeof(variable), std::vector<int64_t>{3});
        // Only length 3 keeps the original data block, so the variable's block has two holders.
        // Lengths 2, 5 and 0 give the result different cells and leave the variable as the sole
        // holder.
        EXPECT_EQ(blockcount(variable.data), length == 3 ? 2 : 1);  // shared only when nothing moves
        dereferencepoint(&variable);
    }
}

TEST_F(Reshape, ReshapeShapeSharedWithAVariableIsCopiedBeforeItIsNormalised) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(ints({1}));
    s.push(vec({R(2.0), R(2.0)}));
    DataElement variable = sharedcopy(s.sp);
    reshape(&s.sp, &r, quads[0]);
    EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(variable.data[0].kind, KREAL);
    dereferencepoint(&variable);
}

TEST_F(Reshape, ReshapeOfNestedValuesSharesEachItem) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(vec({N(ints({1, 2})), N(text("xy"))}));
    DataElement variable = sharedcopy(s.sp);
    // This is the block of the first enclosed item, before the shape is pushed.
    void* item = s.top().data[0].value.p[0];
    s.push(ints({5}));
    reshape(&s.sp, &r, quads[0]);
    ASSERT_EQ(s.top().count, 5u);
    EXPECT_EQ(s.top().depth, 2);
    // Five cells from two items cycle as 0 1 0 1 0, so positions 0, 2 and 4 all point at the first
    // item's block.
    EXPECT_EQ(s.top().data[4].value.p[0], item);
    // Held once by the variable and three times by the result.
    EXPECT_EQ(blockcount(item), 4);
    dereferencepoint(&variable);
    EXPECT_EQ(blockcount(item), 3);
}

TEST_F(Reshape, ReshapeWithAnEmptyShapeGivesTheDataABlockOfItsOwn) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(ints({1, 2, 3}));
    DataElement variable = sharedcopy(s.sp);
    s.push(emptyvec(HASINTEGER));
    reshape(&s.sp, &r, quads[0]);
    // With an empty shape, the result gets a data block of its own with the same cells, while its
    // shape pointer is still the variable's block.
    EXPECT_NE(s.top().data, variable.data);
    EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(s.top().shape, variable.shape);  // rank and shape kept
    dereferencepoint(&variable);
}

TEST_F(Reshape, ReshapeOfAFileOrARecordIsRefused) {
    DataElement r = instr(op::RESHAPE);
    {
        Stack s;  // a mixed value holding a filler cell cannot be copied: 994
        Cell filler{};
        filler.kind = KFILLER;
        s.push(vec({I(1), R(2), filler}));
        s.push(ints({4}));
        std::string err = stderrof([&] { EXPECT_THROW(reshape(&s.sp, &r, quads[0]), Refused); });
        EXPECT_NE(err.find("994 - implementation restriction."), std::string::npos);
        EXPECT_EQ(s.sp, s.e + 2);
        // The refused data entry still holds all three of its cells.
        EXPECT_EQ(s.e[1].count, 3u);
    }
    {
        Stack s;
        DataElement fn{};
        fn.rank = RK_FUNCTION;
        fn.flags = ISFUNCTION;
        s.push(fn);
        s.push(ints({3}));
        stderrof([&] { EXPECT_THROW(reshape(&s.sp, &r, quads[0]), Refused); });
        EXPECT_EQ(s.sp, s.e + 2);
        // The function record is refused for shape 3, and it stays on the stack unchanged.
        EXPECT_EQ(s.e[1].rank, RK_FUNCTION);
    }
    {
        Stack s;  // with an empty shape a record is left untouched
        DataElement fn{};
        fn.rank = RK_FUNCTION;
        fn.flags = ISFUNCTION;
        s.push(fn);
        s.push(emptyvec(HASINTEGER));
        reshape(&s.sp, &r, quads[0]);
        // Here nothing is refused: the shape is consumed and the record stays as the single entry.
        EXPECT_EQ(s.sp, s.e + 1);
        EXPECT_EQ(s.top().rank, RK_FUNCTION);
    }
}

TEST_F(Reshape, ReshapeOfOctonionsGivesEveryCopyItsOwnComponents) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(vec({O({1, 2, 3, 4, 5, 6, 7, 8})}));
    s.push(ints({3}));
    reshape(&s.sp, &r, quads[0]);
    ASSERT_EQ(s.top().count, 3u);
    // The first and third copies point at different component blocks, so changing one copy cannot
    // change the other.
    EXPECT_NE(s.top().data[0].value.p[0], s.top().data[2].value.p[0]);
    // Index 7 is the last of the eight doubles, so a value of 8 shows the full component block was
    // copied.
    EXPECT_EQ(static_cast<double*>(s.top().data[2].value.p[0])[7], 8);
}

TEST_F(Reshape, ReshapeForTheTranslator) {
    // The two-entry form reports without a stack and consumes the shape.
    DataElement literal = ints({1, 2, 3, 4, 5, 6});
    DataElement shape = ints({2, 3});
    // The three-pointer form returns 0 on success and writes the reshaped result back into literal
    // itself.
    EXPECT_EQ(reshape(&literal, &shape, &literal), 0);
    // The consumed shape is left with flags 0.
    EXPECT_EQ(shape.flags, 0u);
    EXPECT_EQ(shapeof(literal), (std::vector<int64_t>{2, 3}));
    DataElement bad = ints({2, -1});
    // On failure this form returns the error number 113 instead of throwing, and the test then
    // releases bad itself.
    std::string err = stderrof([&] { EXPECT_EQ(reshape(&literal, &bad, &literal), 113); });
    EXPECT_NE(err.find("113"), std::string::npos);
    dereferencepoint(&bad);
    dereferencepoint(&literal);
}

// ---------------------------------------------------------------------------
// ENLIST

TEST_F(Reshape, Enlist) {
    DataElement r = instr(op::ENLIST);
    {
        Stack s;  // simple: RAVEL
        s.push(value({2, 2}, {I(1), I(2), I(3), I(4)}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3, 4}));
    }
    {
        // Leaves are gathered in order through every level of enclosure, and the empty item adds
        // nothing. This yields 1 2 3 4 5 with depth 1 and no STRUCTURED flag.
        Stack s;
        s.push(vec({N(ints({1, 2})), N(emptyvec(HASINTEGER)), N(vec({N(ints({3, 4})), I(5)}))}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(s.top().flags, ISVECTOR | HASINTEGER);
        EXPECT_EQ(s.top().depth, 1);
    }
    {
        Stack s;  // every leaf empty
        s.push(vec({N(emptyvec(HASINTEGER)), N(emptyvec(HASINTEGER))}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().count, 0u);
        EXPECT_TRUE(s.top().flags & ISEMPTY);
        EXPECT_TRUE(s.top().flags & ISVECTOR);
        // When every leaf is empty, the result is an empty vector with no data block at all.
        EXPECT_EQ(s.top().data, nullptr);
    }
    {
        Stack s;  // mixed leaves
        s.push(vec({N(text("ab")), I(1)}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().count, 3u);
        // Two characters plus one integer give three cells, and the result carries both kind flags
        // along with COMPLEXED.
        EXPECT_EQ(s.top().flags, ISVECTOR | HASASCII | HASINTEGER | COMPLEXED);
    }
}

TEST_F(Reshape, EnlistedOctonionsOutliveTheArgument) {
    DataElement r = instr(op::ENLIST);
    Stack s;
    s.push(vec({N(vec({O({1, 2, 3, 4, 5, 6, 7, 8})})), N(scalar(O({8, 7, 6, 5, 4, 3, 2, 1})))}));
    DataElement variable = sharedcopy(s.sp);
    enlist(&s.sp, &r, quads[0]);
    // The argument's other holder is released before any checks, so the result's octonion cells
    // must keep their own hold on the component blocks.
    dereferencepoint(&variable);
    ASSERT_EQ(s.top().count, 2u);
    EXPECT_EQ(s.top().flags, ISVECTOR | HASOCTONION);
    // Component 7 is 8 in the first octonion and 1 in the reversed second one, which shows the
    // enlisted cells keep their order.
    EXPECT_EQ(static_cast<double*>(s.top().data[0].value.p[0])[7], 8);
    EXPECT_EQ(static_cast<double*>(s.top().data[1].value.p[0])[7], 1);
}

TEST_F(Reshape, EnlistOfADeepNestingNeedsNoDeepRecursion) {
    DataElement r = instr(op::ENLIST), enc = instr(op::ENCLOSE);
    Stack s;
    s.push(ints({1, 2}));
    // The two integers end up inside 20000 levels of enclosure, and enlist must still return
    // exactly 1 2.
    for (int k = 0; k < 20000; k++) enclose(&s.sp, &enc, quads[0]);
    enlist(&s.sp, &r, quads[0]);
    EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2}));
}

// ---------------------------------------------------------------------------
// MATCH

TEST_F(Reshape, MatchDegrees) {
    // The plain form gives a LOGICAL real degree, and the EXACT form gives a BOOLEAN integer that
    // is 1 only when the two arguments are identical.
    DataElement m = instr(op::MATCH), exact = instr(op::MATCH, op::EXACT);
    struct Case {
        const char* what;
        DataElement left, right;
        double degree;
        int64_t identical;
    };
    // Expected degrees include 8/9 for 1 2 3 against 1 2 4, 0.5 for integer 5 against real 5.0,
    // and 4/5 for plus and minus infinity. Two NaNs count as identical, as do two empty integer
    // vectors.
    std::vector<Case> cases = {
        {"1 2 3 and 1 2 4", ints({1, 2, 3}), ints({1, 2, 4}), 8.0 / 9.0, 0},
        {"equal", ints({1, 2, 3}), ints({1, 2, 3}), 1.0, 1},
        {"5 and 5.0", scalar(I(5)), scalar(R(5.0)), 0.5, 0},
        {"empty vectors", emptyvec(HASINTEGER), emptyvec(HASINTEGER), 1.0, 1},
        {"+inf and -inf", vec({R(INFINITY)}), vec({R(-INFINITY)}), 4.0 / 5.0, 0},
        {"NaN and NaN", vec({R(NAN)}), vec({R(NAN)}), 1.0, 1},
        {"2 by 3 and 3 by 2", value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}),
         value({3, 2}, {I(1), I(2), I(3), I(4), I(5), I(6)}), 16.0 / 16.0 - 2.0 / 16.0, 0},
        {"nested differing only in shape", vec({N(ints({1, 2, 3, 4}))}),
         vec({N(value({2, 2}, {I(1), I(2), I(3), I(4)}))}), 1.0, 0},
        {"nested and simple", vec({N(ints({1, 2})), I(3)}), ints({1, 3}), 4.0 / 11.0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s, t;
        s.push(c.left);
        s.push(c.right);
        // The second stack gets further holders of the same two entries, so both forms of MATCH
        // see identical arguments while each consumes only its own stack.
        t.push(sharedcopy(s.e + 1));
        t.push(sharedcopy(s.e + 2));
        match(&s.sp, &m, quads[0]);
        match(&t.sp, &exact, quads[0]);
        ASSERT_EQ(s.sp, s.e + 1);
        EXPECT_EQ(s.top().flags, ISSCALAR | HASREAL);
        EXPECT_EQ(s.top().data->representation, LOGICAL);
        EXPECT_DOUBLE_EQ(s.top().data->value.d[0], c.degree);
        ASSERT_EQ(t.sp, t.e + 1);
        EXPECT_EQ(t.top().flags, ISSCALAR | HASINTEGER);
        EXPECT_EQ(t.top().data->representation, BOOLEAN);
        EXPECT_EQ(t.top().data->value.i[0], c.identical);
    }
}

TEST_F(Reshape, MatchOfARecordIsRefused) {
    DataElement m = instr(op::MATCH);
    Stack s;
    DataElement address{};
    address.rank = RK_ADDRESS;
    address.flags = ISADDRESS;
    s.push(ints({1}));
    s.push(address);
    // An address record as the right argument is refused with error 994, and both entries remain
    // on the stack.
    std::string err = stderrof([&] { EXPECT_THROW(match(&s.sp, &m, quads[0]), Refused); });
    EXPECT_NE(err.find("994"), std::string::npos);
    EXPECT_EQ(s.sp, s.e + 2);
}

}  // namespace test_reshape
}  // namespace
