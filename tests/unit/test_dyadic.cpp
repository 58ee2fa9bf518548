// The dyadic scalar frame through ADD: element rules per kind pair, the three
// extension cases, conformability, the storage choice and what it means for
// shared operands, result flags, nested cells, errors that leave the stack as
// it was, and the split over the coprocessors giving the same results.
#include <gtest/gtest.h>
#include "capture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dyadic/dyadic.h"
#include "dyadic/dyadic_frame.h"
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
namespace test_dyadic {

namespace {

// ---------------------------------------------------------------------------
// Hand-made cells and values.

using namespace testvalues::shorthand;
const double* octo(const Cell& c) { return static_cast<const double*>(c.value.p[0]); }

// A value of the given shape holding the cells (it takes over their blocks).
DataElement arr(std::vector<int64_t> shape, const std::vector<Cell>& cells) {
    DataElement e = testvalues::shapedvalue(shape, cells);
    e.flags = shapeflags(e.rank, e.count) | cellkindflags(e.data, e.count);
    if (e.flags & STRUCTURED) e.flags |= ISSTRUCTURE;
    e.depth = static_cast<int16_t>(1 + testvalues::nesteddepth(e.data, e.count));
    return e;
}
DataElement vec(const std::vector<Cell>& cells) { return arr({static_cast<int64_t>(cells.size())}, cells); }
DataElement scalar(const Cell& c) {
    DataElement e = testvalues::shapedvalue({}, {c});
    e.flags = ISSCALAR | cellkindflags(e.data, 1);
    e.depth = c.kind == KSUBARRAY ? static_cast<int16_t>(1 + testvalues::nesteddepth(e.data, 1)) : 0;
    return e;
}
// n cells made by f.
std::vector<Cell> cells(int n, Cell (*f)(int)) {
    std::vector<Cell> v;
    for (int i = 0; i < n; ++i) v.push_back(f(i));
    return v;
}

const DataElement& sub(const Cell& c) { return *static_cast<const DataElement*>(c.value.p[0]); }

// A second holder of a value (a variable, another stack entry).
DataElement share(const DataElement& e) {
    DataElement h = e;
    referencepoint(&h);
    return h;
}
void drop(DataElement& e) { dereferencepoint(&e); }

using testvalues::samecell;
using testvalues::samedouble;
using testvalues::samevalue;

struct Failure {
    int code = 0;
    std::string err;
};

class Add : public ::testing::Test {
protected:
    DataElement record{};
    DataElement* base = &stack[1];
    bool keep = false;  // fails() leaves the operands on the stack

    void SetUp() override {
        record.rank = RK_OPERATOR;
        record.flags = ISOPERATOR;
        record.opcode = op::ADD;
        initquads();
        // Entries other tests left above their tops are stale copies.
        std::memset(static_cast<void*>(base), 0, 4 * sizeof(DataElement));
    }
    void TearDown() override {
        // Whatever a test left on the stack.
        for (DataElement* e = base; e < base + 4; ++e) {
            if (e->flags) drop(*e);
            std::memset(static_cast<void*>(e), 0, sizeof *e);
        }
    }

    // L R + : returns the result (moved off the stack: the caller owns it).
    DataElement sum(const DataElement& l, const DataElement& r, int mode = 0) {
        base[0] = l;
        base[1] = r;
        DataElement* sp = &base[1];
        add(&sp, &record, quads[0], mode);
        if (thisprocessor == 0 && processors > 1) wait_for_coprocessors();
        EXPECT_EQ(sp, &base[0]);
        DataElement res = base[0];
        std::memset(static_cast<void*>(&base[0]), 0, 2 * sizeof(DataElement));
        return res;
    }
    // L R + that must fail: the stack is checked to be as it was, then emptied.
    Failure fails(const DataElement& l, const DataElement& r) {
        base[0] = l;
        base[1] = r;
        DataElement before[2] = {base[0], base[1]};
        int64_t counts[2] = {blockcount(l.data), blockcount(r.data)};
        DataElement* sp = &base[1];
        Failure f;
        capturestderr();
        try {
            add(&sp, &record, quads[0], 0);
            if (processors > 1) wait_for_coprocessors();
        } catch (const Unwind& u) {
            f.code = u.code;
        }
        f.err = capturedstderr();
        EXPECT_EQ(sp, &base[1]);
        EXPECT_EQ(0, std::memcmp(before, base, sizeof before)) << "the operands' entries changed";
        EXPECT_EQ(counts[0], blockcount(l.data));
        EXPECT_EQ(counts[1], blockcount(r.data));
        if (keep) return f;
        drop(base[0]);
        drop(base[1]);
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
        return f;
    }
};

using testvalues::countof;

// ---------------------------------------------------------------------------
// Element rules, one scalar pair each: kind, value, representation, marks and
// the flops counted beyond the starting count of 1.

struct RuleCase {
    const char* name;
    Cell (*x)();
    Cell (*y)();
    Cell (*want)();
    double flops;
};

constexpr double P2_63 = 9223372036854775808.0;
const double PI = std::acos(-1.0);

Cell polarof(double re, double im) {
    double z[2] = {re, im};
    polarcomplex(z, z);
    return P(z[0], z[1]);
}

const RuleCase rulecases[] = {
    {"1 + 2 is the integer 3", [] { return I(1); }, [] { return I(2); }, [] { return I(3); }, 0},
    {"int + int keeps the left cell's representation and marks, NAMED cleared",
     [] { return I(5, BINARY, PROBABLE); }, [] { return I(2); }, [] { return I(7, BINARY, PROBABLE); }, 0},
    {"true + false stays a truth value", [] { return I(1, BOOLEAN); }, [] { return I(0, BOOLEAN); },
     [] { return I(1, BOOLEAN); }, 0},
    {"true + true is the number 2", [] { return I(1, BOOLEAN); }, [] { return I(1, BOOLEAN); },
     [] { return I(2, NUMBER); }, 0},
    {"2^63-1 + 1 saturates", [] { return I(INT64_MAX); }, [] { return I(1); }, [] { return I(INT64_MAX); }, 0},
    {"2^63-1 + 2^63-1 is the real 2^64", [] { return I(INT64_MAX); }, [] { return I(INT64_MAX); },
     [] { return R(2 * P2_63); }, 1},
    {"-2^63 + -1 stays the integer -2^63", [] { return I(INT64_MIN); }, [] { return I(-1); },
     [] { return I(INT64_MIN); }, 0},
    {"2^53+1 + 0 goes through a double", [] { return I((int64_t(1) << 53) + 1); }, [] { return I(0); },
     [] { return I(int64_t(1) << 53); }, 0},
    {"1.5 + 2 is a plain real", [] { return R(1.5, LOGICAL, DEGREES); }, [] { return I(2); },
     [] { return R(3.5); }, 1},
    {"real + real", [] { return R(0.25); }, [] { return R(-1.0); }, [] { return R(-0.75); }, 1},
    {"inf + -inf is NaN", [] { return R(INFINITY); }, [] { return R(-INFINITY); }, [] { return R(NAN); }, 1},
    {"complex + real keeps the complex cell's representation", [] { return I(3); },
     [] { return C(1, 2, CARTESIAN, RADIANS | NAMED); }, [] { return C(4, 2, CARTESIAN, RADIANS); }, 1},
    {"polar complex + real stays polar", [] { return P(2, PI / 2); }, [] { return I(1); },
     [] {
         double z[2] = {2, PI / 2};
         cartesiancomplex(z, z);
         return polarof(z[0] + 1, z[1]);
     },
     1 + 4 + 6},
    {"a complex of representation 72 holds magnitude and angle: + real keeps that form",
     [] { return C(2, PI / 2, POLAR | NUMBER); }, [] { return R(1); },
     [] {
         double z[2] = {2, PI / 2};
         cartesiancomplex(z, z);
         z[0] += 1;
         polarcomplex(z, z);
         return C(z[0], z[1], POLAR | NUMBER);
     },
     1 + 4 + 6},
    {"complex + complex: the left cell's representation, NAMED and IMPLICIT dropped",
     [] { return C(1, 2, CARTESIAN, RADIANS | IMPLICIT); }, [] { return C(3, 4); },
     [] { return C(4, 6, CARTESIAN, RADIANS); }, 2},
    {"polar + cartesian: the cartesian one goes to polar and back, result polar", [] { return P(1, 0); },
     [] { return C(0, 1); },
     [] {
         double a[2] = {1, 0}, b[2] = {0, 1};
         polarcomplex(b, b);
         cartesiancomplex(a, a);
         cartesiancomplex(b, b);
         return polarof(a[0] + b[0], a[1] + b[1]);
     },
     2 + 6 + 4 + 4 + 6},
    {"cartesian + polar: the polar one made cartesian, result cartesian", [] { return C(1, 1); },
     [] { return P(2, PI); },
     [] {
         double b[2] = {2, PI};
         cartesiancomplex(b, b);
         return C(1 + b[0], 1 + b[1]);
     },
     2 + 4},
    {"polar + polar", [] { return P(1, PI / 2); }, [] { return P(1, 0); },
     [] {
         double a[2] = {1, PI / 2}, b[2] = {1, 0};
         cartesiancomplex(a, a);
         cartesiancomplex(b, b);
         return polarof(a[0] + b[0], a[1] + b[1]);
     },
     2 + 4 + 4 + 6},
    {"quaternion + 1 changes only q0", [] { return Q(1, 2, 3, 4, CARTESIAN); }, [] { return I(1); },
     [] { return Q(2, 2, 3, 4); }, 1},
    {"complex + quaternion", [] { return C(1, 1); }, [] { return Q(1, 2, 3, -0.0); },
     [] { return Q(2, 3, 3, -0.0); }, 2},
    {"quaternion + quaternion", [] { return Q(1, 2, 3, 4); }, [] { return Q(0.5, 0.5, 0.5, 0.5); },
     [] { return Q(1.5, 2.5, 3.5, 4.5); }, 4},
    {"octonion + real", [] { return R(0.5); }, [] { return O({1, 2, 3, 4, 5, 6, 7, -0.0}); },
     [] { return O({1.5, 2, 3, 4, 5, 6, 7, -0.0}); }, 1},
    {"octonion + complex changes only o0 and o1", [] { return O({1, 1, 1, 1, 1, 1, 1, 1}); },
     [] { return C(2, 3); }, [] { return O({3, 4, 1, 1, 1, 1, 1, 1}); }, 2},
    {"quaternion + octonion", [] { return Q(1, 1, 1, 1); }, [] { return O({1, 2, 3, 4, 5, 6, 7, 8}); },
     [] { return O({2, 3, 4, 5, 5, 6, 7, 8}); }, 4},
    {"octonion + octonion", [] { return O({1, 2, 3, 4, 5, 6, 7, 8}); },
     [] { return O({8, 7, 6, 5, 4, 3, 2, 1}); }, [] { return O({9, 9, 9, 9, 9, 9, 9, 9}); }, 8},
    {"a polar quaternion is added in cartesian form", [] { return Q(2, 0, 0, 0, POLAR); },
     [] { return I(1); },
     [] {
         double q[4] = {2, 0, 0, 0};
         cartesianquat(q, q);
         return Q(q[0] + 1, q[1], q[2], q[3]);
     },
     1 + 10},
};

// The case's own name in the test list.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class AddRules : public Add, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(AddRules, ScalarPair) {
    const RuleCase& t = GetParam();
    Cell w = t.want();
    DataElement expect = scalar(w);
    // As literals are: each operand also held by the programme's record, so
    // the sum goes into a new block whose cells start as the left operand's.
    DataElement l = scalar(t.x()), r = scalar(t.y());
    DataElement hl = share(l), hr = share(r);
    DataElement res = sum(l, r);
    drop(hl);
    drop(hr);
    EXPECT_TRUE(samevalue(res, expect)) << t.name;
    // The instruction counts 1 plus the rule's flops (conversions included).
    EXPECT_DOUBLE_EQ(flopos, 1 + t.flops) << t.name;
    drop(res);
    drop(expect);
}

INSTANTIATE_TEST_SUITE_P(Pairs, AddRules, ::testing::ValuesIn(rulecases), testvalues::CaseName());

TEST_F(Add, SumIsSymmetricInValueAndKind) {
    // Every pair once in the other order gives the same value and kind.
    for (const RuleCase& t : rulecases) {
        DataElement x = scalar(t.x()), y = scalar(t.y());
        int kx = x.data[0].kind, ky = y.data[0].kind;
        // The representation of these comes from one side.
        if (kx == ky && (kx == KCOMPLEX || kx == KINTEGER)) {
            drop(x);
            drop(y);
            continue;
        }
        DataElement a = sum(share(x), share(y));
        DataElement b = sum(y, x);
        EXPECT_TRUE(samevalue(a, b)) << t.name;
        drop(a);
        drop(b);
    }
}

TEST_F(Add, NamedScalarWrittenInPlaceGivesUpItsName) {
    Cell c = R(1e-15, LOGICAL, NAMED);
    c.name = stringdup("#CT");
    increment(c.name);  // our own hold, to watch the count
    char* name = c.name;
    DataElement l = scalar(c);
    ASSERT_EQ(blockcount(name), 2);
    DataElement res = sum(l, scalar(I(1)));
    EXPECT_EQ(res.data[0].marks & NAMED, 0);
    EXPECT_EQ(res.data[0].name, nullptr);
    EXPECT_EQ(blockcount(name), 1);
    release(name);
    drop(res);
}

// ---------------------------------------------------------------------------
// Extension cases and the shape of the result.

TEST_F(Add, ExtensionCasesGiveTheShapeOfTheExtendedOver) {
    struct Case {
        const char* name;
        DataElement (*l)();
        DataElement (*r)();
        int32_t rank;
        std::vector<int64_t> shape;
        uint32_t shapeflags;
        std::vector<int64_t> values;
    };
    const Case cases[] = {
        {"scalar + vector", [] { return scalar(I(10)); }, [] { return vec({I(1), I(2), I(3), I(4), I(5)}); }, 1,
         {5}, ISVECTOR, {11, 12, 13, 14, 15}},
        {"vector + scalar", [] { return vec({I(1), I(2), I(3), I(4), I(5)}); }, [] { return scalar(I(10)); }, 1,
         {5}, ISVECTOR, {11, 12, 13, 14, 15}},
        {"vector + vector", [] { return vec({I(1), I(2)}); }, [] { return vec({I(10), I(20)}); }, 1, {2},
         ISVECTOR, {11, 22}},
        {"matrix + matrix", [] { return arr({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}); },
         [] { return arr({2, 3}, {I(6), I(5), I(4), I(3), I(2), I(1)}); }, 2, {2, 3}, ISARRAY,
         {7, 7, 7, 7, 7, 7}},
        {"scalar + one-element matrix takes the matrix's shape", [] { return scalar(I(1)); },
         [] { return arr({1, 1}, {I(2)}); }, 2, {1, 1}, ISARRAY | ISONEELEMENT, {3}},
        {"one-element matrix + scalar keeps rank 2", [] { return arr({1, 1}, {I(2)}); },
         [] { return scalar(I(1)); }, 2, {1, 1}, ISARRAY | ISONEELEMENT, {3}},
        {"scalar + one-element vector", [] { return scalar(I(1)); }, [] { return vec({I(2)}); }, 1, {1},
         ISVECTOR | ISONEELEMENT, {3}},
        {"one-element vector + matrix extends the vector", [] { return vec({I(100)}); },
         [] { return arr({2, 2}, {I(1), I(2), I(3), I(4)}); }, 2, {2, 2}, ISARRAY, {101, 102, 103, 104}},
        {"one-element vector + one-element matrix keeps the left's shape", [] { return vec({I(1)}); },
         [] { return arr({1, 1}, {I(2)}); }, 1, {1}, ISVECTOR | ISONEELEMENT, {3}},
    };
    for (const Case& c : cases) {
        // Once with unshared operands (in place) and once with shared ones (a new block).
        for (bool shared : {false, true}) {
            DataElement l = c.l(), r = c.r();
            DataElement hl = share(l), hr = share(r);
            if (!shared) {
                drop(hl);
                drop(hr);
            }
            DataElement res = sum(l, r);
            std::string what = std::string(c.name) + (shared ? " (shared)" : "");
            EXPECT_EQ(res.rank, c.rank) << what;
            EXPECT_EQ(res.flags & (SHAPEFLAGS), c.shapeflags) << what;
            EXPECT_EQ(res.flags & (HASINTEGER | COMPLEXED), uint32_t(HASINTEGER)) << what;
            EXPECT_EQ(res.depth, c.rank == 0 ? 0 : 1) << what;
            ASSERT_EQ(res.count, c.values.size()) << what;
            for (int32_t k = 0; k < res.rank; ++k) EXPECT_EQ(axislength(&res, k), c.shape[k]) << what;
            for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(res.data[i].value.i[0], c.values[i]) << what;
            if (shared) {
                // The other holders still see their old values.
                EXPECT_EQ(blockcount(hl.data), 1) << what;
                EXPECT_EQ(blockcount(hr.data), 1) << what;
                EXPECT_NE(res.data, hl.data) << what;
                EXPECT_NE(res.data, hr.data) << what;
                DataElement l2 = c.l(), r2 = c.r();
                EXPECT_TRUE(samevalue(hl, l2)) << what;
                EXPECT_TRUE(samevalue(hr, r2)) << what;
                drop(l2);
                drop(r2);
                drop(hl);
                drop(hr);
            }
            drop(res);
        }
    }
}

class AddRefusals : public dyadictests::Fixture {};

TEST_F(AddRefusals, ConformabilityErrorsLeaveTheStackAsItWas) {
    refuses({{"ADD", op::ADD}}, {
        {"3 vs 2", [] { return vec({I(1), I(2), I(3)}); }, [] { return vec({I(1), I(2)}); }, 17},
        {"2x3 vs 3", [] { return arr({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}); },
         [] { return vec({I(1), I(2), I(3)}); }, 17},
        {"2x3 vs 3x2", [] { return arr({2, 3}, {I(1), I(2), I(3), I(4), I(5), I(6)}); },
         [] { return arr({3, 2}, {I(1), I(2), I(3), I(4), I(5), I(6)}); }, 17},
        {"characters", [] { return vec({A('a'), A('b')}); }, [] { return scalar(I(1)); }, 17},
        {"an address", [] { return scalar(I(1)); },
         [] {
             DataElement e = scalar(I(1));
             e.flags |= ISADDRESS;
             return e;
         },
         17},
        {"a filler cell", [] { return scalar(F()); }, [] { return vec({I(1), I(2)}); }, 162},
    });
}

TEST_F(Add, NestedCellsUnderFlagsThatDenyThemAre991) {
    // A nested value whose flags do not say so meets a homogeneous loop:
    // the loop meets a nested cell it was not chosen for.
    DataElement l = vec({N(vec({I(1)})), N(vec({I(2)}))});
    const uint32_t flags = l.flags;
    l.flags &= ~(STRUCTURED | ISSTRUCTURE | COMPLEXED);
    keep = true;
    Failure f = fails(l, scalar(I(1)));
    keep = false;
    EXPECT_EQ(f.code, 991);
    EXPECT_EQ(countof(f.err, "991 - "), 1) << f.err;
    base[0].flags = flags;
    drop(base[0]);
    drop(base[1]);
    std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
}

// ---------------------------------------------------------------------------
// Storage: in place, shared, the same block twice, and what the choice means
// for the rules that keep the overwritten cell's representation.

TEST_F(Add, StorageChoice) {
    // Unshared left operand: written in place, the right one released.
    {
        DataElement l = vec({R(1), R(2)}), r = vec({R(3), R(4)});
        Cell* ld = l.data;
        DataElement hr = share(r);
        DataElement res = sum(l, r);
        EXPECT_EQ(res.data, ld);
        EXPECT_EQ(blockcount(hr.data), 1);
        drop(hr);
        drop(res);
    }
    // The same unshared block pushed twice: written into it, one hold given up.
    {
        DataElement l = vec({I(1), I(2), I(3)});
        DataElement r = share(l);
        Cell* d = l.data;
        DataElement res = sum(l, r);
        EXPECT_EQ(res.data, d);
        EXPECT_EQ(blockcount(d), 1);
        EXPECT_EQ(res.data[2].value.i[0], 6);
        drop(res);
    }
    // The same block also held by a variable: a new block, the variable unchanged.
    {
        DataElement v = vec({I(1), I(2), I(3)});
        DataElement l = share(v), r = share(v);
        DataElement res = sum(l, r);
        EXPECT_NE(res.data, v.data);
        EXPECT_EQ(blockcount(v.data), 1);
        EXPECT_EQ(v.data[2].value.i[0], 3);
        EXPECT_EQ(res.data[2].value.i[0], 6);
        drop(res);
        drop(v);
    }
}

TEST_F(Add, OverwrittenCellGivesTheRepresentation) {
    // 0 + T F: written into the unshared right operand, its truth values stay;
    // shared, the new block takes the left operand's representation.
    for (bool shared : {false, true}) {
        DataElement r = vec({I(1, BOOLEAN), I(0, BOOLEAN)});
        DataElement h = share(r);
        if (!shared) drop(h);
        DataElement res = sum(scalar(I(0)), r);
        uint16_t want = shared ? NUMBER : BOOLEAN;
        EXPECT_EQ(res.data[0].representation, want);
        EXPECT_EQ(res.data[1].representation, want);
        if (shared) drop(h);
        drop(res);
    }
    // Complex + complex of the same shape: the source is the right cell when
    // the result goes into the right operand's block.
    for (bool leftshared : {false, true}) {
        DataElement l = vec({P(1, 0), P(2, 0)}), r = vec({C(1, 0), C(1, 0)});
        DataElement h = share(l);
        if (!leftshared) drop(h);
        DataElement res = sum(l, r);
        uint16_t want = leftshared ? NUMBER : POLAR;
        EXPECT_EQ(res.data[0].representation, want);
        if (want == NUMBER) EXPECT_DOUBLE_EQ(res.data[1].value.d[0], 3.0);
        else EXPECT_DOUBLE_EQ(res.data[1].value.d[0], 3.0);  // magnitude 3, angle 0
        if (leftshared) drop(h);
        drop(res);
    }
}

// ---------------------------------------------------------------------------
// Result flags.

TEST_F(Add, ResultFlags) {
    struct Case {
        const char* name;
        DataElement (*l)();
        DataElement (*r)();
        uint32_t want;  // kind bits and COMPLEXED
    };
    const Case cases[] = {
        {"integers + a real: reals only", [] { return vec({I(1), I(2)}); }, [] { return scalar(R(0.5)); },
         HASREAL},
        {"integers and reals come out", [] { return vec({I(1), I(INT64_MAX)}); }, [] { return scalar(I(INT64_MAX)); },
         HASINTEGER | HASREAL | COMPLEXED},
        {"a one-cell result is never COMPLEXED", [] { return vec({I(INT64_MAX)}); },
         [] { return vec({I(INT64_MAX)}); }, HASREAL},
        {"mixed kinds in, one kind out", [] { return vec({I(1), R(2)}); }, [] { return scalar(R(1)); }, HASREAL},
        {"mixed kinds in and out", [] { return vec({I(1), C(1, 1), Q(1, 1, 1, 1)}); },
         [] { return scalar(I(1)); }, HASINTEGER | HASCOMPLEX | HASQUATERNION | COMPLEXED},
    };
    for (const Case& c : cases) {
        DataElement res = sum(c.l(), c.r());
        EXPECT_EQ(res.flags & (KINDFLAGS | COMPLEXED), c.want) << c.name;
        drop(res);
    }
    // ISPROBABLE from either side; HASFILE never.
    DataElement l = vec({I(1), I(2)});
    l.flags |= ISPROBABLE | HASFILE;
    DataElement res = sum(scalar(I(1)), l);
    EXPECT_TRUE(res.flags & ISPROBABLE);
    EXPECT_FALSE(res.flags & HASFILE);
    drop(res);
    DataElement r = scalar(I(1));
    r.flags |= ISPROBABLE;
    res = sum(vec({I(1), I(2)}), r);
    EXPECT_TRUE(res.flags & ISPROBABLE);
    drop(res);
}

// ---------------------------------------------------------------------------
// Nested cells.

TEST_F(Add, NestedCellsRecurse) {
    // (1 2) 3 + 10 gives (11 12) 13.
    DataElement l = vec({N(vec({I(1), I(2)})), I(3)});
    DataElement res = sum(l, scalar(I(10)));
    DataElement want = vec({N(vec({I(11), I(12)})), I(13)});
    EXPECT_TRUE(samevalue(res, want));
    EXPECT_EQ(res.depth, 2);
    drop(res);
    // 10 + (1 2) 3 likewise; two nested values of one shape add cell by cell.
    res = sum(scalar(I(10)), vec({N(vec({I(1), I(2)})), I(3)}));
    EXPECT_TRUE(samevalue(res, want));
    drop(res);
    drop(want);
    res = sum(vec({N(vec({I(1), I(2)})), N(vec({R(0.5)}))}),
              vec({N(vec({I(10), I(20)})), N(vec({I(1), I(2), I(3)}))}));
    want = vec({N(vec({I(11), I(22)})), N(vec({R(1.5), R(2.5), R(3.5)}))});
    EXPECT_TRUE(samevalue(res, want));
    drop(res);
    drop(want);
}

TEST_F(Add, NestedScalarOnTheLeftOfAVector) {
    // An enclosed (1 2) + 10 20 30: every cell meets the nested value.
    DataElement l = scalar(N(vec({I(1), I(2)})));
    DataElement res = sum(l, vec({I(10), I(20), I(30)}));
    DataElement want = vec({N(vec({I(11), I(12)})), N(vec({I(21), I(22)})), N(vec({I(31), I(32)}))});
    // Written into the unshared right operand: the nested cells keep the
    // representation of the integers they overwrite.
    for (uint32_t i = 0; i < 3; ++i) want.data[i].representation = NUMBER;
    EXPECT_TRUE(samevalue(res, want));
    EXPECT_EQ(res.depth, 2);
    drop(res);
    drop(want);
}

TEST_F(Add, NestedValueHeldByAVariableIsUnchanged) {
    DataElement v = vec({N(vec({I(1), I(2)})), N(vec({O({1, 0, 0, 0, 0, 0, 0, 0})})), I(3)});
    DataElement copy = vec({N(vec({I(1), I(2)})), N(vec({O({1, 0, 0, 0, 0, 0, 0, 0})})), I(3)});
    const DataElement& inner = sub(v.data[0]);
    int64_t innercount = blockcount(inner.data);
    DataElement res = sum(share(v), scalar(I(1)));
    EXPECT_TRUE(samevalue(v, copy));
    EXPECT_EQ(blockcount(v.data), 1);
    EXPECT_EQ(blockcount(inner.data), innercount);
    EXPECT_EQ(octo(sub(res.data[1]).data[0])[0], 2.0);
    drop(res);
    drop(v);
    drop(copy);
}

TEST_F(AddRefusals, ErrorsInNestedCellsLeaveTheStackAsItWas) {
    refuses({{"ADD", op::ADD}}, {
        {"nested vectors of different lengths", [] { return vec({I(1), N(vec({I(1), I(2)}))}); },
         [] { return vec({I(1), N(vec({I(1), I(2), I(3)}))}); }, 17},
        {"a nested cell with a filler", [] { return vec({I(1), N(vec({I(1), I(2)}))}); },
         [] { return vec({I(1), F()}); }, 162},
        {"a filler deep inside", [] { return vec({N(vec({I(1), N(vec({F()}))}))}); },
         [] { return scalar(I(1)); }, 162},
        {"an octonion before the failing cell", [] { return vec({O({1, 2, 3, 4, 5, 6, 7, 8}), N(vec({I(1), I(2)}))}); },
         [] { return vec({I(1), N(vec({I(1), I(2), I(3)}))}); }, 17},
        // After cells that an unshared operand would have taken in place.
        {"a late error after cells written in place", [] { return vec({R(1), R(2), N(vec({I(1), I(2)}))}); },
         [] { return vec({R(10), R(20), N(vec({I(1), I(2), I(3)}))}); }, 17},
    });
}

TEST_F(Add, EmptyOperandInANestedCell) {
    // An empty right operand leaves the left; an empty left gives the right.
    DataElement empty;
    makeemptyvector(&empty);
    DataElement res = sum(vec({N(vec({I(1), I(2)})), N(empty)}), scalar(I(1)));
    EXPECT_EQ(sub(res.data[0]).data[1].value.i[0], 3);
    const DataElement& e = sub(res.data[1]);
    EXPECT_EQ(e.rank, 0);
    EXPECT_EQ(e.data[0].value.i[0], 1);
    drop(res);
    makeemptyvector(&empty);
    res = sum(vec({I(1), I(2)}), empty, 0);
    EXPECT_EQ(res.count, 2u);
    drop(res);
}

// Nesting deeper than the recursion allows is error 806, not a native overflow.
DataElement deep(int levels) {
    DataElement e = scalar(I(1));
    for (int k = 0; k < levels; ++k) e = vec({N(e)});
    return e;
}

TEST_F(Add, DeepNesting) {
    // A scalar partner takes one entry per level: as many levels as entries
    // are left above the right operand (here 1,500).
    DataElement* savebase = base;
    base = stacktop - 1501;
    const int room = static_cast<int>(stacktop - (base + 1));
    DataElement res = sum(deep(room), scalar(I(1)));
    EXPECT_EQ(res.depth, room);
    drop(res);
    Failure f = fails(deep(room + 1), scalar(I(1)));
    base = savebase;
    EXPECT_EQ(f.code, 806);
    EXPECT_EQ(countof(f.err, "806 - stack full."), 1) << f.err;
}

TEST_F(Add, NestingBoundedByTheDataStack) {
    // Near the end of the data stack there is room for few levels only.
    DataElement* top = stacktop;
    DataElement* savebase = base;
    base = top - 1;
    Failure f = fails(deep(3), scalar(I(1)));
    EXPECT_EQ(f.code, 806);
    base = top - 4;
    DataElement res = sum(deep(3), scalar(I(1)));
    EXPECT_EQ(res.depth, 3);
    drop(res);
    f = fails(deep(4), scalar(I(1)));
    EXPECT_EQ(f.code, 806);
    base = savebase;
}

// ---------------------------------------------------------------------------
// The frame's hooks for rules of other functions: a rule that fails on a
// value (so late in a homogeneous loop), and pairs refused with 994.

void failing(DataElement** psp, DataElement* record, DataElement* quads, int mode);

struct FailingOp : scalar::DyadicRule {
    static constexpr uint32_t refuse = ISADDRESS;
    static constexpr bool tolerant = false;
    static constexpr bool scalarfirst = false;
    static constexpr int16_t partner(int k) { return k == KINTEGER ? 0 : 162; }
    template <int KL, int KR>
    static constexpr bool defined() { return KL == KINTEGER && KR == KINTEGER; }
    template <int KL, int KR>
    static constexpr bool canfail() { return true; }
    template <int KL, int KR>
    static constexpr int16_t norule() { return (KL == KREAL || KR == KREAL) ? 994 : 162; }
    // L - R, except that a left 13 is error 149.
    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const scalar::RuleCtx& c, uint64_t&) {
        if (x.value.i[0] == 13) scalar::ruleerror(149, c);
        scalar::putinteger(out, x.value.i[0] - y.value.i[0], NUMBER, 0);
        return HASINTEGER;
    }
};
constexpr dyadicframe::DyadicOp failingop = dyadicframe::makeop<FailingOp>(&failing);
void failing(DataElement** psp, DataElement* record, DataElement* quads, int mode) {
    dyadicframe::run(failingop, psp, record, quads, mode);
}

class Hooks : public dyadictests::SplitFixture {};

TEST_F(Hooks, RuleErrorsAndRefusals) {
    // Each case split and serial: the unshared left operand keeps its values.
    refuses({{"failing", op::ADD, failing}}, {
        {"a late cell fails", [] { return vec(cells(50, [](int i) { return I(i == 40 ? 13 : i + 100); })); },
         [] { return scalar(I(1)); }, 149},
        {"the first cell fails", [] { return vec(cells(50, [](int i) { return I(i == 0 ? 13 : i); })); },
         [] { return vec(cells(50, [](int i) { return I(i); })); }, 149},
        {"inside a nested cell", [] { return vec(cells(50, [](int i) { return i == 30 ? N(vec({I(1), I(13)})) : I(i + 100); })); },
         [] { return scalar(I(1)); }, 149},
        {"a real pair is refused with the function's code", [] { return vec(cells(50, [](int i) { return R(i); })); },
         [] { return scalar(I(1)); }, 994},
        {"a real cell among integers", [] { return vec(cells(50, [](int i) { return i == 20 ? R(i) : I(i + 100); })); },
         [] { return scalar(I(1)); }, 994},
        {"a real partner of a nested cell", [] { return vec({N(vec({I(1)})), I(2)}); }, [] { return scalar(R(1)); },
         162},
    }, {5, 1});
}

// ---------------------------------------------------------------------------
// The split: every result, flag and error is the one of the serial run.

class AddSplit : public Add {
protected:
    void SetUp() override {
        Add::SetUp();
        startcoprocessors(5, quads[0]);
        ASSERT_EQ(processors, 5);
        MIN_PARALLEL = 5;
    }
    void TearDown() override {
        wait_for_coprocessors();
        Add::TearDown();
        stopcoprocessors();
    }
    // The sum once split and once serial.
    void compare(DataElement (*l)(), DataElement (*r)(), const std::string& name) {
        processors = 5;
        DataElement a = sum(l(), r());
        processors = 1;
        DataElement b = sum(l(), r());
        processors = 5;
        EXPECT_TRUE(samevalue(a, b)) << name;
        drop(a);
        drop(b);
    }
};

TEST_F(AddSplit, SameResultsAsSerial) {
    struct Case {
        const char* name;
        DataElement (*l)();
        DataElement (*r)();
    };
    const Case cases[] = {
        {"reals, same shape", [] { return vec(cells(50, [](int i) { return R(i * 0.5); })); },
         [] { return vec(cells(50, [](int i) { return R(-i * 0.25); })); }},
        {"integers overflowing only in later slices",
         [] { return vec(cells(50, [](int i) { return I(i < 30 ? i : INT64_MAX); })); },
         [] { return scalar(I(INT64_MAX)); }},
        {"scalar + integers", [] { return scalar(I(7)); }, [] { return vec(cells(23, [](int i) { return I(i); })); }},
        {"mixed kinds", [] { return vec(cells(40, [](int i) { return i % 3 ? I(i) : C(i, 1); })); },
         [] { return scalar(R(0.5)); }},
        {"nested cells", [] { return vec(cells(30, [](int i) { return i % 4 ? I(i) : N(vec({I(i), R(1)})); })); },
         [] { return vec(cells(30, [](int i) { return I(i); })); }},
        {"octonions", [] { return vec(cells(20, [](int i) { return O({double(i), 1, 2, 3, 4, 5, 6, 7}); })); },
         [] { return vec(cells(20, [](int i) { return Q(i, 1, 1, 1); })); }},
        {"complex forms", [] { return vec(cells(20, [](int i) { return i % 2 ? P(i, 0.5) : C(i, 1); })); },
         [] { return vec(cells(20, [](int i) { return i % 3 ? C(1, i) : P(1, i); })); }},
    };
    for (const Case& c : cases) {
        compare(c.l, c.r, c.name);
        // Unshared and shared operands choose different blocks; both compared.
        DataElement (*lf)() = c.l;
        processors = 5;
        DataElement l = lf(), hl = share(l);
        DataElement a = sum(l, c.r());
        processors = 1;
        DataElement l2 = lf(), hl2 = share(l2);
        DataElement b = sum(l2, c.r());
        processors = 5;
        EXPECT_TRUE(samevalue(a, b)) << c.name << " (shared)";
        drop(a);
        drop(b);
        drop(hl);
        drop(hl2);
    }
}

class AddSplitRefusals : public dyadictests::SplitFixture {};

TEST_F(AddSplitRefusals, ErrorsAreReportedOnceWithTheStackAsItWas) {
    // The first failing cell decides the error, whichever slice meets it.
    auto nested = [] { return vec(cells(50, [](int) { return N(vec({I(1), I(2), I(3)})); })); };
    refuses({{"ADD", op::ADD}}, {
        {"in a coprocessor's slice", [] { return vec(cells(50, [](int i) { return i == 40 ? N(vec({I(1), I(2)})) : I(i); })); },
         nested, 17},
        {"in the main thread's slice and a later one",
         [] { return vec(cells(50, [](int i) { return i == 1 ? N(vec({I(1), I(2)})) : i == 45 ? F() : I(i); })); },
         nested, 17},
        {"a filler first, a nesting error later",
         [] { return vec(cells(50, [](int i) { return i == 2 ? F() : i > 20 ? N(vec({I(1), I(2)})) : I(i); })); },
         nested, 162},
    }, {5, 1});
}

TEST_F(AddSplit, DeepNestingOnACoprocessor) {
    // The same bound on every thread: what the data stack leaves above the operands.
    static int levels;
    DataElement* savebase = base;
    base = stacktop - 1501;
    const int room = static_cast<int>(stacktop - (base + 1));
    for (int P : {5, 1}) {
        processors = P;
        levels = room - 1;
        DataElement res = sum(vec(cells(20, [](int i) { return i == 15 ? N(deep(levels)) : I(i); })),
                              scalar(I(1)));
        EXPECT_EQ(res.depth, room) << "P=" << P;
        drop(res);
        levels = room;
        Failure f = fails(vec(cells(20, [](int i) { return i == 15 ? N(deep(levels)) : I(i); })), scalar(I(1)));
        EXPECT_EQ(f.code, 806) << "P=" << P;
    }
    base = savebase;
    processors = 5;
}

TEST_F(AddSplit, PendingJobHoldingAnOperandsBlock) {
    // A split job parks its consumed operand until the join; a later small
    // sum of that operand's block must see the count the serial run sees
    // (written into the unshared right operand: its truth value stays).
    for (int P : {5, 1}) {
        processors = P;
        DataElement x = scalar(I(1, BOOLEAN));
        base[0] = vec(cells(50, [](int i) { return I(i); }));
        base[1] = share(x);
        DataElement* sp = &base[1];
        add(&sp, &record, quads[0], 0);
        base[1] = scalar(I(0));
        base[2] = x;
        sp = &base[2];
        add(&sp, &record, quads[0], 0);
        wait_for_coprocessors();
        EXPECT_EQ(sp, &base[1]);
        EXPECT_EQ(base[1].data[0].representation, BOOLEAN) << "P=" << P;
        EXPECT_EQ(base[0].data[49].value.i[0], 50);
        drop(base[0]);
        drop(base[1]);
        std::memset(static_cast<void*>(base), 0, 3 * sizeof(DataElement));
    }
    processors = 5;
}

TEST_F(AddSplit, NotSplitAtTheThreshold) {
    // n equal to MIN_PARALLEL stays serial: no job is left pending.
    MIN_PARALLEL = 10;
    for (int n : {10, 11}) {
        base[0] = vec(cells(n, [](int i) { return I(i); }));
        base[1] = scalar(I(1));
        DataElement* sp = &base[1];
        add(&sp, &record, quads[0], 0);
        EXPECT_EQ(jobpending(), n == 11);
        wait_for_coprocessors();
        EXPECT_EQ(base[0].data[n - 1].value.i[0], n);
        drop(base[0]);
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
    }
}

}  // namespace

}  // namespace test_dyadic
}  // namespace
