// RAVEL, ENCLOSE, DISCLOSE, FIRST, REST, SHAPE, RANK and DEPTH: results,
// flags, errors that leave the stack as it was, and the ownership of shared
// and nested blocks.
#include "structuraltests.h"

namespace {
namespace test_shapewords {

using namespace structuraltests;
using structuraltests::scalar;  // not the namespace of that name
using ShapeWords = Structural;

// ---------------------------------------------------------------------------
// RAVEL

TEST_F(ShapeWords, RavelGivesVectorsInStorageOrder) {
    // Each RAVEL call passes the stack pointer by address, the instruction and quads[0], then the
    // test checks the new top entry.
    DataElement r = instr(op::RAVEL);
    {
        Stack s;
        s.push(scalar(I(5)));
        // A rank-0 integer comes back as a one-element vector: rank 1, shape {1}, depth 1, and
        // ISONEELEMENT is set besides ISVECTOR and HASINTEGER.
        EXPECT_NO_THROW(ravel(&s.sp, &r, quads[0]));
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(shapeof(s.top()), std::vector<int64_t>{1});
        EXPECT_EQ(s.top().flags, ISVECTOR | ISONEELEMENT | HASINTEGER);
        EXPECT_EQ(s.top().depth, 1);
    }
    {
        Stack s;
        // A 2 by 3 matrix ravels to shape {6} with cells 1..6 in storage order; with six elements
        // ISONEELEMENT is not expected.
        s.push(value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}));
        ravel(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), std::vector<int64_t>{6});
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(s.top().flags, ISVECTOR | HASINTEGER);
    }
    {
        Stack s;
        DataElement* v = s.push(ints({1, 2}));
        // The vector's shape block address is kept so that the check after ravel can show the same
        // block is still in use.
        Cell* shape = v->shape;
        ravel(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().shape, shape);  // a vector is left as it is
    }
}

TEST_F(ShapeWords, RavelOfANamedScalarDropsTheNameAndKeepsTheVariable) {
    // A named scalar shared with a variable: the raveled copy shows the value,
    // and the variable keeps its name and block.
    DataElement r = instr(op::RAVEL);
    Stack s;
    // The scalar's data block is marked NAMED and given a name before it is pushed, so the entry
    // on the stack carries them.
    DataElement named = scalar(I(7));
    named.data->marks = NAMED;
    named.data->name = stringdup("SEVEN");
    s.push(named);
    // sharedcopy makes a second holder of the same entry, standing for a variable that still
    // refers to the block.
    DataElement variable = sharedcopy(s.sp);
    ravel(&s.sp, &r, quads[0]);
    // ravel must not write into the shared block: the result gets a block of its own with marks
    // cleared and the value 7, while the variable's block keeps NAMED and its name.
    EXPECT_NE(s.top().data, variable.data);
    EXPECT_EQ(s.top().data->marks, 0);
    EXPECT_EQ(s.top().data->value.i[0], 7);
    EXPECT_EQ(variable.data->marks, NAMED);
    EXPECT_STREQ(variable.data->name, "SEVEN");
    // Gives back the variable's hold; the stack releases its own entry.
    dereferencepoint(&variable);
}

// ---------------------------------------------------------------------------
// ENCLOSE and DISCLOSE

TEST_F(ShapeWords, EncloseAndDisclose) {
    // Three instructions: plain ENCLOSE, ENCLOSE qualified by NUMBER (called atom here) and
    // DISCLOSE.
    DataElement enc = instr(op::ENCLOSE), atom = instr(op::ENCLOSE, op::NUMBER), dis = instr(op::DISCLOSE);
    {
        Stack s;
        s.push(scalar(I(5)));
        enclose(&s.sp, &enc, quads[0]);
        EXPECT_EQ(s.top().rank, 0);  // a simple scalar is already enclosed
    }
    {
        Stack s;
        s.push(scalar(I(5)));
        // Under the NUMBER qualifier the same scalar instead becomes rank 1 with count 1 and depth
        // 0; its flags are compared as a raw word.
        enclose(&s.sp, &atom, quads[0]);
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(s.top().flags, 0x110080u);
        EXPECT_EQ(s.top().depth, 0);
        EXPECT_EQ(s.top().count, 1u);
    }
    {
        Stack s;
        DataElement* v = s.push(ints({1, 2, 3}));
        // The vector's cell block is remembered so that disclose can be shown to return that very
        // block.
        Cell* cells = v->data;
        enclose(&s.sp, &enc, quads[0]);
        // STRUCTURED, ISSCALAR, ISONEELEMENT and ISSTRUCTURE: treated as a scalar.
        EXPECT_EQ(s.top().flags, STRUCTURED | ISSCALAR | ISONEELEMENT | ISSTRUCTURE);
        // Enclosing the depth-1 vector gives depth 2.
        EXPECT_EQ(s.top().depth, 2);
        Cell* outer = s.top().data;
        enclose(&s.sp, &enc, quads[0]);
        EXPECT_EQ(s.top().data, outer);  // enclosing again does nothing
        EXPECT_NO_THROW(disclose(&s.sp, &dis, quads[0]));
        EXPECT_EQ(s.top().data, cells);  // the vector comes back, same block
        // A count of 1 after disclose means the enclosure's hold on the cells was handed over
        // rather than added to.
        EXPECT_EQ(blockcount(cells), 1);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3}));
        EXPECT_EQ(s.top().depth, 1);
    }
}

TEST_F(ShapeWords, DiscloseOfASharedEnclosureTakesItsOwnReferences) {
    DataElement enc = instr(op::ENCLOSE), dis = instr(op::DISCLOSE);
    Stack s;
    s.push(ints({1, 2, 3}));
    Cell* cells = s.top().data;
    enclose(&s.sp, &enc, quads[0]);
    // With the enclosure shared, disclose cannot hand over the enclosure's hold, so it takes a new
    // one on the cells.
    DataElement variable = sharedcopy(s.sp);
    disclose(&s.sp, &dis, quads[0]);
    EXPECT_EQ(s.top().data, cells);
    EXPECT_EQ(blockcount(cells), 2);  // the variable's nested copy and the entry
    dereferencepoint(&variable);
    // Once the variable is released only the entry's hold on the cells is left.
    EXPECT_EQ(blockcount(cells), 1);
}

TEST_F(ShapeWords, DiscloseOfManyNestedCellsIs973AndLeavesTheEntry) {
    DataElement dis = instr(op::DISCLOSE);
    Stack s;
    // Two nested items cannot be disclosed into one value: the call must throw Refused and report
    // error 973 in the text stderrof returns.
    s.push(vec({N(ints({1})), N(ints({2}))}));
    DataElement before = s.top();
    std::string err = stderrof([&] { EXPECT_THROW(disclose(&s.sp, &dis, quads[0]), Refused); });
    EXPECT_NE(err.find("973 - DISCLOSE can not work on structured spaces"), std::string::npos);
    // The byte-for-byte comparison with the saved copy shows the refused call left every field of
    // the entry, pointers included, as it was.
    EXPECT_EQ(std::memcmp(&before, s.sp, sizeof before), 0);
    // A simple value is left as it is.
    Stack t;
    t.push(ints({1, 2}));
    // A simple vector goes through disclose unchanged, still holding two cells.
    EXPECT_NO_THROW(disclose(&t.sp, &dis, quads[0]));
    EXPECT_EQ(t.top().count, 2u);
}

TEST_F(ShapeWords, EncloseOfARecordDisclosesBackToIt) {
    DataElement enc = instr(op::ENCLOSE), dis = instr(op::DISCLOSE);
    Stack s;
    // A name record built by hand: rank RK_ADDRESS, ISADDRESS, the name "abc" and count 3.
    DataElement address{};
    address.rank = RK_ADDRESS;
    address.flags = ISADDRESS;
    address.name = stringdup("abc");
    address.count = 3;
    address.arguments = 1;  // as every name record carries
    s.push(address);
    enclose(&s.sp, &enc, quads[0]);
    EXPECT_EQ(s.top().depth, 2);  // the record's depth field + 1
    disclose(&s.sp, &dis, quads[0]);
    // Disclose gives the record back with its rank and name.
    EXPECT_EQ(s.top().rank, RK_ADDRESS);
    EXPECT_STREQ(s.top().name, "abc");
}

// ---------------------------------------------------------------------------
// FIRST and REST

TEST_F(ShapeWords, First) {
    DataElement f = instr(op::FIRST);
    // Each case gives a description, the argument, and the rank, cells and flags FIRST must
    // produce.
    struct Case {
        const char* what;
        DataElement arg;
        int32_t rank;
        std::vector<int64_t> cells;
        uint32_t flags;
    };
    // First of a vector is a scalar, of a matrix its first row as a vector, of a rank-3 array its
    // first 2 by 2 plane; empty numeric and character vectors give 0 and a blank; the mixed
    // vector's result keeps only HASINTEGER.
    std::vector<Case> cases = {
        {"vector", ints({7, 8, 9}), 0, {7}, ISSCALAR | HASINTEGER},
        {"matrix: its first slice", value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}), 1, {1, 2},
         ISVECTOR | HASINTEGER},
        {"empty numeric: 0", emptyvec(HASINTEGER), 0, {0}, ISSCALAR | HASINTEGER},
        {"empty characters: blank", emptyvec(HASASCII), 0, {' '}, ISSCALAR | HASASCII},
        {"rank 3: the first plane", value({2, 2, 2}, {I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8)}), 2,
         {1, 2, 3, 4}, ISARRAY | HASINTEGER},
        {"mixed vector whose first is an integer", vec({I(1), R(2.5)}), 0, {1}, ISSCALAR | HASINTEGER},
    };
    for (Case& c : cases) {
        // SCOPED_TRACE tags any failure inside the loop with the case's description.
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.arg);
        EXPECT_NO_THROW(first(&s.sp, &f, quads[0]));
        EXPECT_EQ(s.top().rank, c.rank);
        EXPECT_EQ(intsof(s.top()), c.cells);
        EXPECT_EQ(s.top().flags, c.flags);
    }
}

TEST_F(ShapeWords, FirstOfASharedVectorLeavesTheVariable) {
    DataElement f = instr(op::FIRST);
    Stack s;
    s.push(value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}));
    // With the matrix shared, first must copy out the row instead of cutting down the shared
    // block, so the variable keeps six cells and shape 2 3.
    DataElement variable = sharedcopy(s.sp);
    first(&s.sp, &f, quads[0]);
    EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(intsof(variable), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(shapeof(variable), (std::vector<int64_t>{2, 3}));
    dereferencepoint(&variable);
}

TEST_F(ShapeWords, FirstOfNestedAndFirstOne) {
    // FIRST qualified by FIRST (called one) is checked alongside plain FIRST.
    DataElement f = instr(op::FIRST), one = instr(op::FIRST, op::FIRST);
    {
        Stack s;
        // Plain first of a vector whose first item is nested keeps that item enclosed: rank 0, a
        // KSUBARRAY cell, depth 2.
        s.push(vec({N(ints({1, 2})), I(3)}));
        first(&s.sp, &f, quads[0]);
        EXPECT_EQ(s.top().rank, 0);
        EXPECT_EQ(s.top().data->kind, KSUBARRAY);  // still nested
        EXPECT_EQ(s.top().depth, 2);
        EXPECT_TRUE(s.top().flags & STRUCTURED);
        EXPECT_TRUE(s.top().flags & ISSTRUCTURE);
    }
    {
        Stack s;
        s.push(vec({N(ints({1, 2})), I(3)}));
        DataElement variable = sharedcopy(s.sp);
        // The qualified form returns the nested item itself, the vector 1 2, even with the
        // argument shared.
        first(&s.sp, &one, quads[0]);
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2}));
        dereferencepoint(&variable);
    }
    {
        Stack s;  // not nested: cell 0 in storage order, whatever the rank
        s.push(value({2, 2}, {I(4), I(5), I(6), I(7)}));
        // On a simple 2 by 2 matrix the qualified form yields the scalar 4, cell 0.
        first(&s.sp, &one, quads[0]);
        EXPECT_EQ(s.top().rank, 0);
        EXPECT_EQ(intsof(s.top()), std::vector<int64_t>{4});
    }
}

TEST_F(ShapeWords, FirstOfAnOctonionVectorKeepsItReadable) {
    DataElement f = instr(op::FIRST);
    Stack s;
    // Each octonion cell holds a pointer to a block of eight components.
    s.push(vec({O({1, 2, 3, 4, 5, 6, 7, 8}), O({9, 9, 9, 9, 9, 9, 9, 9})}));
    DataElement variable = sharedcopy(s.sp);
    first(&s.sp, &f, quads[0]);
    // The variable is released before the result is read, so the check on the components runs
    // after that release.
    dereferencepoint(&variable);
    ASSERT_EQ(s.top().data->kind, KOCTONION);
    // Index 7 is the last of the eight components, built as 8 in the first octonion.
    EXPECT_EQ(static_cast<double*>(s.top().data->value.p[0])[7], 8);
    EXPECT_EQ(s.top().flags, ISSCALAR | HASOCTONION);
}

TEST_F(ShapeWords, Rest) {
    // REST and REST qualified by REDUCE (rrest in the case names).
    DataElement r = instr(op::REST), rr = instr(op::REST, op::REDUCE);
    struct Case {
        const char* what;
        DataElement arg;
        bool reducing;
        int32_t rank;
        std::vector<int64_t> shape;
        std::vector<int64_t> cells;
        uint32_t flags;
    };
    // Expected results: a 3-element vector loses its first cell; one element or a scalar gives an
    // empty result with no HASINTEGER; a 2 by 3 matrix of 1..6 gives shape 2 2 holding 3 4 5 6;
    // rrest of 4 5 gives the scalar 5 and rrest of a 3 by 2 matrix the vector 4 5 6.
    std::vector<Case> cases = {
        {"vector", ints({7, 8, 9}), false, 1, {2}, {8, 9}, ISVECTOR | HASINTEGER},
        {"one element: empty", ints({7}), false, 1, {0}, {}, ISVECTOR | ISEMPTY},
        {"scalar: rank-0 empty", scalar(I(5)), false, 0, {}, {}, ISEMPTY},
        {"matrix: slices 1..", value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}), false, 2, {2, 2},
         {3, 4, 5, 6}, ISARRAY | HASINTEGER},
        {"last axis 1: every axis 0", value({3, 1}, {I(1), I(2), I(3)}), false, 2, {0, 0}, {},
         ISARRAY | ISEMPTY},
        {"characters stay characters", text("a"), false, 1, {0}, {}, ISVECTOR | ISEMPTY | HASASCII},
        {"rrest of two: the scalar second", ints({4, 5}), true, 0, {}, {5}, ISSCALAR | HASINTEGER},
        {"rrest of 3 by 2: slice 1", value({3, 2}, {I(1), I(2), I(3), I(4), I(5), I(6)}), true, 1, {3},
         {4, 5, 6}, ISVECTOR | HASINTEGER},
        {"rrest of one element: empty vector", scalar(I(5)), true, 1, {0}, {}, ISVECTOR | ISEMPTY},
        {"rrest of three keeps the axis", ints({1, 2, 3}), true, 1, {2}, {2, 3}, ISVECTOR | HASINTEGER},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.arg);
        EXPECT_NO_THROW(rest(&s.sp, c.reducing ? &rr : &r, quads[0]));
        EXPECT_EQ(s.top().rank, c.rank);
        EXPECT_EQ(shapeof(s.top()), c.shape);
        EXPECT_EQ(intsof(s.top()), c.cells);
        EXPECT_EQ(s.top().flags, c.flags);
        // count must equal the number of cells, 0 for each empty result.
        EXPECT_EQ(s.top().count, c.cells.size());
    }
}

TEST_F(ShapeWords, RestOfASharedNestedVectorCountsEachItemOnce) {
    DataElement r = instr(op::REST);
    Stack s;
    s.push(vec({N(ints({1})), N(ints({2, 3})), N(text("ab"))}));
    // The nested vector is shared, so rest must take its own holds on the items it keeps.
    DataElement variable = sharedcopy(s.sp);
    rest(&s.sp, &r, quads[0]);
    ASSERT_EQ(s.top().count, 2u);
    EXPECT_EQ(s.top().depth, 2);
    // The result's first cell points to the nested entry that held 2 3 in the argument.
    const DataElement* item = static_cast<const DataElement*>(s.top().data[0].value.p[0]);
    EXPECT_EQ(intsof(*item), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(blockcount(s.top().data[0].value.p[0]), 2);  // the variable and the entry
    dereferencepoint(&variable);
    // After the variable's release only the result holds the item, showing rest took one hold per
    // kept item.
    EXPECT_EQ(blockcount(s.top().data[0].value.p[0]), 1);
}

TEST_F(ShapeWords, FirstAndRestRefuseRecordsAndFiles) {
    DataElement f = instr(op::FIRST), r = instr(op::REST);
    {
        Stack s;
        // A function record built by hand: FIRST must refuse it with error 994, REST must refuse
        // it too, and the rank stays RK_FUNCTION.
        DataElement fn{};
        fn.rank = RK_FUNCTION;
        fn.flags = ISFUNCTION;
        s.push(fn);
        std::string err = stderrof([&] { EXPECT_THROW(first(&s.sp, &f, quads[0]), Refused); });
        EXPECT_NE(err.find("994 - implementation restriction."), std::string::npos);
        stderrof([&] { EXPECT_THROW(rest(&s.sp, &r, quads[0]), Refused); });
        EXPECT_EQ(s.top().rank, RK_FUNCTION);
    }
    {
        Stack s;
        // A zeroed cell of kind KFILLER in a vector makes rest refuse, and the memcmp shows the
        // entry unchanged.
        Cell filler{};
        filler.kind = KFILLER;
        s.push(vec({I(1), filler}));
        DataElement before = s.top();
        stderrof([&] { EXPECT_THROW(rest(&s.sp, &r, quads[0]), Refused); });
        EXPECT_EQ(std::memcmp(&before, s.sp, sizeof before), 0);
    }
}

// ---------------------------------------------------------------------------
// SHAPE, RANK, DEPTH

TEST_F(ShapeWords, ShapeRankDepth) {
    DataElement sh = instr(op::SHAPE), rk = instr(op::RANK), dp = instr(op::DEPTH);
    {
        Stack s;
        s.push(value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}));
        // The old shape block is kept to show shape hands it over as its result's data without
        // copying.
        Cell* oldshape = s.top().shape;
        shapeof(&s.sp, &sh, quads[0]);
        EXPECT_EQ(s.top().data, oldshape);  // no copy
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{2, 3}));
        // The flags of the shape result are compared as a raw word here and for the vector below.
        EXPECT_EQ(s.top().flags, 0x40400u);
    }
    {
        Stack s;
        s.push(ints({4, 5}));
        shapeof(&s.sp, &sh, quads[0]);
        EXPECT_EQ(s.top().flags, 0x60400u);
    }
    {
        Stack s;
        s.push(scalar(I(1)));
        // A scalar's shape is an empty vector: count 0, depth 1.
        shapeof(&s.sp, &sh, quads[0]);
        EXPECT_EQ(s.top().flags, ISEMPTY | ISVECTOR);
        EXPECT_EQ(s.top().count, 0u);
        EXPECT_EQ(s.top().depth, 1);
    }
    {
        // A name reference, also one that runs under a condition: the characters of the name.
        for (uint32_t extra : {0u, uint32_t(CONDITIONAL | YES)}) {
            // Each pass builds a fresh address record, once with and once with CONDITIONAL | YES
            // added; shape returns the name's characters either way.
            Stack s;
            DataElement address{};
            address.rank = RK_ADDRESS;
            address.flags = ISADDRESS | extra;
            address.name = stringdup("abc");
            address.count = 3;
            s.push(address);
            EXPECT_NO_THROW(shapeof(&s.sp, &sh, quads[0]));
            EXPECT_EQ(textof(s.top()), "abc");
            EXPECT_EQ(s.top().flags, 0x40100u);
        }
    }
    struct Case {
        const char* what;
        DataElement arg;
        int64_t rank, depth;
    };
    // A nameless address record for the rank and depth table.
    DataElement address{};
    address.rank = RK_ADDRESS;
    address.flags = ISADDRESS;
    // Expected rank and depth for each argument; the address record reports rank -7 and depth 0.
    std::vector<Case> cases = {
        {"matrix", value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}), 2, 1},
        {"scalar", scalar(I(1)), 0, 0},
        {"address record", address, -7, 0},
        {"nested", vec({N(ints({1})), I(2)}), 1, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s, t;
        s.push(c.arg);
        // t holds a shared copy of the same entry so rank and depth each consume an entry of their
        // own.
        t.push(sharedcopy(s.sp));
        rankof(&s.sp, &rk, quads[0]);
        depthof(&t.sp, &dp, quads[0]);
        // The rank result's flags are compared as a raw word, the same for every case.
        EXPECT_EQ(s.top().flags, 0x10400u);
        EXPECT_EQ(s.top().data->value.i[0], c.rank);
        EXPECT_EQ(t.top().data->value.i[0], c.depth);
    }
}

TEST_F(ShapeWords, ShapeOfALocalAddressIsRefused) {
    DataElement sh = instr(op::SHAPE);
    Stack s;
    DataElement local{};
    local.rank = RK_ADDRESS;
    // A name record carrying ISLOCAL as well as ISADDRESS: shape refuses it and the record stays
    // on the stack.
    local.flags = ISLOCAL | ISADDRESS;
    local.count = 1;
    s.push(local);
    stderrof([&] { EXPECT_THROW(shapeof(&s.sp, &sh, quads[0]), Refused); });
    EXPECT_EQ(s.top().rank, RK_ADDRESS);
}

}  // namespace test_shapewords
}  // namespace
