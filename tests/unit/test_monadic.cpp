// The monadic scalar frame through NEGATIVE: cell rules, in place and copy
// mode, nested values and their ownership, errors that leave the argument as
// it was, and the split over the coprocessors.
#include <gtest/gtest.h>
#include "capture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "monadic/monadic.h"
#include "monadic/monadic_frame.h"
#include "runtime/exception.h"
#include "runtime/numbers.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "testvalues.h"

namespace {
namespace test_monadic {

namespace {

// ---------------------------------------------------------------------------
// Hand-made cells and values.

using namespace testvalues::shorthand;

// A vector of the cells; takes over the blocks the cells hold.
DataElement vec(const std::vector<Cell>& cells) {
    // The count is narrowed to 32 bits here and handed back to the shape as its one 64-bit extent.
    uint32_t n = static_cast<uint32_t>(cells.size());
    DataElement e = testvalues::shapedvalue({static_cast<int64_t>(n)}, cells);
    // As array literals are flagged: COMPLEXED for two element kinds, a nested cell counting none.
    uint32_t kinds = cellkindflags(e.data, n) & ~COMPLEXED;
    // For example, {I(1), R(2)} gives HASINTEGER|HASREAL, a popcount of 2, so COMPLEXED is set.
    // {N(...), I(3)} counts only HASINTEGER, so it is not set. Bits of cellkindflags outside
    // ELEMENTKINDS are kept in the flags but not counted.
    e.flags = shapeflags(1, n) | kinds | (__builtin_popcount(kinds & ELEMENTKINDS) > 1 ? uint32_t{COMPLEXED} : 0u);
    // The depth is one more than the deepest nested value among the cells, so a flat vector has
    // depth 1.
    e.depth = static_cast<int16_t>(1 + testvalues::nesteddepth(e.data, n));
    return e;
}
// A scalar has an empty shape and one cell. Its flags are ISSCALAR plus that cell's kind bits, and
// the depth is left as shapedvalue made it.
DataElement scalar(const Cell& c) {
    DataElement e = testvalues::shapedvalue({}, {c});
    e.flags = ISSCALAR | cellkindflags(e.data, 1);
    return e;
}
// Reads the first pointer of a nested cell as the value it holds, so it is only meaningful for
// KSUBARRAY cells.
const DataElement& sub(const Cell& c) { return *static_cast<const DataElement*>(c.value.p[0]); }

using testvalues::samecell;
using testvalues::samedouble;
using testvalues::samevalue;

// A second holder of a value (a variable, a duplicated stack entry).
DataElement share(const DataElement& e) {
    // The descriptor copy points at the same data block, and referencepoint adds the second
    // holder's counts, which also reach into nested blocks (the NestedSharedWithVariable test sees
    // counts of 2 there).
    DataElement h = e;
    referencepoint(&h);
    return h;
}
// Gives up this holder's counts. The last holder of a block frees it.
void drop(DataElement& e) { dereferencepoint(&e); }

// code stays 0 when negative returns normally. err holds all stderr text written during the call,
// with or without an error.
struct Outcome {
    int code = 0;
    std::string err;
};

// record is the operator record passed to every call, and error messages must name it ("NEGATIVE"
// is looked for in their text).
class Negative : public ::testing::Test {
protected:
    DataElement record{};
    void SetUp() override {
        // initquads runs before each test, because run passes quads[0].
        initquads();
        record.rank = RK_OPERATOR;
        record.flags = ISOPERATOR;
        record.opcode = op::NEGATIVE;
    }
    // copy is forwarded as given, and the tests leave it at 0. Whether to copy then follows from
    // the block counts alone. wait_for_coprocessors is inside the try so a split job is joined,
    // and its error caught, before the result is looked at.
    Outcome run(DataElement& e, int copy = 0) {
        Outcome o;
        capturestderr();
        try {
            negative(&e, &record, quads[0], copy);
            wait_for_coprocessors();
        } catch (const Unwind& u) {
            o.code = u.code;
        }
        o.err = capturedstderr();
        return o;
    }
};

// The search restarts one past each hit, so overlapping hits count: "aa" in "aaa" gives 2. It is
// used to check that an error is printed exactly once.
int occurrences(const std::string& s, const std::string& what) {
    int k = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++k;
    return k;
}

// ---------------------------------------------------------------------------
// Cell rules, as a scalar in place and as a scalar shared with a second holder.

TEST_F(Negative, CellRules) {
    const double inf = std::numeric_limits<double>::infinity();
    // Negating the most negative int64 has no int64 result. The case below expects MIN itself
    // back, with no error.
    const int64_t MIN = std::numeric_limits<int64_t>::min();
    // in and out are functions so each run builds fresh cells with their own blocks. kindflag is
    // the one HAS bit the result's flags must carry.
    struct Case {
        const char* what;
        std::function<Cell()> in;
        std::function<Cell()> out;
        uint32_t kindflag;
    } cases[] = {
        {"integer", [] { return I(5); }, [] { return I(-5); }, HASINTEGER},
        {"most negative integer", [=] { return I(MIN); }, [=] { return I(MIN); }, HASINTEGER},
        {"BINARY integer stays BINARY", [] { return I(5, BINARY); }, [] { return I(-5, BINARY); }, HASINTEGER},
        {"BOOLEAN integer becomes NUMBER", [] { return I(1, BOOLEAN); }, [] { return I(-1, NUMBER); }, HASINTEGER},
        {"integer marks lose RADIANS", [] { return I(2, NUMBER, RADIANS | DEGREES | PROBABLE | IMPLICIT); },
         [] { return I(-2, NUMBER, DEGREES | PROBABLE); }, HASINTEGER},
        {"real", [] { return R(2.5, LOGICAL, RADIANS); }, [] { return R(-2.5, NUMBER); }, HASREAL},
        {"real BINARY", [] { return R(0.5, BINARY); }, [] { return R(-0.5, BINARY); }, HASREAL},
        {"real infinity", [=] { return R(inf); }, [=] { return R(-inf); }, HASREAL},
        {"BINARY character 1", [] { return A(1, BINARY); }, [] { return A(255, BINARY); }, HASASCII},
        {"BINARY character 0", [] { return A(0, BINARY); }, [] { return A(0, BINARY); }, HASASCII},
        {"BINARY character 128", [] { return A(128, BINARY); }, [] { return A(128, BINARY); }, HASASCII},
        {"complex", [] { return C(1, 2); }, [] { return C(-1, -2); }, HASCOMPLEX},
        {"complex CARTESIAN stays", [] { return C(1, 2, CARTESIAN); }, [] { return C(-1, -2, CARTESIAN); },
         HASCOMPLEX},
        {"complex CARTESIAN with NUMBER becomes NUMBER", [] { return C(1, 2, CARTESIAN | NUMBER); },
         [] { return C(-1, -2); }, HASCOMPLEX},
        {"complex keeps RADIANS", [] { return C(1, 2, BOOLEAN, RADIANS | NAMED); },
         [] { return C(-1, -2, NUMBER, RADIANS); }, HASCOMPLEX},
        {"quaternion", [] { return Q(1, -2, 3, -4); }, [] { return Q(-1, 2, -3, 4); }, HASQUATERNION},
        {"quaternion CARTESIAN", [] { return Q(1, 2, 3, 4, CARTESIAN); }, [] { return Q(-1, -2, -3, -4, CARTESIAN); },
         HASQUATERNION},
        {"octonion", [] { return O({1, 2, 3, 4, 5, 6, 7, 8}); }, [] { return O({-1, -2, -3, -4, -5, -6, -7, -8}); },
         HASOCTONION},
    };
    // Some worked cases from the table: BINARY character 1 becomes 255 (256 − 1), while 0 and 128
    // map to themselves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cell want = c.out();
        DataElement expect = scalar(want);
        // In place.
        DataElement e = scalar(c.in());
        // The block address is kept to show an unshared scalar is written in place.
        Cell* block = e.data;
        EXPECT_EQ(run(e).code, 0);
        EXPECT_EQ(e.data, block);
        // The flags must be exactly ISSCALAR plus the one kind bit, with no marks left over from
        // the input cell.
        EXPECT_EQ(e.flags, ISSCALAR | c.kindflag);
        EXPECT_TRUE(samevalue(e, expect));
        drop(e);
        // Copy mode: the other holder keeps its value.
        DataElement f = scalar(c.in());
        // before is built separately as the reference. other shares f's block, so it cannot serve
        // as its own reference once negation has run.
        DataElement before = scalar(c.in());
        // With a second holder, negative must leave the shared block alone and give f a new one,
        // even though copy is 0.
        DataElement other = share(f);
        EXPECT_EQ(run(f).code, 0);
        EXPECT_NE(f.data, other.data);
        EXPECT_TRUE(samevalue(f, expect));
        EXPECT_TRUE(samevalue(other, before));
        // A count of 1 shows f gave up its count on the old block when it was replaced.
        EXPECT_EQ(blockcount(other.data), 1);
        drop(f);
        drop(other);
        drop(before);
        drop(expect);
    }
}

// Cells with the POLAR bit (POLAR alone, or POLAR with NUMBER) store magnitude
// and angles: they go through cartesian form and keep their representation:
// same magnitude, negated cartesian form.
TEST_F(Negative, PolarCells) {
    // m is the number of cartesian components compared: 2 for complex and 4 for quaternion. The
    // stored magnitude must match, and each cartesian component must be negated.
    auto check = [&](Cell in, int m) {
        DataElement e = scalar(in);
        ASSERT_EQ(run(e).code, 0);
        const Cell& r = e.data[0];
        EXPECT_EQ(r.representation, in.representation);
        // For complex cells, the two stored numbers are taken from value.d.
        double a[4] = {in.value.d[0], in.value.d[1]}, b[4] = {r.value.d[0], r.value.d[1]}, ca[4], cb[4];
        if (m == 2) {
            cartesiancomplex(ca, a);
            cartesiancomplex(cb, b);
        } else {
            // For quaternions, the first stored number sits in re and three more in value.d. They
            // are gathered in that order before conversion.
            double qa[4] = {in.re, in.value.d[0], in.value.d[1], in.value.d[2]};
            double qb[4] = {r.re, r.value.d[0], r.value.d[1], r.value.d[2]};
            std::memcpy(a, qa, sizeof qa);
            std::memcpy(b, qb, sizeof qb);
            cartesianquat(ca, a);
            cartesianquat(cb, b);
        }
        // The magnitude is the first stored number, and negation must not change it.
        EXPECT_NEAR(b[0], a[0], 1e-12) << "magnitude";
        for (int k = 0; k < m; ++k) EXPECT_NEAR(cb[k], -ca[k], 1e-12) << "component " << k;
        drop(e);
    };
    check(C(2, 0.75, POLAR), 2);
    check(C(2, -2.5, POLAR), 2);
    check(Q(3, 0.5, 0.25, -0.5, POLAR), 4);
    check(C(2, 0.5, POLAR | NUMBER), 2);
    check(Q(3, 0.5, 0.25, -0.5, POLAR | NUMBER), 4);
    std::array<double, 8> x = {2, 0.5, 0.25, 0.125, 0.3, 0.2, 0.1, 0.4};
    DataElement e = scalar(O(x, POLAR));
    ASSERT_EQ(run(e).code, 0);
    double ca[8], cb[8];
    cartesianocto(ca, x.data());
    // octonionof gives the eight stored doubles of the result cell, so both sides are converted
    // the same way.
    cartesianocto(cb, scalar::octonionof(e.data[0]));
    EXPECT_EQ(e.data[0].representation, POLAR);
    EXPECT_NEAR(scalar::octonionof(e.data[0])[0], 2, 1e-12);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(cb[k], -ca[k], 1e-12) << "component " << k;
    drop(e);
}

TEST_F(Negative, VectorsOfEveryKindInPlaceAndShared) {
    // Each maker builds a fresh value. Three copies per kind are needed: one negated unshared, one
    // negated while shared, and one kept as the reference.
    std::vector<std::function<DataElement()>> makers = {
        [] { return vec({C(1, 2), C(3, 4), C(5, 6)}); },
        [] { return vec({I(1), I(-2), I(3)}); },
        [] { return vec({A(1, BINARY), A(2, BINARY)}); },
        [] { return vec({O({1, 2, 3, 4, 5, 6, 7, 8}), O({0, 0, 0, 0, 0, 0, 0, 1})}); },
        [] { return vec({I(1), U(0x263A), R(2.5)}); },
        [] { return vec({I(7), N(vec({I(1), R(2)})), N(vec({N(vec({C(1, 1)})), I(3)}))}); },
    };
    for (size_t k = 0; k < makers.size(); ++k) {
        SCOPED_TRACE(k);
        // a has one holder and is written in place. b is shared with other and so gets a new
        // block.
        DataElement a = makers[k]();
        DataElement b = makers[k]();
        DataElement keep = makers[k]();
        DataElement other = share(b);
        Cell* block = a.data;
        ASSERT_EQ(run(a).code, 0);
        ASSERT_EQ(run(b).code, 0);
        EXPECT_EQ(a.data, block) << "unshared: in place";
        EXPECT_NE(b.data, other.data) << "shared: copied";
        // In-place and copied negation give equal values.
        EXPECT_TRUE(samevalue(a, b));
        EXPECT_TRUE(samevalue(other, keep));
        EXPECT_EQ(blockcount(other.data), 1);
        // Twice negated is the argument again.
        ASSERT_EQ(run(a).code, 0);
        EXPECT_TRUE(samevalue(a, keep));
        drop(a);
        drop(b);
        drop(other);
        drop(keep);
    }
}

TEST_F(Negative, ValuesAndFlagsOfResults) {
    // Complex vector: each result at its own index.
    DataElement c = vec({C(1, 2), C(3, 4), C(5, 6)});
    ASSERT_EQ(run(c).code, 0);
    DataElement cw = vec({C(-1, -2), C(-3, -4), C(-5, -6)});
    EXPECT_TRUE(samevalue(c, cw));
    drop(c);
    drop(cw);

    // Mixed: the 16-bit character is carried over, the kinds stay, COMPLEXED.
    DataElement m = vec({I(1), U(0x263A), R(2.5)});
    // ISPROBABLE is not a kind bit, and it must survive negation.
    m.flags |= ISPROBABLE;
    ASSERT_EQ(run(m).code, 0);
    EXPECT_EQ(m.data[0].value.i[0], -1);
    // Inside a mixed vector the 16-bit character is passed through unchanged, although a 16-bit
    // character alone or in a vector of its own is error 994 below.
    EXPECT_EQ(m.data[1].kind, KUNICODE);
    EXPECT_EQ(m.data[1].value.i[0], 0x263A);
    EXPECT_EQ(m.data[2].value.d[0], -2.5);
    // All three kinds remain, so COMPLEXED stays set.
    EXPECT_EQ(m.flags, ISVECTOR | ISPROBABLE | COMPLEXED | HASINTEGER | HASUNICODE | HASREAL);
    drop(m);

    // A nested cell counts as no kind.
    DataElement n = vec({N(vec({I(1), I(2)})), I(3)});
    ASSERT_EQ(run(n).code, 0);
    // STRUCTURED comes from the nested cell. With only HASINTEGER among the kinds, COMPLEXED is
    // not set.
    EXPECT_EQ(n.flags, ISVECTOR | STRUCTURED | HASINTEGER);
    // The nested value gets its own flags recomputed as a plain integer vector.
    EXPECT_EQ(sub(n.data[0]).flags, ISVECTOR | HASINTEGER);
    drop(n);

    // An empty vector is returned as it is.
    DataElement e{};
    makeemptyvector(&e);
    // A byte copy of the descriptor, so the memcmp below shows no field changed, the data pointer
    // included.
    DataElement saved = e;
    ASSERT_EQ(run(e).code, 0);
    EXPECT_EQ(std::memcmp(&e, &saved, sizeof e), 0);
    drop(e);
}

// A NAMED scalar's name is counted by each holder: negated in place the result
// drops the name and its count; copied, the other holder keeps it.
TEST_F(Negative, NamedScalars) {
    Cell c = I(3);
    c.marks = NAMED;
    c.name = stringdup("THREE");
    // The name is used after the cell is consumed, to read its count.
    char* name = c.name;
    // Brings the name's count to 2: one for the cell and one for this test.
    increment(name);  // our own look at the name
    // The scalar takes over the cell's count on the name.
    DataElement e = scalar(c);
    ASSERT_EQ(run(e).code, 0);
    EXPECT_EQ(e.data[0].marks & NAMED, 0);
    EXPECT_EQ(e.data[0].name, nullptr);
    // Only this test's count remains: the in-place result released the cell's count.
    EXPECT_EQ(blockcount(name), 1);
    drop(e);

    Cell d = R(1.5);
    d.marks = NAMED;
    d.name = name;
    // Brings the count back to 2 before d's scalar is built.
    increment(name);
    DataElement f = scalar(d);
    DataElement other = share(f);
    // 3 counts: this test, f's cell, and the second holder added by share.
    EXPECT_EQ(blockcount(name), 3);
    ASSERT_EQ(run(f).code, 0);
    EXPECT_EQ(f.data[0].value.d[0], -1.5);
    EXPECT_EQ(f.data[0].marks & NAMED, 0);
    EXPECT_EQ(blockcount(name), 2) << "the replaced holder gave up its count";
    EXPECT_EQ(other.data[0].name, name);
    drop(f);
    drop(other);
    // Both holders are gone and only this test's count remains. release frees the name.
    EXPECT_EQ(blockcount(name), 1);
    release(name);
}

// ---------------------------------------------------------------------------
// Ownership of nested and octonion blocks.

TEST_F(Negative, NestedInPlaceGetsNewHolders) {
    DataElement inner = vec({I(1), I(2)});
    Cell* innerdata = inner.data;
    DataElement e = vec({N(inner), R(3)});
    // The holder is the DataElement a nested cell points at. Its address is kept to show that
    // in-place negation still replaces it.
    DataElement* oldholder = static_cast<DataElement*>(e.data[0].value.p[0]);
    Cell* outer = e.data;
    ASSERT_EQ(run(e).code, 0);
    EXPECT_EQ(e.data, outer);
    const DataElement* holder = static_cast<const DataElement*>(e.data[0].value.p[0]);
    // Even with no sharing, the nested cell gets a new holder whose count is 1.
    EXPECT_NE(holder, oldholder);
    EXPECT_EQ(blockcount(holder), 1);
    // The nested data block itself is reused and negated in place.
    EXPECT_EQ(holder->data, innerdata) << "the unshared nested value is negated in place too";
    EXPECT_EQ(holder->data[1].value.i[0], -2);
    drop(e);
}

TEST_F(Negative, NestedSharedWithVariable) {
    DataElement inner = vec({I(1), N(vec({R(2.5)}))});
    DataElement e = vec({N(inner), I(4)});
    // share makes every nested block shared, so the result must copy them all.
    DataElement var = share(e);  // the variable
    const DataElement* h0 = static_cast<const DataElement*>(e.data[0].value.p[0]);
    const Cell* innerdata = h0->data;
    // 2 counts on the holder and on its data block: one for e and one for var.
    EXPECT_EQ(blockcount(h0), 2);
    EXPECT_EQ(blockcount(innerdata), 2);
    ASSERT_EQ(run(e).code, 0);
    // The variable keeps its old nested values, and every block one count for it.
    EXPECT_EQ(var.data[0].value.p[0], h0);
    EXPECT_EQ(blockcount(var.data), 1);
    EXPECT_EQ(blockcount(h0), 1);
    EXPECT_EQ(blockcount(innerdata), 1);
    EXPECT_EQ(innerdata[0].value.i[0], 1);
    EXPECT_EQ(sub(innerdata[1]).data[0].value.d[0], 2.5);
    // The result holds new blocks of its own.
    const DataElement& r0 = sub(e.data[0]);
    EXPECT_EQ(r0.data[0].value.i[0], -1);
    EXPECT_EQ(sub(r0.data[1]).data[0].value.d[0], -2.5);
    EXPECT_EQ(blockcount(r0.data), 1);
    // Only the shape block is reused by the new holder, with its count raised to 2.
    EXPECT_EQ(r0.shape, h0->shape) << "the shape is shared, with a count for each holder";
    EXPECT_EQ(blockcount(r0.shape), 2);
    drop(e);
    // After e is dropped, only var's holder counts the shape.
    EXPECT_EQ(blockcount(h0->shape), 1);
    drop(var);  // LeakSanitizer checks that everything went
}

TEST_F(Negative, NestedEmptyAndScalarValues) {
    DataElement empty{};
    makeemptyvector(&empty);
    // The nested empty value has count 0 and must stay empty. The nested scalar checks that
    // single-cell nested values are negated.
    DataElement e = vec({N(empty), N(scalar(R(2))), I(1)});
    DataElement var = share(e);
    ASSERT_EQ(run(e).code, 0);
    EXPECT_EQ(sub(e.data[0]).count, 0u);
    EXPECT_EQ(sub(e.data[1]).data[0].value.d[0], -2.0);
    // var still sees the original 2.0, because e was copied.
    EXPECT_EQ(sub(var.data[1]).data[0].value.d[0], 2.0);
    drop(var);
    // With var dropped, e is unshared and this run goes in place, bringing −2.0 back to 2.0.
    ASSERT_EQ(run(e).code, 0);  // now unshared: in place
    EXPECT_EQ(sub(e.data[1]).data[0].value.d[0], 2.0);
    drop(e);

    // A scalar whose one cell is nested: its blocks belong to its data block.
    DataElement s = scalar(N(vec({I(5), I(6)})));
    // STRUCTURED is added by hand to the scalar, which scalar() flags only with ISSCALAR and the
    // cell's kind bits.
    s.flags |= STRUCTURED;
    // t shares s's data block, which owns the nested blocks, so s must copy down into them.
    DataElement t = share(s);
    ASSERT_EQ(run(s).code, 0);
    EXPECT_EQ(sub(s.data[0]).data[1].value.i[0], -6);
    EXPECT_EQ(sub(t.data[0]).data[1].value.i[0], 6);
    drop(t);
    drop(s);
}

// In place, an octonion whose component block another value also holds gets
// a block of its own: the other value is unchanged.
TEST_F(Negative, SharedOctonionBlockIsNotWrittenInPlace) {
    DataElement a = vec({O({1, 2, 3, 4, 5, 6, 7, 8}), O({1, 1, 1, 1, 1, 1, 1, 1})});
    DataElement b{};
    // b starts as a copy of a's descriptor, then gets a shape and data block of its own.
    b = a;
    b.shape = makeshape(1, std::array<int64_t, 1>{2}.data());
    // copiedcells with false gives b new cells but the same octonion component blocks, each
    // counted once more.
    b.data = copiedcells(a.data, 2, false);  // the same octonion blocks, counted for b
    const double* shared = scalar::octonionof(a.data[0]);
    // 2 counts on the first octonion block: a's cell and b's cell.
    EXPECT_EQ(blockcount(shared), 2);
    ASSERT_EQ(run(a).code, 0);
    // Although a itself is unshared, its octonion block is shared, so a gets a new block rather
    // than overwriting b's components.
    EXPECT_NE(scalar::octonionof(a.data[0]), shared);
    EXPECT_EQ(scalar::octonionof(a.data[0])[7], -8);
    EXPECT_EQ(scalar::octonionof(b.data[0]), shared);
    EXPECT_EQ(shared[7], 8);
    // The count is back to 1: a's cell released the shared block when it was replaced.
    EXPECT_EQ(blockcount(shared), 1);
    drop(a);
    drop(b);
}

// ---------------------------------------------------------------------------
// Errors: reported once, and the argument stays as it was.

TEST_F(Negative, ErrorsLeaveTheArgumentAsItWas) {
    struct Case {
        const char* what;
        std::function<DataElement()> make;
        int code;
        const char* text;
    } cases[] = {
        {"character", [] { return scalar(A('a')); }, 164,
         "164 - Mathematical operations can not be executed on non-BINARY character data."},
        {"characters, the last not BINARY", [] { return vec({A(1, BINARY), A(2, BINARY), A('z')}); }, 164, "164 -"},
        {"16-bit character alone", [] { return scalar(U(65)); }, 994, "994 - implementation restriction."},
        {"16-bit characters", [] { return vec({U(65), U(66)}); }, 994, "994 -"},
        {"mixed, error after computable cells", [] { return vec({I(1), R(2), C(1, 1), A('q')}); }, 164, "164 -"},
        {"deep in a nested value", [] { return vec({I(1), N(vec({R(1), N(vec({I(2), A('x')}))}))}); }, 164,
         "164 -"},
        {"nested cell without STRUCTURED",
         [] {
             DataElement e = vec({N(vec({I(1)})), N(vec({I(2)}))});
             // vec set STRUCTURED for the nested cells. Clearing it gives a value whose flags
             // disagree with its cells, and this is reported as 991.
             e.flags &= ~(STRUCTURED | COMPLEXED);
             return e;
         },
         991, "991 - an impossible case occured -- something is not as it should be."},
        {"a filler cell", [] {
             Cell f{};
             f.kind = KFILLER;
             DataElement e = vec({I(1), f});
             // COMPLEXED is added by hand on top of the flags vec derived.
             e.flags |= COMPLEXED;
             return e;
         }, 994, "994 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs once unshared and once with a second holder, so both the in-place and the
        // copy paths must leave e untouched on error.
        for (int shared = 0; shared < 2; ++shared) {
            DataElement e = c.make();
            DataElement keep = c.make();
            DataElement other{};
            if (shared) other = share(e);
            // A byte copy of the descriptor for the memcmp. keep is the reference for the cells
            // themselves.
            DataElement before = e;
            Outcome o = run(e);
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(occurrences(o.err, c.text), 1) << o.err;
            EXPECT_NE(o.err.find("NEGATIVE"), std::string::npos) << "the record is shown";
            // No field of e may change on error: the data pointer, flags and count stay as they
            // were.
            EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
            EXPECT_TRUE(samevalue(e, keep));
            // Walked flags back for the release of a value made with wrong ones.
            for (DataElement* v : {&e, &keep, &other})
                if (v->count) v->flags |= cellkindflags(v->data, v->count) & STRUCTURED;
            drop(e);
            drop(keep);
            if (shared) drop(other);
        }
    }
}

TEST_F(Negative, RecordsAreRefused) {
    DataElement addr{};
    addr.rank = RK_ADDRESS;
    addr.flags = ISADDRESS;
    // A record's count is not a number of cells, so negative must not treat it as one. Both
    // records are refused with 994 and left byte for byte as they were.
    addr.count = 3;  // a name length, not cells
    DataElement fn{};
    fn.rank = RK_FUNCTION;
    fn.flags = ISFUNCTION;
    fn.count = 5;
    for (DataElement* e : {&addr, &fn}) {
        DataElement before = *e;
        Outcome o = run(*e);
        EXPECT_EQ(o.code, 994);
        EXPECT_EQ(std::memcmp(e, &before, sizeof before), 0);
    }
}

TEST_F(Negative, NestingDepthIsBounded) {
    auto nest = [](int levels) {
        DataElement v = vec({I(1)});
        for (int k = 0; k < levels; ++k) {
            v = vec({N(v)});
        }
        return v;
    };
    // A value on the stack 1,500 entries below its end: one level per entry.
    constexpr int ROOM = 1500;
    // ok is a slot on the stack ROOM entries below its top. A value nested ROOM levels deep still
    // fits in it.
    DataElement& ok = *(stacktop - ROOM);
    // nest(levels) wraps vec({I(1)}) levels times, so the innermost integer lies levels nested
    // cells down.
    ok = nest(ROOM);
    ASSERT_EQ(run(ok).code, 0);
    const DataElement* p = &ok;
    while (p->data[0].kind == KSUBARRAY) p = &sub(p->data[0]);
    EXPECT_EQ(p->data[0].value.i[0], -1);
    drop(ok);

    // The same slot is reused with one level more than there is room for.
    DataElement& deep = ok;
    deep = nest(ROOM + 1);
    DataElement before = deep;
    Outcome o = run(deep);
    EXPECT_EQ(o.code, 806);
    EXPECT_EQ(occurrences(o.err, "806 - stack full."), 1);
    // Running out of stack is reported as 806, and the value stays as it was.
    EXPECT_EQ(std::memcmp(&deep, &before, sizeof deep), 0);
    drop(deep);
    // The slot is cleared so no stale descriptor is left on the stack after the drop.
    deep = DataElement{};
}

TEST_F(Negative, NestingBoundedByTheDataStack) {
    // A value on the stack has one entry per level above it.
    auto nest = [](int levels) {
        DataElement v = vec({I(1)});
        for (int k = 0; k < levels; ++k) v = vec({N(v)});
        return v;
    };
    // Three entries below the top, three nested levels fit and four give 806. This is the same
    // bound as ROOM levels at ROOM entries.
    DataElement* slot = stacktop - 3;
    *slot = nest(3);
    EXPECT_EQ(run(*slot).code, 0);
    drop(*slot);
    *slot = nest(4);
    EXPECT_EQ(run(*slot).code, 806);
    drop(*slot);
    *slot = DataElement{};
}

// ---------------------------------------------------------------------------
// The split over the coprocessors gives what the serial run gives.

class NegativeSplit : public Negative {
protected:
    // Four coprocessors are started once for the whole suite and stopped after its last test, so
    // they run across many jobs.
    static void SetUpTestSuite() { startcoprocessors(4, quads[0]); }
    static void TearDownTestSuite() { stopcoprocessors(); }
    void SetUp() override {
        Negative::SetUp();
        // Every split test depends on exactly four processors being running.
        ASSERT_EQ(processors, 4);
    }
    // Each test is joined before the next begins, so no job runs over into the next test.
    void TearDown() override { wait_for_coprocessors(); }
    // Serial when the threshold is above n, split when below.
    Outcome runat(DataElement& e, int64_t threshold) {
        // MIN_PARALLEL is global and stays set after the call. Each test sets it before it relies
        // on it.
        MIN_PARALLEL = threshold;
        return run(e);
    }
};

TEST_F(NegativeSplit, SameResultAsSerial) {
    // big fills n cells from f(i) and makes a vector of them through vec, so the flags are derived
    // the same way as for small vectors.
    auto big = [](uint32_t n, std::function<Cell(uint32_t)> f) {
        std::vector<Cell> cells(n);
        for (uint32_t i = 0; i < n; ++i) cells[i] = f(i);
        return vec(cells);
    };
    const uint32_t n = 5003;
    std::vector<std::pair<const char*, std::function<DataElement()>>> makers = {
        {"reals", [&] { return big(n, [](uint32_t i) { return R(i * 0.5 - 7); }); }},
        {"integers", [&] { return big(n, [](uint32_t i) { return I(int64_t(i) * 977 - 3); }); }},
        {"complex POLAR", [&] { return big(n, [](uint32_t i) { return C(1 + i, 0.001 * i, POLAR); }); }},
        {"quaternions", [&] { return big(n, [](uint32_t i) { return Q(i, 1, 2, 3); }); }},
        {"octonions", [&] { return big(n, [](uint32_t i) { return O({double(i), 1, 2, 3, 4, 5, 6, 7}); }); }},
        {"BINARY characters", [&] { return big(n, [](uint32_t i) { return A(i & 0xFF, BINARY); }); }},
        // Slice 0 only integers, the other slices only reals and 16-bit characters.
        {"integers then reals",
         [&] { return big(n, [](uint32_t i) { return i < 100 ? I(i) : (i % 7 ? R(i) : U(i)); }); }},
        {"nested",
         [&] {
             return big(n, [](uint32_t i) {
                 return i % 3 ? I(i) : N(vec({R(i), N(vec({I(i), O({1, 2, 3, 4, 5, 6, 7, double(i)})}))}));
             });
         }},
        // A nested value larger than the threshold inside a split value is not split again.
        {"large nested cells",
         [&] {
             return big(12, [&](uint32_t i) {
                 return i % 5 ? I(i) : N(big(n, [](uint32_t k) { return k % 2 ? R(k) : I(k); }));
             });
         }},
    };
    for (auto& [what, make] : makers) {
        SCOPED_TRACE(what);
        // Each kind runs unshared and shared, so both the in-place and the copying splits are
        // compared with the serial result.
        for (int shared = 0; shared < 2; ++shared) {
            DataElement serial = make();
            DataElement split = make();
            DataElement keep = make();
            DataElement other{};
            if (shared) other = share(split);
            // A threshold of 1<<30 is above n, so this run is serial. The next run, with threshold
            // 8, is split.
            ASSERT_EQ(runat(serial, 1 << 30).code, 0);
            ASSERT_EQ(runat(split, 8).code, 0);
            EXPECT_TRUE(samevalue(split, serial));
            if (shared) {
                EXPECT_TRUE(samevalue(other, keep));
                // The shared split result was copied, and the split value's count on the old block
                // was given up once all slices were done.
                EXPECT_EQ(blockcount(other.data), 1) << "the deferred hold was given up at the join";
                drop(other);
            }
            drop(serial);
            drop(split);
            drop(keep);
        }
    }
}

TEST_F(NegativeSplit, ThresholdDecidesTheSplit) {
    // n equal to the threshold is computed by the main thread alone; one more is split.
    for (uint32_t n : {1000u, 1001u}) {
        std::vector<Cell> cells(n, R(1));
        DataElement e = vec(cells);
        MIN_PARALLEL = 1000;
        capturestderr();
        // negative is called without waiting, so jobpending can still see the posted job.
        negative(&e, &record, quads[0], 0);
        EXPECT_EQ(jobpending(), n > 1000);
        wait_for_coprocessors();
        // The captured text is thrown away. It is only captured so nothing reaches the test log.
        capturedstderr();
        EXPECT_EQ(e.data[n - 1].value.d[0], -1.0);
        drop(e);
    }
}

TEST_F(NegativeSplit, ErrorInAnySliceIsReportedOnceAndLeavesTheArgument) {
    const uint32_t n = 4000;
    // The bad cell is placed near the start, in the middle and at the end, so the error is raised
    // by different slices.
    for (uint32_t bad : {5u, 1500u, 3999u}) {
        for (int shared = 0; shared < 2; ++shared) {
            SCOPED_TRACE(std::to_string(bad) + (shared ? " shared" : ""));
            // BINARY character 3 can be negated, so the one non-BINARY 'a' is the only error.
            std::vector<Cell> cells(n, A(3, BINARY));
            cells[bad] = A('a');
            DataElement e = vec(cells);
            DataElement keep = vec(cells);
            DataElement other{};
            if (shared) other = share(e);
            DataElement before = e;
            Outcome o = runat(e, 8);
            EXPECT_EQ(o.code, 164);
            EXPECT_EQ(occurrences(o.err, "164 - Mathematical operations"), 1) << o.err;
            EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
            EXPECT_TRUE(samevalue(e, keep));
            // The failed job is fully joined, and no job is left pending after the error.
            EXPECT_FALSE(jobpending());
            drop(e);
            drop(keep);
            if (shared) drop(other);
        }
    }
    // The coprocessors take the next job as usual.
    std::vector<Cell> cells(n, I(2));
    DataElement e = vec(cells);
    ASSERT_EQ(runat(e, 8).code, 0);
    EXPECT_EQ(e.data[n - 1].value.i[0], -2);
    drop(e);
}

TEST_F(NegativeSplit, TwoJobsInARow) {
    const uint32_t n = 3000;
    std::vector<Cell> cells(n, R(1.5));
    DataElement a = vec(cells);
    DataElement b = vec(cells);
    MIN_PARALLEL = 8;
    // No wait between calls. Each later call must deal with the job still running from the one
    // before.
    negative(&a, &record, quads[0], 0);
    negative(&b, &record, quads[0], 0);  // collects the first job before it posts its own
    // a is negated a second time, so it ends at 1.5 while b ends at −1.5. Both are checked cell by
    // cell after the join.
    negative(&a, &record, quads[0], 0);
    wait_for_coprocessors();
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(a.data[i].value.d[0], 1.5);
        ASSERT_EQ(b.data[i].value.d[0], -1.5);
    }
    drop(a);
    drop(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules that can fail while computing (canfail): the value goes into a new
// block that is dropped on the error, serial or split; the argument stays.

namespace {

// The rule is defined only for integers and reals, and only the integer case is declared able to
// fail.
struct FailingNegate : scalar::MonadicRule {
    template <int K>
    static constexpr bool defined() { return K == KINTEGER || K == KREAL; }
    template <int K>
    static constexpr bool canfail() { return K == KINTEGER; }
    // Minus x, except that the integer 13 is error 149.
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const scalar::RuleCtx& c, uint64_t&) {
        if constexpr (K == KINTEGER) {
            // An integer 13 raises error 149 through the rule context, before anything is written
            // to out.
            if (x.value.i[0] == 13) scalar::ruleerror(149, c);
            scalar::putinteger(out, -x.value.i[0]);
            return HASINTEGER;
        } else {
            scalar::putreal(out, -x.value.d[0]);
            return HASREAL;
        }
    }
};

}  // namespace

// The macro yields failingnegate and vec_failingnegate, the two functions the fixture enters for
// CONJUGATE.
MONADIC_FUNCTION(failingnegate, FailingNegate)

namespace {

// The test function stands in for an instruction while a test runs.
class CanFail : public NegativeSplit {
protected:
    // The driver and worker for CONJUGATE are saved so TearDown can put them back after each test.
    MonadicDriver saveddriver = nullptr;
    MonadicWorker savedworker = nullptr;
    void SetUp() override {
        NegativeSplit::SetUp();
        saveddriver = monadicdriver(op::CONJUGATE);
        savedworker = monadicworker(op::CONJUGATE);
        // From here on, CONJUGATE runs the failing rule, both serial and split.
        entermonadic(op::CONJUGATE, failingnegate, vec_failingnegate);
        // The record names CONJUGATE, so errors are reported for the instruction the rule stands
        // in for.
        record.opcode = op::CONJUGATE;
    }
    // Like run, but it calls failingnegate directly and sets the threshold first.
    Outcome failrun(DataElement& e, int64_t threshold) {
        MIN_PARALLEL = threshold;
        Outcome o;
        capturestderr();
        try {
            failingnegate(&e, &record, quads[0], 0);
            wait_for_coprocessors();
        } catch (const Unwind& u) {
            o.code = u.code;
        }
        o.err = capturedstderr();
        return o;
    }
    void TearDown() override {
        NegativeSplit::TearDown();
        // Restores CONJUGATE only after the split job is joined in NegativeSplit::TearDown.
        entermonadic(op::CONJUGATE, saveddriver, savedworker);
    }
};

TEST_F(CanFail, ErrorLeavesTheArgumentSerialOrSplit) {
    const uint32_t n = 3000;
    struct Case {
        const char* name;
        int64_t bad;  // the index of the 13, or -1
        bool mixed;   // reals between the integers (the per-cell path)
        bool shared;  // a second holder
    } cases[] = {
        {"no error, unshared", -1, false, false},   {"no error, shared", -1, false, true},
        {"error in slice 0", 7, false, false},      {"error in the last slice", 2999, false, true},
        {"error on the per-cell path", 1500, true, false},
    };
    for (const Case& c : cases) {
        for (int64_t threshold : {int64_t(1) << 30, int64_t(8)}) {
            SCOPED_TRACE(std::string(c.name) + (threshold == 8 ? ", split" : ", serial"));
            std::vector<Cell> cells(n);
            // Integers are 1 except a 13 at bad. With mixed, odd indices hold reals, so 1500,
            // being even, is still an integer 13.
            for (uint32_t i = 0; i < n; ++i) cells[i] = c.mixed && i % 2 ? R(i) : I(i == c.bad ? 13 : 1);
            DataElement e = vec(cells), keep = vec(cells);
            DataElement other{};
            if (c.shared) other = share(e);
            Cell* block = e.data;
            Outcome o = failrun(e, threshold);
            if (c.bad >= 0) {
                EXPECT_EQ(o.code, 149);
                EXPECT_EQ(occurrences(o.err, errors(149)), 1) << o.err;
                // On error, e keeps its own block unchanged: the result went into a new block that
                // was dropped.
                EXPECT_EQ(e.data, block);
                EXPECT_TRUE(samevalue(e, keep));
            } else {
                EXPECT_EQ(o.code, 0);
                // With no error, the result is always in a new block, even for an unshared
                // argument.
                EXPECT_NE(e.data, block) << "a rule that can fail is never written in place";
                EXPECT_EQ(e.data[n - 1].value.i[0], -1);
            }
            if (c.shared) {
                EXPECT_TRUE(samevalue(other, keep));
                drop(other);
            }
            drop(e);
            drop(keep);
        }
    }
}

}  // namespace

}  // namespace test_monadic
}  // namespace
