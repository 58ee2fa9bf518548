// The shape and nesting words, RESHAPE, ENLIST, MATCH and INTERVAL on
// hand-made values in a small stack: results, flags, errors that leave the
// stack as it was, and the ownership of shared and nested blocks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "structural/shapewords.h"
#include "runtime/exception.h"
#include "runtime/opcodes.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/structural.h"
#include "testvalues.h"

namespace {

// ---------------------------------------------------------------------------
// Hand-made cells and values.

Cell I(int64_t v, uint16_t rep = NUMBER) { return testvalues::intcell(v, rep); }
// R, A, C and Q pass straight to the testvalues makers. C defaults to the CARTESIAN
// representation, and A takes the character's code, so A(7) in the interval errors is a control
// character.
Cell R(double v) { return testvalues::realcell(v); }
Cell A(unsigned char v) { return testvalues::charcell(v); }
Cell C(double re, double im, uint16_t rep = CARTESIAN) { return testvalues::complexcell(re, im, rep); }
Cell Q(double a, double b, double c_, double d) { return testvalues::quatcell(a, b, c_, d); }
// An octonion cell with a new component block, owned by whoever takes the cell.
Cell O(std::array<double, 8> x) { return testvalues::octcell(x); }

// A value of the given shape holding the cells (which it takes over).
DataElement value(std::vector<int64_t> shape, std::vector<Cell> cells) {
    // The flags are rebuilt from the shape and the cells, not taken from shapedvalue, so every
    // hand-made value carries what the words would set: the rank flag, the kind flags of the
    // cells, and ISSTRUCTURE beside STRUCTURED.
    DataElement e = testvalues::shapedvalue(shape, cells, false);
    e.flags = shapeflags(e.rank, e.count) | cellkindflags(e.data, e.count);
    if (e.flags & STRUCTURED) e.flags |= ISSTRUCTURE;
    // Depth is one more than the nesting depth of the cells, except that a rank-0 value with no
    // nesting, or holding one non-subarray cell, has depth 0. So ints({1,2}) gets 1 and
    // vec({S(ints({1})), I(2)}) gets 2.
    int d = testvalues::nesteddepth(cells.data(), cells.size());
    e.depth = static_cast<int16_t>(e.rank == 0 && d == 0 ? 0 : d + 1);
    if (e.rank == 0 && cells.size() == 1 && cells[0].kind != KSUBARRAY) e.depth = 0;
    return e;
}
DataElement scalar(Cell c) { return value({}, {c}); }
DataElement vec(std::vector<Cell> cells) {
    int64_t n = static_cast<int64_t>(cells.size());
    return value({n}, std::move(cells));
}
DataElement ints(std::vector<int64_t> v) {
    std::vector<Cell> cells;
    for (int64_t x : v) cells.push_back(I(x));
    return vec(cells);
}
DataElement text(const std::string& s) {
    std::vector<Cell> cells;
    for (unsigned char ch : s) cells.push_back(A(ch));
    return vec(cells);
}
// Builds an empty vector with no cell block. extra gives it a kind such as HASINTEGER or HASASCII,
// which decides what FIRST fills it with. last is -1, the count - 1 that RESHAPE also leaves for
// zero cells.
DataElement emptyvec(uint32_t extra = 0) {
    DataElement e{};
    int64_t zero = 0;
    e.rank = 1;
    e.shape = makeshape(1, &zero);
    e.flags = ISVECTOR | ISEMPTY | extra;
    e.depth = 1;
    e.last = -1;
    return e;
}
// A subarray cell holding v (v's references move into it).
Cell S(DataElement v) { return testvalues::subcell(v); }

// Reads part 0 of each cell as an integer; this serves characters too, since textof reads the same
// slot.
std::vector<int64_t> intsof(const DataElement& e) {
    std::vector<int64_t> v;
    for (uint32_t i = 0; i < e.count; i++) v.push_back(e.data[i].value.i[0]);
    return v;
}
// Shape cells hold each axis length in part 0. The SHAPE word called below is also named shapeof
// and is told apart by its arguments.
std::vector<int64_t> shapeof(const DataElement& e) {
    std::vector<int64_t> v;
    for (int32_t k = 0; k < e.rank; k++) v.push_back(e.shape[k].value.i[0]);
    return v;
}
std::string textof(const DataElement& e) {
    std::string s;
    for (uint32_t i = 0; i < e.count; i++) s += static_cast<char>(e.data[i].value.i[0]);
    return s;
}

// The instruction record of an opcode with an operand.
DataElement instr(uint16_t code, uint16_t operand = 0) {
    // The operand picks a variant of the word: ENCLOSE with NUMBER, FIRST with FIRST, REST with
    // REDUCE, MATCH with EXACT, and for REDUCE the code of the function reduced.
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.opcode = code;
    r.operand = operand;
    return r;
}

// A small data stack: entry 0 is a sentinel, values are pushed from entry 1.
// Every entry left on it is released at the end, so LeakSanitizer sees any
// count that an operation failed to give back.
struct Stack {
    // There are eight entries: the sentinel at e[0] and room for seven values, which push does not
    // check, so callers keep to seven. push stores at the entry after sp and returns it, so the
    // first value lands in e[1].
    DataElement e[8]{};
    DataElement* sp = e;
    DataElement* push(DataElement v) {
        *++sp = v;
        return sp;
    }
    DataElement& top() { return *sp; }
    // Only entries up to sp are released. An entry a word consumed lies above sp and is the word's
    // to give back, which is why tests look at e[2] afterwards.
    ~Stack() {
        for (DataElement* p = e + 1; p <= sp; p++) dereferencepoint(p);
    }
};

// Runs a word that reports an error with exception() and captures its text.
template <class F>
std::string stderrof(F f) {
    ::testing::internal::CaptureStderr();
    // gtest's stderr capture wraps the call, so the text exception() prints can be searched; f may
    // hold its own EXPECT_THROW.
    f();
    return ::testing::internal::GetCapturedStderr();
}

// Runs a word that unwinds; returns the code it unwound with (0 when it returned).
template <class F>
int unwound(F f, std::string* err = nullptr) {
    ::testing::internal::CaptureStderr();
    // A word that unwinds throws Unwind carrying its error code. The capture is ended both on a
    // return and on an Unwind, so the next check starts with stderr free.
    int code = 0;
    try {
        f();
    } catch (const Unwind& u) {
        code = u.code;
    }
    std::string e = ::testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return code;
}

// A shared copy of an entry, as a variable holds it.
DataElement sharedcopy(DataElement* e) {
    // Makes a plain copy of the entry plus one more reference on its blocks, so the word under
    // test sees a shared value. The test must release the copy itself, and the blockcount checks
    // then show the count back at 1.
    DataElement c = *e;
    referencepoint(&c);
    return c;
}

// Sets #IO for the scope of a test.
struct IndexOrigin {
    int64_t saved;
    // #IO lives as an integer in part 0 of its quad's cell. The destructor puts back the saved
    // value, also when an ASSERT leaves the test early.
    explicit IndexOrigin(int64_t v) : saved(quads[0][QUAD_IO].data->value.i[0]) {
        quads[0][QUAD_IO].data->value.i[0] = v;
    }
    ~IndexOrigin() { quads[0][QUAD_IO].data->value.i[0] = saved; }
};

class Structural : public ::testing::Test {
protected:
    void SetUp() override {
        // The quads are set up once, by the first test that finds #IO without a cell block;
        // INTERVAL and DEAL read #IO from quads[0].
        if (!quads[0][QUAD_IO].data) initquads();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// RAVEL

TEST_F(Structural, RavelGivesVectorsInStorageOrder) {
    DataElement r = instr(op::RAVEL);
    {
        Stack s;
        s.push(scalar(I(5)));
        EXPECT_NO_THROW(ravel(&s.sp, &r, quads[0]));
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(shapeof(s.top()), std::vector<int64_t>{1});
        EXPECT_EQ(s.top().flags, ISVECTOR | ISONEELEMENT | HASINTEGER);
        EXPECT_EQ(s.top().depth, 1);
    }
    {
        Stack s;
        // The 2 by 3 value is stored with axis 0 fastest, and RAVEL gives its six cells in the
        // order they are stored.
        s.push(value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}));
        ravel(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), std::vector<int64_t>{6});
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(s.top().flags, ISVECTOR | HASINTEGER);
    }
    {
        Stack s;
        DataElement* v = s.push(ints({1, 2}));
        Cell* shape = v->shape;
        ravel(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().shape, shape);  // a vector is left as it is
    }
}

TEST_F(Structural, RavelOfANamedScalarDropsTheNameAndKeepsTheVariable) {
    // A named scalar shared with a variable: the raveled copy shows the value,
    // and the variable keeps its name and block.
    DataElement r = instr(op::RAVEL);
    Stack s;
    DataElement named = scalar(I(7));
    // The scalar's cell carries the NAMED mark and a name, and sharedcopy then makes its block
    // shared. So RAVEL cannot strip the mark in place and must give the entry a block of its own.
    named.data->marks = NAMED;
    named.data->name = stringdup("SEVEN");
    s.push(named);
    DataElement variable = sharedcopy(s.sp);
    ravel(&s.sp, &r, quads[0]);
    EXPECT_NE(s.top().data, variable.data);
    EXPECT_EQ(s.top().data->marks, 0);
    EXPECT_EQ(s.top().data->value.i[0], 7);
    EXPECT_EQ(variable.data->marks, NAMED);
    EXPECT_STREQ(variable.data->name, "SEVEN");
    dereferencepoint(&variable);
}

// ---------------------------------------------------------------------------
// ENCLOSE and DISCLOSE

TEST_F(Structural, EncloseAndDisclose) {
    // atom is ENCLOSE with NUMBER as operand, which turns even a simple scalar into a one-element
    // rank-1 value of depth 0. Plain ENCLOSE, below, leaves such a scalar a scalar.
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
        enclose(&s.sp, &atom, quads[0]);
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(s.top().flags, 0x110080u);
        EXPECT_EQ(s.top().depth, 0);
        EXPECT_EQ(s.top().count, 1u);
    }
    {
        Stack s;
        DataElement* v = s.push(ints({1, 2, 3}));
        // The vector's cell block is kept to check that DISCLOSE hands back that very block with a
        // count of 1, so the round trip neither copied nor leaked it.
        Cell* cells = v->data;
        enclose(&s.sp, &enc, quads[0]);
        // STRUCTURED, ISSCALAR, ISONEELEMENT and ISSTRUCTURE: treated as a scalar.
        EXPECT_EQ(s.top().flags, STRUCTURED | ISSCALAR | ISONEELEMENT | ISSTRUCTURE);
        EXPECT_EQ(s.top().depth, 2);
        Cell* outer = s.top().data;
        enclose(&s.sp, &enc, quads[0]);
        EXPECT_EQ(s.top().data, outer);  // enclosing again does nothing
        EXPECT_NO_THROW(disclose(&s.sp, &dis, quads[0]));
        EXPECT_EQ(s.top().data, cells);  // the vector comes back, same block
        EXPECT_EQ(blockcount(cells), 1);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3}));
        EXPECT_EQ(s.top().depth, 1);
    }
}

TEST_F(Structural, DiscloseOfASharedEnclosureTakesItsOwnReferences) {
    DataElement enc = instr(op::ENCLOSE), dis = instr(op::DISCLOSE);
    Stack s;
    s.push(ints({1, 2, 3}));
    Cell* cells = s.top().data;
    enclose(&s.sp, &enc, quads[0]);
    // Once the enclosure is shared, DISCLOSE cannot take the nested vector's reference from it.
    // The entry therefore takes one of its own, and the cells count 2 until the variable goes.
    DataElement variable = sharedcopy(s.sp);
    disclose(&s.sp, &dis, quads[0]);
    EXPECT_EQ(s.top().data, cells);
    EXPECT_EQ(blockcount(cells), 2);  // the variable's nested copy and the entry
    dereferencepoint(&variable);
    EXPECT_EQ(blockcount(cells), 1);
}

TEST_F(Structural, DiscloseOfManyNestedCellsIs973AndLeavesTheEntry) {
    DataElement dis = instr(op::DISCLOSE);
    Stack s;
    // Two nested items cannot be disclosed into one value: the word refuses with 973, and the
    // entry, compared byte for byte, is as it was pushed.
    s.push(vec({S(ints({1})), S(ints({2}))}));
    DataElement before = s.top();
    std::string err = stderrof([&] { EXPECT_THROW(disclose(&s.sp, &dis, quads[0]), Refused); });
    EXPECT_NE(err.find("973 - DISCLOSE can not work on structured spaces"), std::string::npos);
    EXPECT_EQ(std::memcmp(&before, s.sp, sizeof before), 0);
    // A simple value is left as it is.
    Stack t;
    t.push(ints({1, 2}));
    EXPECT_NO_THROW(disclose(&t.sp, &dis, quads[0]));
    EXPECT_EQ(t.top().count, 2u);
}

TEST_F(Structural, EncloseOfARecordDisclosesBackToIt) {
    DataElement enc = instr(op::ENCLOSE), dis = instr(op::DISCLOSE);
    Stack s;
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
    EXPECT_EQ(s.top().rank, RK_ADDRESS);
    EXPECT_STREQ(s.top().name, "abc");
}

// ---------------------------------------------------------------------------
// FIRST and REST

TEST_F(Structural, First) {
    DataElement f = instr(op::FIRST);
    // Each FIRST case gives the argument and the rank, cells and flags of the expected result.
    // FIRST takes the first slice along the last axis, so a 2 by 3 stored 1..6 gives 1 2, and an
    // empty gives a fill: 0 for numbers, a blank for characters.
    struct Case {
        const char* what;
        DataElement arg;
        int32_t rank;
        std::vector<int64_t> cells;
        uint32_t flags;
    };
    // In the mixed case the result's flags hold only HASINTEGER: they are worked out for the cell
    // taken, not copied from the argument.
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
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.arg);
        EXPECT_NO_THROW(first(&s.sp, &f, quads[0]));
        EXPECT_EQ(s.top().rank, c.rank);
        EXPECT_EQ(intsof(s.top()), c.cells);
        EXPECT_EQ(s.top().flags, c.flags);
    }
}

TEST_F(Structural, FirstOfASharedVectorLeavesTheVariable) {
    DataElement f = instr(op::FIRST);
    Stack s;
    s.push(value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}));
    // The matrix is shared, so FIRST must build its result apart and leave the variable's six
    // cells and its 2 by 3 shape as they were.
    DataElement variable = sharedcopy(s.sp);
    first(&s.sp, &f, quads[0]);
    EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(intsof(variable), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(shapeof(variable), (std::vector<int64_t>{2, 3}));
    dereferencepoint(&variable);
}

TEST_F(Structural, FirstOfNestedAndFirstOne) {
    // one is FIRST with FIRST as operand. On a nested value it reaches into the first item and
    // gives its contents, here 1 2, where plain FIRST gives the item still enclosed.
    DataElement f = instr(op::FIRST), one = instr(op::FIRST, op::FIRST);
    {
        Stack s;
        s.push(vec({S(ints({1, 2})), I(3)}));
        first(&s.sp, &f, quads[0]);
        EXPECT_EQ(s.top().rank, 0);
        EXPECT_EQ(s.top().data->kind, KSUBARRAY);  // still nested
        EXPECT_EQ(s.top().depth, 2);
        EXPECT_TRUE(s.top().flags & STRUCTURED);
        EXPECT_TRUE(s.top().flags & ISSTRUCTURE);
    }
    {
        Stack s;
        s.push(vec({S(ints({1, 2})), I(3)}));
        DataElement variable = sharedcopy(s.sp);
        first(&s.sp, &one, quads[0]);
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2}));
        dereferencepoint(&variable);
    }
    {
        Stack s;  // not nested: cell 0 in storage order, whatever the rank
        s.push(value({2, 2}, {I(4), I(5), I(6), I(7)}));
        first(&s.sp, &one, quads[0]);
        EXPECT_EQ(s.top().rank, 0);
        EXPECT_EQ(intsof(s.top()), std::vector<int64_t>{4});
    }
}

TEST_F(Structural, FirstOfAnOctonionVectorKeepsItReadable) {
    DataElement f = instr(op::FIRST);
    Stack s;
    s.push(vec({O({1, 2, 3, 4, 5, 6, 7, 8}), O({9, 9, 9, 9, 9, 9, 9, 9})}));
    // The variable is released before the result is read, so the result's octonion must hold its
    // own part block or its own reference to it; part 7 of the first octonion is 8.
    DataElement variable = sharedcopy(s.sp);
    first(&s.sp, &f, quads[0]);
    dereferencepoint(&variable);
    ASSERT_EQ(s.top().data->kind, KOCTONION);
    EXPECT_EQ(static_cast<double*>(s.top().data->value.p[0])[7], 8);
    EXPECT_EQ(s.top().flags, ISSCALAR | HASOCTONION);
}

TEST_F(Structural, Rest) {
    // rr is REST with REDUCE as operand. Where plain REST would leave one slice along the last
    // axis, rr drops that axis, so 4 5 gives the scalar 5 and a 3 by 2 gives its second column 4 5
    // 6 as a vector, while 1 2 3 keeps its axis.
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
    // REST drops the first slice along the last axis: a 2 by 3 stored 1..6 loses 1 2 and keeps 3 4
    // 5 6 as a 2 by 2. A 3 by 1 loses its only slice, and in its result every axis is 0.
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
        EXPECT_EQ(s.top().count, c.cells.size());
    }
}

TEST_F(Structural, RestOfASharedNestedVectorCountsEachItemOnce) {
    DataElement r = instr(op::REST);
    Stack s;
    s.push(vec({S(ints({1})), S(ints({2, 3})), S(text("ab"))}));
    // The result keeps two of the three items, each held by reference and not copied. So the kept
    // item 2 3 counts 2 while the variable lives and 1 after.
    DataElement variable = sharedcopy(s.sp);
    rest(&s.sp, &r, quads[0]);
    ASSERT_EQ(s.top().count, 2u);
    EXPECT_EQ(s.top().depth, 2);
    const DataElement* item = static_cast<const DataElement*>(s.top().data[0].value.p[0]);
    EXPECT_EQ(intsof(*item), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(blockcount(s.top().data[0].value.p[0]), 2);  // the variable and the entry
    dereferencepoint(&variable);
    EXPECT_EQ(blockcount(s.top().data[0].value.p[0]), 1);
}

TEST_F(Structural, FirstAndRestRefuseRecordsAndFiles) {
    DataElement f = instr(op::FIRST), r = instr(op::REST);
    {
        Stack s;
        // A function record is refused by both FIRST and REST with 994, and it stays on the stack.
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
        // A filler cell makes REST refuse, and the entry is left byte for byte as pushed.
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

TEST_F(Structural, ShapeRankDepth) {
    DataElement sh = instr(op::SHAPE), rk = instr(op::RANK), dp = instr(op::DEPTH);
    {
        Stack s;
        s.push(value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}));
        // SHAPE hands over the value's own shape block as the result's cells, which is why the
        // block's address is compared before and after.
        Cell* oldshape = s.top().shape;
        shapeof(&s.sp, &sh, quads[0]);
        EXPECT_EQ(s.top().data, oldshape);  // no copy
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{2, 3}));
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
        // A scalar has no axes, so its shape is an empty vector of depth 1.
        s.push(scalar(I(1)));
        shapeof(&s.sp, &sh, quads[0]);
        EXPECT_EQ(s.top().flags, ISEMPTY | ISVECTOR);
        EXPECT_EQ(s.top().count, 0u);
        EXPECT_EQ(s.top().depth, 1);
    }
    {
        // A name reference, also one that runs under a condition: the characters of the name.
        for (uint32_t extra : {0u, uint32_t(CONDITIONAL | YES)}) {
            // The record's count is the length of its name, 3 for abc, and adding CONDITIONAL with
            // YES must not change what SHAPE gives.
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
    // RANK of this address record reports -7 and DEPTH reports 0. Each case runs both words on
    // separate stacks, each with its own reference through sharedcopy, so each word consumes one.
    DataElement address{};
    address.rank = RK_ADDRESS;
    address.flags = ISADDRESS;
    std::vector<Case> cases = {
        {"matrix", value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}), 2, 1},
        {"scalar", scalar(I(1)), 0, 0},
        {"address record", address, -7, 0},
        {"nested", vec({S(ints({1})), I(2)}), 1, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s, t;
        s.push(c.arg);
        t.push(sharedcopy(s.sp));
        rankof(&s.sp, &rk, quads[0]);
        depthof(&t.sp, &dp, quads[0]);
        EXPECT_EQ(s.top().flags, 0x10400u);
        EXPECT_EQ(s.top().data->value.i[0], c.rank);
        EXPECT_EQ(t.top().data->value.i[0], c.depth);
    }
}

TEST_F(Structural, ShapeOfALocalAddressIsRefused) {
    DataElement sh = instr(op::SHAPE);
    Stack s;
    // A local address is refused, unlike the address record whose name SHAPE spells out above, and
    // the record stays on the stack.
    DataElement local{};
    local.rank = RK_ADDRESS;
    local.flags = ISLOCAL | ISADDRESS;
    local.count = 1;
    s.push(local);
    stderrof([&] { EXPECT_THROW(shapeof(&s.sp, &sh, quads[0]), Refused); });
    EXPECT_EQ(s.top().rank, RK_ADDRESS);
}

// ---------------------------------------------------------------------------
// RESHAPE

TEST_F(Structural, ReshapeFillsCyclicallyAxisZeroFastest) {
    DataElement r = instr(op::RESHAPE);
    // Each reshape case gives the data, the shape, and the expected lengths, cells, flags and
    // depth. Cells are taken cyclically from the data in storage order with axis 0 fastest, so 1 2
    // 3 reshaped to 7 gives 1 2 3 1 2 3 1.
    struct Case {
        const char* what;
        DataElement data, shape;
        std::vector<int64_t> dims, cells;
        uint32_t flags;
        int16_t depth;
    };
    // Real lengths such as 2.0, and complex or octonion lengths with zero parts beyond the first,
    // are taken as the integers they hold. The mixed case keeps only the integer, so HASREAL goes
    // from the flags.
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
        s.push(c.data);
        s.push(c.shape);
        reshape(&s.sp, &r, quads[0]);
        // Both arguments are consumed and the result stands in e[1]; the shape entry above sp is
        // left with flags 0.
        ASSERT_EQ(s.sp, s.e + 1);
        EXPECT_EQ(shapeof(s.top()), c.dims);
        EXPECT_EQ(intsof(s.top()), c.cells);
        EXPECT_EQ(s.top().flags, c.flags);
        EXPECT_EQ(s.top().depth, c.depth);
        EXPECT_EQ(s.top().count, c.cells.size());
        EXPECT_EQ(s.top().last, static_cast<int32_t>(c.cells.size()) - 1);
        EXPECT_EQ(s.e[2].flags, 0u);
    }
}

TEST_F(Structural, ReshapeTakesTheShapeCellsAsItsShapeBlock) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(ints({1, 2, 3}));
    s.push(ints({2, 3}));
    // The result's shape block is the shape argument's cell block taken over, not a copy, and
    // BOOLEAN lengths keep that representation in it.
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

TEST_F(Structural, ReshapeErrorsLeaveBothEntries) {
    DataElement r = instr(op::RESHAPE);
    struct Case {
        const char* what;
        DataElement data, shape;
        const char* text;
    };
    // Each error case gives the start of the text its refusal prints. 65536 by 65536 is 2^32
    // cells, too big, and 2^40 by 2^40 overflows a 64-bit product, which must also give 146.
    std::vector<Case> cases = {
        {"rank 2 shape", ints({1}), value({2, 2}, {I(1), I(1), I(1), I(1)}), "10 - right argument to reshape must be of rank 0 or 1."},
        {"nested shape", ints({1}), vec({S(ints({2}))}), "1101 - Reshape can not make structured shapes."},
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
        // The data entry must come back byte for byte; of the shape entry, only its rank and count
        // are compared.
        DataElement data = s.e[1], shape = s.e[2];
        std::string err = stderrof([&] { EXPECT_THROW(reshape(&s.sp, &r, quads[0]), Refused); });
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
        ASSERT_EQ(s.sp, s.e + 2);
        EXPECT_EQ(std::memcmp(&data, &s.e[1], sizeof data), 0);
        EXPECT_EQ(s.e[2].rank, shape.rank);
        EXPECT_EQ(s.e[2].count, shape.count);
    }
}

TEST_F(Structural, ReshapeOfSharedDataLeavesTheVariable) {
    DataElement r = instr(op::RESHAPE);
    // Only a length of 3 moves no cell, so only then does the result share the variable's block,
    // counting 2. Every other length gives a new block and leaves the variable's at 1.
    for (int64_t length : {2, 3, 5, 0}) {
        SCOPED_TRACE(length);
        Stack s;
        s.push(ints({1, 2, 3}));
        DataElement variable = sharedcopy(s.sp);
        s.push(ints({length}));
        reshape(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().count, static_cast<uint32_t>(length));
        EXPECT_EQ(intsof(variable), (std::vector<int64_t>{1, 2, 3}));
        EXPECT_EQ(shapeof(variable), std::vector<int64_t>{3});
        EXPECT_EQ(blockcount(variable.data), length == 3 ? 2 : 1);  // shared only when nothing moves
        dereferencepoint(&variable);
    }
}

TEST_F(Structural, ReshapeShapeSharedWithAVariableIsCopiedBeforeItIsNormalised) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(ints({1}));
    // The lengths are reals shared with a variable. RESHAPE must turn them into integer lengths on
    // a copy, since the variable's first cell is still KREAL afterwards.
    s.push(vec({R(2.0), R(2.0)}));
    DataElement variable = sharedcopy(s.sp);
    reshape(&s.sp, &r, quads[0]);
    EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(variable.data[0].kind, KREAL);
    dereferencepoint(&variable);
}

TEST_F(Structural, ReshapeOfNestedValuesSharesEachItem) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(vec({S(ints({1, 2})), S(text("xy"))}));
    DataElement variable = sharedcopy(s.sp);
    // Reshaping two items to 5 puts item 0 at positions 0, 2 and 4, since 4 mod 2 is 0, so data[4]
    // is the same block as item 0.
    void* item = s.top().data[0].value.p[0];
    s.push(ints({5}));
    reshape(&s.sp, &r, quads[0]);
    ASSERT_EQ(s.top().count, 5u);
    EXPECT_EQ(s.top().depth, 2);
    EXPECT_EQ(s.top().data[4].value.p[0], item);
    // Held once by the variable and three times by the result.
    EXPECT_EQ(blockcount(item), 4);
    dereferencepoint(&variable);
    EXPECT_EQ(blockcount(item), 3);
}

TEST_F(Structural, ReshapeWithAnEmptyShapeGivesTheDataABlockOfItsOwn) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(ints({1, 2, 3}));
    DataElement variable = sharedcopy(s.sp);
    // An empty shape leaves the rank and shape as they were, but the shared data still gets a cell
    // block of its own.
    s.push(emptyvec(HASINTEGER));
    reshape(&s.sp, &r, quads[0]);
    EXPECT_NE(s.top().data, variable.data);
    EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(s.top().shape, variable.shape);  // rank and shape kept
    dereferencepoint(&variable);
}

TEST_F(Structural, ReshapeOfAFileOrARecordIsRefused) {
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
        EXPECT_EQ(s.e[1].count, 3u);
    }
    {
        Stack s;
        // A function record with a non-empty shape is refused, and both entries stay.
        DataElement fn{};
        fn.rank = RK_FUNCTION;
        fn.flags = ISFUNCTION;
        s.push(fn);
        s.push(ints({3}));
        stderrof([&] { EXPECT_THROW(reshape(&s.sp, &r, quads[0]), Refused); });
        EXPECT_EQ(s.sp, s.e + 2);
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
        EXPECT_EQ(s.sp, s.e + 1);
        EXPECT_EQ(s.top().rank, RK_FUNCTION);
    }
}

TEST_F(Structural, ReshapeOfOctonionsGivesEveryCopyItsOwnComponents) {
    DataElement r = instr(op::RESHAPE);
    Stack s;
    s.push(vec({O({1, 2, 3, 4, 5, 6, 7, 8})}));
    s.push(ints({3}));
    // Each of the three copies gets its own eight-part block, so positions 0 and 2 point apart,
    // and each still reads 8 in part 7.
    reshape(&s.sp, &r, quads[0]);
    ASSERT_EQ(s.top().count, 3u);
    EXPECT_NE(s.top().data[0].value.p[0], s.top().data[2].value.p[0]);
    EXPECT_EQ(static_cast<double*>(s.top().data[2].value.p[0])[7], 8);
}

TEST_F(Structural, ReshapeForTheTranslator) {
    // The two-entry form reports without a stack and consumes the shape.
    DataElement literal = ints({1, 2, 3, 4, 5, 6});
    DataElement shape = ints({2, 3});
    // On success it returns 0, gives literal the 2 by 3 shape and leaves the shape's flags at 0.
    EXPECT_EQ(reshape(&literal, &shape, &literal), 0);
    EXPECT_EQ(shape.flags, 0u);
    EXPECT_EQ(shapeof(literal), (std::vector<int64_t>{2, 3}));
    // -1 is not a valid length, so the call returns 113 and prints it; the test then releases bad
    // itself.
    DataElement bad = ints({2, -1});
    std::string err = stderrof([&] { EXPECT_EQ(reshape(&literal, &bad, &literal), 113); });
    EXPECT_NE(err.find("113"), std::string::npos);
    dereferencepoint(&bad);
    dereferencepoint(&literal);
}

// ---------------------------------------------------------------------------
// ENLIST

TEST_F(Structural, Enlist) {
    DataElement r = instr(op::ENLIST);
    {
        Stack s;  // simple: RAVEL
        s.push(value({2, 2}, {I(1), I(2), I(3), I(4)}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3, 4}));
    }
    {
        Stack s;
        // Leaves are gathered in order, going into each nested item. The empty item adds nothing,
        // and the nested 3 4 and the 5 beside it follow 1 2, giving a simple vector of depth 1.
        s.push(vec({S(ints({1, 2})), S(emptyvec(HASINTEGER)), S(vec({S(ints({3, 4})), I(5)}))}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(s.top().flags, ISVECTOR | HASINTEGER);
        EXPECT_EQ(s.top().depth, 1);
    }
    {
        Stack s;  // every leaf empty
        // With every leaf empty, the result is an empty vector without a cell block.
        s.push(vec({S(emptyvec(HASINTEGER)), S(emptyvec(HASINTEGER))}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().count, 0u);
        EXPECT_TRUE(s.top().flags & ISEMPTY);
        EXPECT_TRUE(s.top().flags & ISVECTOR);
        EXPECT_EQ(s.top().data, nullptr);
    }
    {
        Stack s;  // mixed leaves
        // Characters and an integer together give a result that sets both kind flags and
        // COMPLEXED.
        s.push(vec({S(text("ab")), I(1)}));
        enlist(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().count, 3u);
        EXPECT_EQ(s.top().flags, ISVECTOR | HASASCII | HASINTEGER | COMPLEXED);
    }
}

TEST_F(Structural, EnlistedOctonionsOutliveTheArgument) {
    DataElement r = instr(op::ENLIST);
    Stack s;
    s.push(vec({S(vec({O({1, 2, 3, 4, 5, 6, 7, 8})})), S(scalar(O({8, 7, 6, 5, 4, 3, 2, 1})))}));
    // The variable is released before the octonions are read, so each enlisted octonion must keep
    // its parts alive; 8 and 1 are their last parts.
    DataElement variable = sharedcopy(s.sp);
    enlist(&s.sp, &r, quads[0]);
    dereferencepoint(&variable);
    ASSERT_EQ(s.top().count, 2u);
    EXPECT_EQ(s.top().flags, ISVECTOR | HASOCTONION);
    EXPECT_EQ(static_cast<double*>(s.top().data[0].value.p[0])[7], 8);
    EXPECT_EQ(static_cast<double*>(s.top().data[1].value.p[0])[7], 1);
}

TEST_F(Structural, EnlistOfADeepNestingNeedsNoDeepRecursion) {
    DataElement r = instr(op::ENLIST), enc = instr(op::ENCLOSE);
    Stack s;
    s.push(ints({1, 2}));
    // 20000 ENCLOSE calls are made on top of 1 2, and ENLIST must still give back the two
    // integers.
    for (int k = 0; k < 20000; k++) enclose(&s.sp, &enc, quads[0]);
    enlist(&s.sp, &r, quads[0]);
    EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{1, 2}));
}

// ---------------------------------------------------------------------------
// MATCH

TEST_F(Structural, MatchDegrees) {
    DataElement m = instr(op::MATCH), exact = instr(op::MATCH, op::EXACT);
    // Each case runs MATCH, which gives a degree as a LOGICAL real, and MATCH with EXACT, which
    // gives 1 or 0 as a BOOLEAN integer. Each stack holds its own references to the same two
    // arguments, so each word consumes its own.
    struct Case {
        const char* what;
        DataElement left, right;
        double degree;
        int64_t identical;
    };
    // In these cases NaN matches NaN and two empty vectors match fully. Nested values that differ
    // only in their items' shape match to degree 1, while EXACT gives 0.
    std::vector<Case> cases = {
        {"1 2 3 and 1 2 4", ints({1, 2, 3}), ints({1, 2, 4}), 8.0 / 9.0, 0},
        {"equal", ints({1, 2, 3}), ints({1, 2, 3}), 1.0, 1},
        {"5 and 5.0", scalar(I(5)), scalar(R(5.0)), 0.5, 0},
        {"empty vectors", emptyvec(HASINTEGER), emptyvec(HASINTEGER), 1.0, 1},
        {"+inf and -inf", vec({R(INFINITY)}), vec({R(-INFINITY)}), 4.0 / 5.0, 0},
        {"NaN and NaN", vec({R(NAN)}), vec({R(NAN)}), 1.0, 1},
        {"2 by 3 and 3 by 2", value({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}),
         value({3, 2}, {I(1), I(2), I(3), I(4), I(5), I(6)}), 16.0 / 16.0 - 2.0 / 16.0, 0},
        {"nested differing only in shape", vec({S(ints({1, 2, 3, 4}))}),
         vec({S(value({2, 2}, {I(1), I(2), I(3), I(4)}))}), 1.0, 0},
        {"nested and simple", vec({S(ints({1, 2})), I(3)}), ints({1, 3}), 4.0 / 11.0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s, t;
        s.push(c.left);
        s.push(c.right);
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

TEST_F(Structural, MatchOfARecordIsRefused) {
    DataElement m = instr(op::MATCH);
    Stack s;
    DataElement address{};
    address.rank = RK_ADDRESS;
    address.flags = ISADDRESS;
    s.push(ints({1}));
    // An address record as the right argument is refused with 994, and both entries stay.
    s.push(address);
    std::string err = stderrof([&] { EXPECT_THROW(match(&s.sp, &m, quads[0]), Refused); });
    EXPECT_NE(err.find("994"), std::string::npos);
    EXPECT_EQ(s.sp, s.e + 2);
}

// ---------------------------------------------------------------------------
// INTERVAL

namespace {

// Each INTERVAL case gives the argument, the kind and part 0 of each expected cell, the
// representation every cell must carry and the result's flags.
struct Range {
    const char* what;
    DataElement arg;
    int32_t kind;
    std::vector<double> cells;  // component 0 of each cell
    uint16_t representation;
    uint32_t flags;
};

// Part 0 sits in a different place per kind: value.i for integers and characters, value.d for
// reals and complex, re for quaternions, and the first of the eight doubles an octonion points to.
// Any other kind gives NaN, which fails every comparison.
double component0(const Cell& c) {
    switch (c.kind) {
        case KINTEGER:
        case KASCII: return static_cast<double>(c.value.i[0]);
        case KREAL:
        case KCOMPLEX: return c.value.d[0];
        case KQUATERNION: return c.re;
        case KOCTONION: return static_cast<double*>(c.value.p[0])[0];
        default: return NAN;
    }
}

}  // namespace

TEST_F(Structural, IntervalRanges) {
    DataElement r = instr(op::INTERVAL);
    // A scalar N gives 1 to N, and a negative one gives -1 down to N. A pair runs from the first
    // to the second either way, and a third element is the step, so 10 1 -2 gives 10 8 6 4 2. 0.5
    // 3.4 gives 0.5 1.5 2.5, stopping short of 3.5. 2.9999999999999996 counts as 3, and complex
    // values with a zero imaginary part act as integers. Here one-element results carry NUMBER and
    // longer ones CARTESIAN.
    std::vector<Range> cases = {
        {"5", scalar(I(5)), KINTEGER, {1, 2, 3, 4, 5}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"1", scalar(I(1)), KINTEGER, {1}, NUMBER, ISVECTOR | HASINTEGER | ISONEELEMENT},
        {"-3", scalar(I(-3)), KINTEGER, {-1, -2, -3}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"2.9999999999999996", scalar(R(2.9999999999999996)), KINTEGER, {1, 2, 3}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"1 5", ints({1, 5}), KINTEGER, {1, 2, 3, 4, 5}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"5 1", ints({5, 1}), KINTEGER, {5, 4, 3, 2, 1}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"3 3", ints({3, 3}), KINTEGER, {3}, NUMBER, ISVECTOR | HASINTEGER | ISONEELEMENT},
        {"1 5.0", vec({I(1), R(5.0)}), KINTEGER, {1, 2, 3, 4, 5}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"0.5 3.4", vec({R(0.5), R(3.4)}), KREAL, {0.5, 1.5, 2.5}, CARTESIAN, ISVECTOR | HASREAL},
        {"1 10 3", ints({1, 10, 3}), KINTEGER, {1, 4, 7, 10}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"10 1 -2", ints({10, 1, -2}), KINTEGER, {10, 8, 6, 4, 2}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"1 1 1", ints({1, 1, 1}), KINTEGER, {1}, NUMBER, ISVECTOR | HASINTEGER | ISONEELEMENT},
        {"extreme integers", ints({INT64_MAX - 2, INT64_MAX}), KINTEGER,
         {double(INT64_MAX - 2), double(INT64_MAX - 1), double(INT64_MAX)}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"a e", text("ae"), KASCII, {'a', 'b', 'c', 'd', 'e'}, 0, ISVECTOR | HASASCII},
        {"e a", text("ea"), KASCII, {'e', 'd', 'c', 'b', 'a'}, 0, ISVECTOR | HASASCII},
        {"3+0i", scalar(C(3, 0)), KINTEGER, {1, 2, 3}, CARTESIAN, ISVECTOR | HASINTEGER},
        {"0+0i..2+0i", vec({C(0, 0), C(2, 0)}), KINTEGER, {0, 1, 2}, CARTESIAN, ISVECTOR | HASINTEGER},
    };
    for (Range& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.arg);
        interval(&s.sp, &r, quads[0]);
        ASSERT_EQ(s.top().count, c.cells.size());
        EXPECT_EQ(s.top().rank, 1);
        EXPECT_EQ(s.top().depth, 1);
        EXPECT_EQ(s.top().flags, c.flags);
        EXPECT_EQ(shapeof(s.top()), std::vector<int64_t>{int64_t(c.cells.size())});
        for (size_t i = 0; i < c.cells.size(); i++) {
            EXPECT_EQ(s.top().data[i].kind, c.kind);
            EXPECT_EQ(component0(s.top().data[i]), c.cells[i]) << i;
            EXPECT_EQ(s.top().data[i].representation, c.representation);
            EXPECT_EQ(s.top().data[i].marks, 0);
        }
    }
}

TEST_F(Structural, IntervalEmptyAndIndexOrigin) {
    DataElement r = instr(op::INTERVAL);
    {
        Stack s;
        // 0 gives an empty vector, and an empty vector gives the scalar 0.
        s.push(scalar(I(0)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().flags, ISVECTOR | ISEMPTY);
        EXPECT_EQ(s.top().depth, 1);
        EXPECT_EQ(shapeof(s.top()), std::vector<int64_t>{0});
    }
    {
        Stack s;
        s.push(emptyvec(HASINTEGER));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().flags, ISSCALAR | HASINTEGER);
        EXPECT_EQ(s.top().data->value.i[0], 0);
    }
    {
        // With #IO 0 the range starts at 0, so 3 gives 0 1 2.
        IndexOrigin zero(0);
        Stack s;
        s.push(scalar(I(3)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{0, 1, 2}));
    }
    {
        Stack s;
        // A single character runs from the blank up to it: the blank is 32 and e is 101, so 101 -
        // 32 + 1 = 70 cells.
        s.push(scalar(A('e')));
        interval(&s.sp, &r, quads[0]);
        ASSERT_EQ(s.top().count, 70u);
        EXPECT_EQ(s.top().data[0].value.i[0], ' ');
        EXPECT_EQ(s.top().data[69].value.i[0], 'e');
    }
}

TEST_F(Structural, IntervalErrorsUnwindAndLeaveTheArgument) {
    DataElement r = instr(op::INTERVAL);
    struct Case {
        const char* what;
        DataElement arg;
        int code;
    };
    // Each error case gives the code it unwinds with. Reals that are not whole, NaN and infinities
    // give 153. 2^32 + 3 cells from 0, 1e10 / 0.001 = 1e13 cells and a 100000 by 100000 lattice
    // give 146. A step of 1e-300 counts as zero and gives 158, as a zero step or one of the wrong
    // sign does.
    std::vector<Case> cases = {
        {"2.5", scalar(R(2.5)), 153},
        {"NaN", scalar(R(NAN)), 153},
        {"inf", scalar(R(INFINITY)), 153},
        {"huge real", scalar(R(1e19)), 153},
        {"four elements", ints({1, 2, 3, 4}), 154},
        {"nested", vec({S(ints({1})), I(2)}), 154},
        {"character triple", text("aez"), 155},
        {"a and 5", vec({A('a'), I(5)}), 156},
        {"5 and a", vec({I(5), A('a')}), 156},
        {"complex among numbers", vec({I(1), C(1, 2)}), 157},
        {"mixed hypercomplex", vec({C(1, 2), Q(1, 2, 3, 0)}), 157},
        {"complex and a", vec({C(1, 2), A('a')}), 157},
        {"10 1 2", ints({10, 1, 2}), 158},
        {"1 10 -2", ints({1, 10, -2}), 158},
        {"1 10 0", ints({1, 10, 0}), 158},
        {"1 1 -1", ints({1, 1, -1}), 158},
        {"control character", scalar(A(7)), 158},
        {"0 to 2^32+3", ints({0, (int64_t(1) << 32) + 3}), 146},
        {"scalar 2^33", scalar(I(int64_t(1) << 33)), 146},
        {"INT64_MIN", scalar(I(INT64_MIN)), 146},
        {"full integer span", ints({INT64_MIN, INT64_MAX}), 146},
        {"real to inf", vec({R(0.5), R(INFINITY)}), 146},
        {"real NaN pair", vec({R(NAN), R(1)}), 146},
        {"complex to inf", vec({C(0, 0), C(INFINITY, 1)}), 146},
        {"tiny step", vec({R(0), R(1e10), R(0.001)}), 146},
        {"step within the tolerance of 0", vec({R(0), R(1), R(1e-300)}), 158},
        {"NaN step", vec({R(0), R(1), R(NAN)}), 158},
        {"zero complex step", vec({C(0, 0), C(2, 2), C(1, 0)}), 158},
        {"lattice too big", scalar(C(100000, 100000)), 146},
        {"lattice component 2.5", scalar(C(2, 2.5)), 153},
        {"unicode", scalar([] {
             Cell c{};
             c.kind = KUNICODE;
             return c;
         }()), 142},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.arg);
        DataElement before = s.top();
        std::string err;
        EXPECT_EQ(unwound([&] { interval(&s.sp, &r, quads[0]); }, &err), c.code);
        // The message must start one character into the captured text with the code and a dash,
        // and must name the instruction; the entry must be as it was, byte for byte.
        EXPECT_EQ(err.find(std::to_string(c.code) + " - "), 1u) << err;
        EXPECT_NE(err.find("Instruction:"), std::string::npos);
        EXPECT_EQ(std::memcmp(&before, s.sp, sizeof before), 0);
    }
}

TEST_F(Structural, IntervalLattices) {
    DataElement r = instr(op::INTERVAL);
    {
        Stack s;  // 3+2i: a 3-by-2 lattice from (1,1) to (3,2), the real part fastest
        s.push(scalar(C(3, 2)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{3, 2}));
        EXPECT_EQ(s.top().flags, ISARRAY | HASCOMPLEX);
        std::vector<std::pair<double, double>> want = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}};
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(s.top().data[i].value.d[0], want[i].first);
            EXPECT_EQ(s.top().data[i].value.d[1], want[i].second);
            EXPECT_EQ(s.top().data[i].representation, CARTESIAN);
        }
    }
    {
        Stack s;  // 0+2i: an empty lattice
        s.push(scalar(C(0, 2)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{0, 2}));
        EXPECT_EQ(s.top().flags, ISARRAY | ISEMPTY | HASCOMPLEX);
        EXPECT_EQ(s.top().data, nullptr);
    }
    {
        Stack s;  // (0,0) to (2,2) by (0.5,1): 5 by 3
        s.push(vec({C(0, 0), C(2, 2), C(0.5, 1)}));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{5, 3}));
        // Cell 14, the last of 15, is (2,2). Cell 6 has real index 6 mod 5 = 1 and imaginary index
        // 1, so its real part is 0.5.
        EXPECT_EQ(s.top().data[14].value.d[0], 2);
        EXPECT_EQ(s.top().data[14].value.d[1], 2);
        EXPECT_EQ(s.top().data[6].value.d[0], 0.5);
    }
    {
        Stack s;  // quaternion (2 2 2 0): 2 by 2 by 2, k = 0
        s.push(scalar(Q(2, 2, 2, 0)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 2, 2}));
        EXPECT_EQ(s.top().flags, ISARRAY | HASQUATERNION);
        // Cell 7 is the last of 2 x 2 x 2, so its parts are 2, 2 and the k part 0.
        EXPECT_EQ(s.top().data[7].re, 2);
        EXPECT_EQ(s.top().data[7].value.d[1], 2);
        EXPECT_EQ(s.top().data[7].value.d[2], 0);
    }
    {
        Stack s;  // quaternion (2 2 0 0): a complex lattice
        s.push(scalar(Q(2, 2, 0, 0)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().flags, ISARRAY | HASCOMPLEX);
    }
    {
        Stack s;  // octonion with five leading components: five axes
        s.push(scalar(O({2, 1, 1, 1, 2, 0, 0, 0})));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 1, 1, 1, 2}));
        EXPECT_EQ(s.top().flags, ISARRAY | HASOCTONION);
        // The shape has 2 x 1 x 1 x 1 x 2 = 4 cells, so cell 3 is the last: 2 in parts 0 and 4,
        // and 0 in the parts past them.
        double* last = static_cast<double*>(s.top().data[3].value.p[0]);
        EXPECT_EQ(last[0], 2);
        EXPECT_EQ(last[4], 2);
        EXPECT_EQ(last[5], 0);
    }
    {
        Stack s;  // a polar pair steps magnitude and angle
        s.push(vec({C(1, 0, POLAR), C(2, 1, POLAR)}));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 2}));
        EXPECT_EQ(s.top().data[3].representation, POLAR);
        // Cell 3 is the last of the 2 by 2: magnitude 2 and angle 1, kept in POLAR.
        EXPECT_EQ(s.top().data[3].value.d[0], 2);
        EXPECT_EQ(s.top().data[3].value.d[1], 1);
    }
}

// The split over the coprocessors gives the same cells as the serial fill.
TEST_F(Structural, IntervalSplitMatchesSerial) {
    DataElement r = instr(op::INTERVAL);
    struct Case {
        const char* what;
        DataElement arg;
    };
    // The cases are built twice because pushing them hands the values to the stack, and each run
    // needs its own.
    auto make = [] {
        return std::vector<Case>{
            {"integers", scalar(I(100000))},
            {"reals by 0.1", vec({R(0.0), R(10000.0), R(0.1)})},
            {"descending integers", ints({50000, -50000, -3})},
            {"complex lattice", vec({C(0, 0), C(299.5, 99), C(0.5, 1)})},
            {"octonion lattice", scalar(O({20, 10, 1, 1, 3, 0, 0, 0}))},
        };
    };
    std::vector<Case> serial = make(), split = make();
    std::vector<DataElement> want;
    // The serial results are kept through shared copies and are all taken before the coprocessors
    // are started.
    for (Case& c : serial) {
        Stack s;
        s.push(c.arg);
        interval(&s.sp, &r, quads[0]);
        want.push_back(sharedcopy(s.sp));
    }
    int64_t saved = MIN_PARALLEL;
    startcoprocessors(4, quads[0]);
    ASSERT_EQ(processors, 4);
    // MIN_PARALLEL is lowered to 8 so every case here is large enough to be split; the saved value
    // is put back at the end.
    MIN_PARALLEL = 8;
    for (size_t k = 0; k < split.size(); k++) {
        SCOPED_TRACE(split[k].what);
        Stack s;
        s.push(split[k].arg);
        interval(&s.sp, &r, quads[0]);
        // The result is read only after the coprocessors finish their slices.
        wait_for_coprocessors();
        ASSERT_EQ(s.top().count, want[k].count);
        EXPECT_EQ(s.top().flags, want[k].flags);
        for (uint32_t i = 0; i < want[k].count; i++) {
            const Cell& a = s.top().data[i];
            const Cell& b = want[k].data[i];
            ASSERT_EQ(a.kind, b.kind) << i;
            ASSERT_EQ(a.representation, b.representation) << i;
            // An octonion cell holds a pointer, so the 64 bytes of its eight parts are compared;
            // any other cell is compared byte for byte.
            if (a.kind == KOCTONION)
                ASSERT_EQ(std::memcmp(a.value.p[0], b.value.p[0], 64), 0) << i;
            else
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
        }
    }
    stopcoprocessors();
    MIN_PARALLEL = saved;
    for (DataElement& w : want) dereferencepoint(&w);
}

// A slice of a real range starts from the value the serial fill reaches by
// repeated addition; repeatedsum must give exactly that value, also where the
// sums cross binades, tie, or stop moving.
TEST(RepeatedSum, EqualsTheAdditionsOneByOne) {
    // additions is the reference: k additions of d to x, one at a time, each rounded.
    auto additions = [](double x, double d, uint64_t k) {
        for (uint64_t i = 0; i < k; i++) x += d;
        return x;
    };
    struct Case {
        double x, d;
        uint64_t k;
    };
    // Fixed cases include a step of half a gap at 1, which ties and leaves 1 where it is, sums
    // that overflow to infinity near 1e308, and steps from 3 by -0.7 that walk through zero.
    std::vector<Case> cases = {
        {0, 0.1, 100000}, {-1, 0.1, 100}, {1, 0x1p-53, 10}, {1 + 0x1p-52, 0x1p-53, 10},
        {0.5, 0.25, 1000000}, {1e15, 0.3, 100000}, {-1e-300, 1e-301, 10000}, {3, -0.7, 50000},
        {0, -2.5, 7}, {1e308, 1e307, 100},
    };
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> U(-1, 1);
    for (int t = 0; t < 4000; t++) {  // random starts and steps, some exact, some ties
        // Random starts and steps reach up to about 2^19 in size and down to about 2^-20 times a
        // factor below 1; every fifth start is made whole.
        double x = U(g) * std::ldexp(1.0, static_cast<int>(g() % 40) - 20);
        if (t % 5 == 0) x = std::round(x);
        double d = U(g) * std::ldexp(1.0, static_cast<int>(g() % 40) - 20);
        int e;
        // u is the gap between doubles at x: frexp gives x = m x 2^e with m in [0.5, 1), so the
        // gap is 2^(e-53). A step of a whole number of gaps plus half a gap makes exact ties, and
        // a whole number of gaps adds exactly.
        std::frexp(x == 0 ? 1.0 : x, &e);
        double u = std::ldexp(1.0, e - 53);
        if (t % 4 == 1) d = static_cast<double>(g() % 16) * u + u / 2;
        if (t % 4 == 2) d = static_cast<double>(g() % 5 + 1) * u;
        if (t % 2) d = -d;
        if (d == 0) d = 0.1;
        cases.push_back({x, d, g() % 5000});
    }
    for (int t = 0; t < 4000; t++) {  // just above the low edge of a binade, moving down
        int e = static_cast<int>(g() % 60) - 30;
        // x sits just above 2^e, where the gap is 2^(e-52). The step is negative and under eight
        // gaps with a fraction, so the sums fall into the binade below, where the gap halves.
        double low = std::ldexp(1.0, e), u = std::ldexp(1.0, e - 52);
        double x = low + static_cast<double>(g() % 64 + (g() % 1000) * 7) * u;
        const double part[] = {0.25, 0.375, 0.125, 0.3, 0.49, 0.5, 0.75, 0.2};
        double d = -(static_cast<double>(g() % 8) * u + part[g() % 8] * u);
        if (t % 2) {
            x = -x;
            d = -d;
        }
        cases.push_back({x, d, g() % 20000});
    }
    for (const Case& c : cases) {
        double want = additions(c.x, c.d, c.k), got = repeatedsum(c.x, c.d, c.k);
        // Two NaNs count as equal; any other difference fails and prints the case in hex floats.
        ASSERT_TRUE(want == got || (std::isnan(want) && std::isnan(got)))
            << std::hexfloat << c.x << " + " << c.d << " x " << c.k << ": " << want << " != " << got;
    }
}

// ---------------------------------------------------------------------------
// REDUCE and REDUCELASTAXIS

#include "dyadic/dyadic.h"

namespace {

DataElement single(Cell c) { return value({}, {c}); }

// Reduces one run pair by pair through the function's driver, in the order of
// evaluation the reduction uses: what the in-place loops must give.
Cell foldthroughdriver(uint16_t f, const std::vector<Cell>& run) {
    DataElement rec = instr(op::REDUCE, f);
    DyadicDriver driver = dyadicdriver(f);
    Stack s;
    // ADD folds left to right, and every other function folds from the right. The last cell goes
    // first, and each earlier cell is pushed and swapped beneath so it becomes the left argument.
    // For SUBTRACT over a b c this computes b - c, then a - (b - c).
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

TEST_F(Structural, InPlaceReductionsGiveWhatTheFunctionsGive) {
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
        // A run lies along the reduced axis. Along the first axis its n cells are contiguous,
        // starting at r x n; along the last they are m apart, starting at r. In the 3 by 2
        // last-axis case, n is 2, m is 3 and run 0 is cells 0 and 3.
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
        // Cells must match the pairwise fold exactly, and the result's kind flags must be those of
        // the expected cells, so a sum that turns real shows it in the flags.
        for (uint64_t r = 0; r < m; r++) EXPECT_TRUE(testvalues::samecell(s.top().data[r], want[r])) << r;
        EXPECT_EQ(s.top().flags & (ELEMENTKINDS | COMPLEXED), cellkindflags(want.data(), want.size()));
    }
}

TEST_F(Structural, ReduceErrorsLeaveTheArgumentWhole) {
    struct Case {
        const char* what;
        uint16_t f;
        DataElement argument;
        int code;
    };
    // Each refusal gives its unwind code: 75 for characters with ADD, 79 for NAND, NOR and a
    // function that is not scalar, and 17 from the function itself for items of lengths 2 and 3,
    // also when it comes in the second run.
    std::vector<Case> cases = {
        {"characters with ADD", op::ADD, text("abc"), 75},
        {"NAND", op::NAND, ints({1, 0, 1}), 79},
        {"NOR", op::NOR, ints({1, 0, 1}), 79},
        {"not a scalar function", op::RESHAPE, ints({1, 2}), 79},
        {"the function's own error", op::ADD, vec({S(ints({1, 2})), S(ints({3, 4, 5}))}), 17},
        {"an error in the second run", op::SUBTRACT,
         value({2, 2}, {S(ints({1})), S(ints({2})), S(ints({1, 2})), S(ints({3, 4, 5}))}), 17},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        s.push(c.argument);
        DataElement before = s.top();
        DataElement rec = instr(op::REDUCE, c.f);
        EXPECT_EQ(unwound([&] { reduce(&s.sp, &rec, quads[0]); }), c.code);
        ASSERT_EQ(s.sp, s.e + 1);
        // The argument must be untouched and still hold its block alone, and the scratch entries
        // above it must carry no block.
        EXPECT_EQ(std::memcmp(&before, &s.e[1], sizeof before), 0);
        EXPECT_EQ(s.e[2].data, nullptr);
        EXPECT_EQ(s.e[3].data, nullptr);
        EXPECT_EQ(blockcount(before.data), 1);
    }
}

TEST_F(Structural, ReduceOfNestedRunsGivesOwnedSubarrays) {
    Stack s;
    // SUBTRACT reduces from the right: 1 2 - (3 4 - 5 6) = 1 2 - (-2 -2) = 3 4. The result is
    // still readable after the variable goes, so it owns its subarray.
    s.push(vec({S(ints({1, 2})), S(ints({3, 4})), S(ints({5, 6}))}));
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

// ---------------------------------------------------------------------------
// Order, selection and building words

TEST_F(Structural, OrderWordErrorsLeaveBothEntries) {
    using Word = void (*)(DataElement**, DataElement*, DataElement*);
    // Each case gives the word, its opcode, the two arguments and the start of its message; both
    // entries must come back byte for byte.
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
        Stack s;
        s.push(c.left);
        s.push(c.right);
        DataElement l = s.e[1], r = s.e[2];
        DataElement rec = instr(c.code);
        std::string err = stderrof([&] { EXPECT_THROW(c.word(&s.sp, &rec, quads[0]), Refused); });
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
        ASSERT_EQ(s.sp, s.e + 2);
        EXPECT_EQ(std::memcmp(&l, &s.e[1], sizeof l), 0);
        EXPECT_EQ(std::memcmp(&r, &s.e[2], sizeof r), 0);
    }
}

TEST_F(Structural, ReplicateBeyondAnySizeIs27WithBothEntries) {
    Stack s;
    s.push(ints({1, 2, 3}));
    // A count of 2^62 for each of three cells is beyond any size, so REPLICATE unwinds with 27 and
    // both entries stay as pushed.
    s.push(single(I(int64_t(1) << 62)));
    DataElement l = s.e[1], r = s.e[2];
    DataElement rec = instr(op::REPLICATE);
    EXPECT_EQ(unwound([&] { replicate(&s.sp, &rec, quads[0]); }), 27);
    ASSERT_EQ(s.sp, s.e + 2);
    EXPECT_EQ(std::memcmp(&l, &s.e[1], sizeof l), 0);
    EXPECT_EQ(std::memcmp(&r, &s.e[2], sizeof r), 0);
}

TEST_F(Structural, DealOfTheWholeRangeEndsWithDistinctIntegers) {
    // Under #IO 0 and under #IO 1, dealing n of n must give each integer from #IO to #IO + n - 1
    // exactly once; the seen table catches any repeat.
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

TEST_F(Structural, TransposeAndReverseOfSharedNestedValues) {
    Stack s;
    // The 2 by 2 of one-item vectors is shared, so TRANSPOSE and REVERSE must rearrange it without
    // freeing an item the variable still holds. The order read after the variable goes must be the
    // same as before.
    s.push(value({2, 2}, {S(ints({1})), S(ints({2})), S(ints({3})), S(ints({4}))}));
    DataElement variable = sharedcopy(&s.top());
    DataElement rec = instr(op::TRANSPOSE);
    ASSERT_NO_THROW(transpose(&s.sp, &rec, quads[0]));
    rec = instr(op::REVERSE);
    ASSERT_NO_THROW(mirror(&s.sp, &rec, quads[0]));
    std::vector<int64_t> got;
    for (uint32_t i = 0; i < 4; i++) got.push_back(static_cast<DataElement*>(s.top().data[i].value.p[0])->data[0].value.i[0]);
    EXPECT_EQ(got, (std::vector<int64_t>{4, 2, 3, 1}));
    dereferencepoint(&variable);
    got.clear();
    for (uint32_t i = 0; i < 4; i++) got.push_back(static_cast<DataElement*>(s.top().data[i].value.p[0])->data[0].value.i[0]);
    EXPECT_EQ(got, (std::vector<int64_t>{4, 2, 3, 1}));
}
