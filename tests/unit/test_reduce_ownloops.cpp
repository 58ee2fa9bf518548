// REDUCE's own loops: ADD, SUBTRACT, MULTIPLY and DIVIDE over simple cells
// give the results of their own formulas (which differ from the dyadic
// functions in places: integer runs in double, integer quotients real, plain
// IEEE products, ADD over several kinds stored in the narrowest kind), with
// their floating-point operation counts, whatever the cells' representation
// and marks. Also the double release of empty nested runs.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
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
namespace test_reduce_ownloops {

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


// REDUCELASTAXIS reads a matrix a row at a time, all runs side by side. Its
// results must be those of every run walked alone in its own order: the same
// runs laid out as the first axis of the transposed value, which REDUCE walks
// one run at a time. Random matrices of every own kind, with the awkward
// values (NaN, infinities, -0, integers past 2^53 and 2^63, polar cells),
// compared bit for bit (every NaN as one), with their flags and operation
// counts.

// The components of a numeric cell as stored, bit for bit.
std::vector<uint64_t> bitsof(const Cell& c) {
    std::vector<double> d;
    switch (c.kind) {
        case KINTEGER: return {static_cast<uint64_t>(c.value.i[0])};
        case KREAL: d = {c.value.d[0]}; break;
        case KCOMPLEX: d = {c.value.d[0], c.value.d[1]}; break;
        case KQUATERNION: d = {c.re, c.value.d[0], c.value.d[1], c.value.d[2]}; break;
        case KOCTONION: d.assign(static_cast<const double*>(c.value.p[0]), static_cast<const double*>(c.value.p[0]) + 8); break;
        default: break;
    }
    std::vector<uint64_t> b(d.size());
    if (!d.empty()) std::memcpy(b.data(), d.data(), d.size() * sizeof(double));
    return b;
}

// The same with every NaN as one: a NaN's sign and payload are not part of a
// result (the rows loop and a run walked alone may compile a product's
// operands in either order).
std::vector<uint64_t> valuebitsof(const Cell& c) {
    std::vector<uint64_t> b = bitsof(c);
    if (c.kind == KINTEGER) return b;
    for (uint64_t& x : b)
        if (std::isnan(std::bit_cast<double>(x))) x = std::bit_cast<uint64_t>(double(NAN));
    return b;
}

// A copy of a cell with an octonion block of its own.
Cell owncopy(const Cell& c) {
    if (c.kind != KOCTONION) return c;
    std::array<double, 8> a;
    std::memcpy(a.data(), c.value.p[0], sizeof a);
    return octcell(a, c.representation);
}

enum Fill { INTEGERS, REALS, COMPLEXES, QUATERNIONS, OCTONIONS, MIXEDKINDS };

struct Cells {
    std::mt19937_64 g;
    explicit Cells(uint64_t seed) : g(seed) {}
    uint64_t pick(uint64_t n) { return g() % n; }
    // A real of any magnitude, now and then an awkward one.
    double real() {
        static const double odd[] = {NAN, INF, -INF, -0.0, 0.0, 1.0, -1.0, 0x1p53 + 2, 1e308, -1e-308};
        if (pick(8) == 0) return odd[pick(std::size(odd))];
        return std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(g), static_cast<int>(pick(80)) - 40);
    }
    int64_t integer() {
        static const int64_t odd[] = {INT64_MAX, INT64_MIN, BIG, -BIG, (int64_t(1) << 53) + 1, 0, 1, -1};
        if (pick(4) == 0) return odd[pick(std::size(odd))];
        return static_cast<int64_t>(g() >> pick(64));
    }
    // A component, zero now and then (the products take shortcuts for zero parts).
    double part() { return pick(4) == 0 ? 0.0 : real(); }
    Cell cell(Fill f) {
        switch (f) {
            case INTEGERS: return pick(5) == 0 ? I(static_cast<int64_t>(pick(2)), BOOLEAN) : I(integer());
            case REALS: return R(real());
            case COMPLEXES:
                if (pick(4) == 0) return C(std::fabs(real()), std::uniform_real_distribution<double>(-3, 3)(g), POLAR);
                return C(part(), part());
            case QUATERNIONS: return Q(part(), part(), part(), part());
            case OCTONIONS: {
                std::array<double, 8> a;
                for (double& x : a) x = part();
                return octcell(a, NUMBER);
            }
            default: return cell(static_cast<Fill>(pick(MIXEDKINDS)));
        }
    }
};

// The runs of a value of the given shape along its last axis, run r's cell
// j made by cellof(r, j) (j from the first row on), reduced with f by
// REDUCELASTAXIS, and the same runs laid out along the first axis of the
// transposed value, which REDUCE walks one run at a time: the same cells,
// flags and counts, bit for bit but for NaNs. Returns the result's cells
// (the bits of their components).
template <class CellOf>
std::vector<std::vector<uint64_t>> rowsmatchalone(uint16_t f, const std::vector<int64_t>& shape, CellOf cellof) {
    // Run r, cell j: cell r + m j here, cell j + n r in the transposed value.
    const uint64_t n = static_cast<uint64_t>(shape.back());
    uint64_t m = 1;
    for (size_t a = 0; a + 1 < shape.size(); ++a) m *= static_cast<uint64_t>(shape[a]);
    std::vector<Cell> cells(n * m), transposed(n * m);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t r = 0; r < m; ++r) {
            cells[r + m * j] = cellof(r, j);
            transposed[j + n * r] = owncopy(cells[r + m * j]);
        }
    std::vector<int64_t> tshape{shape.back()};
    tshape.insert(tshape.end(), shape.begin(), shape.end() - 1);
    Reduced rows = reduced(f, shape, cells, true);
    Reduced alone = reduced(f, tshape, transposed);
    std::vector<std::vector<uint64_t>> out;
    EXPECT_EQ(rows.error, 0);
    EXPECT_EQ(alone.error, 0);
    if (rows.error || alone.error) return out;
    EXPECT_TRUE(samevalue(rows.value.e, alone.value.e));
    EXPECT_EQ(rows.flops, alone.flops);
    for (uint32_t i = 0; i < alone.value.e.count; ++i) {
        out.push_back(bitsof(rows.value.e.data[i]));
        EXPECT_EQ(valuebitsof(rows.value.e.data[i]), valuebitsof(alone.value.e.data[i])) << "cell " << i;
    }
    return out;
}

TEST(ReduceOwnLoops, LastAxisRowsMatchRunsWalkedAlone) {
    const std::vector<std::vector<int64_t>> shapes = {{2, 3}, {5, 4}, {17, 33}, {3, 1}, {1, 6}, {4, 3, 5}, {2, 6, 2}};
    const struct {
        Fill fill;
        std::vector<uint16_t> functions;
    } kinds[] = {
        {INTEGERS, {op::ADD, op::SUBTRACT, op::MULTIPLY, op::DIVIDE}},
        {REALS, {op::ADD, op::SUBTRACT, op::MULTIPLY, op::DIVIDE}},
        {COMPLEXES, {op::ADD, op::SUBTRACT, op::MULTIPLY, op::DIVIDE}},
        {QUATERNIONS, {op::ADD, op::SUBTRACT, op::MULTIPLY, op::DIVIDE}},
        {OCTONIONS, {op::ADD, op::SUBTRACT, op::MULTIPLY, op::DIVIDE}},
        {MIXEDKINDS, {op::ADD}},
    };
    Cells gen(20261215);
    for (const auto& k : kinds)
        for (uint16_t f : k.functions)
            for (const auto& shape : shapes) {
                SCOPED_TRACE("kind " + std::to_string(k.fill) + " function " + std::to_string(f) + " shape " +
                             std::to_string(shape.front()) + "x..x" + std::to_string(shape.back()));
                rowsmatchalone(f, shape, [&](uint64_t, uint64_t) { return gen.cell(k.fill); });
            }
}

// Folds over NaNs: runs whose partial results come to hold a NaN at
// different rows (or never), NaNs of both signs and of many payloads,
// signaling ones too, zero factors among them, complex cells of a NaN real
// part and a zero imaginary one; long runs and many runs side by side. The
// rows loop and the runs walked alone give the same cells and counts (every
// NaN as one), and with four coprocessors splitting whatever they take
// (MIN_PARALLEL 2) the same cells as serial, bit for bit.
TEST(ReduceOwnLoops, NaNFoldsAlikeSerialAndSplit) {
    const std::vector<std::vector<int64_t>> shapes = {{3, 3000}, {40, 250}, {700, 12}, {5, 4, 100}};
    const std::vector<uint16_t> all = {op::ADD, op::SUBTRACT, op::MULTIPLY, op::DIVIDE};
    // REALPARTS: complex cells whose imaginary part is 0.
    constexpr int REALPARTS = MIXEDKINDS + 1;
    const struct {
        int fill;
        std::vector<uint16_t> functions;
    } kinds[] = {
        {REALS, all}, {COMPLEXES, all}, {REALPARTS, all}, {QUATERNIONS, all}, {OCTONIONS, all}, {MIXEDKINDS, {op::ADD}},
    };
    std::mt19937_64 g;
    auto pick = [&](uint64_t k) { return g() % k; };
    auto nan = [&] {
        uint64_t payload = g() & ((uint64_t(1) << 51) - 1);
        const bool quiet = pick(4) != 0;
        if (!quiet && !payload) payload = 1;
        return std::bit_cast<double>((pick(2) ? uint64_t(1) << 63 : 0) | 0x7ff0000000000000 |
                                     (quiet ? uint64_t(1) << 51 : 0) | payload);
    };
    // A part: a NaN (where they may come), a zero now and then, else a number near 1.
    auto part = [&](bool nans) {
        const uint64_t k = pick(60);
        if (nans && k < 2) return nan();
        if (k == 2) return pick(2) ? 0.0 : -0.0;
        static const double near1[] = {0.5, 1.5, -1.0, 2.0, -0.75, 1.0};
        return near1[pick(std::size(near1))];
    };
    auto cell = [&](int f, bool nans) -> Cell {
        switch (f) {
            case REALS: return R(part(nans));
            case COMPLEXES: return C(part(nans), pick(3) ? part(nans) : 0.0);
            case REALPARTS: return C(nans && pick(2) ? nan() : part(nans), 0.0);
            case QUATERNIONS: return Q(part(nans), part(nans), part(nans), pick(3) ? part(nans) : 0.0);
            case OCTONIONS: {
                std::array<double, 8> a;
                for (double& x : a) x = part(nans);
                return octcell(a, NUMBER);
            }
            default:
                switch (pick(4)) {
                    case 0: return I(static_cast<int64_t>(pick(5)) - 2);
                    case 1: return C(part(false), part(false));
                    default: return R(part(nans));
                }
        }
    };
    std::vector<std::vector<std::vector<uint64_t>>> serial;
    for (bool split : {false, true}) {
        const int64_t threshold = MIN_PARALLEL;
        if (split) {
            startcoprocessors(4, quads[0]);
            ASSERT_EQ(processors, 4) << "the threads could not be started";
            MIN_PARALLEL = 2;
        }
        g.seed(20270317);
        size_t k = 0;
        for (const auto& kind : kinds)
            for (uint16_t f : kind.functions)
                for (const auto& shape : shapes) {
                    SCOPED_TRACE("kind " + std::to_string(kind.fill) + " function " + std::to_string(f) + " shape " +
                                 std::to_string(shape.front()) + "x..x" + std::to_string(shape.back()) +
                                 (split ? " split" : ""));
                    const uint64_t n = static_cast<uint64_t>(shape.back());
                    // The row from which run r meets NaNs: the first, late, none, any.
                    auto from = [&](uint64_t r) -> uint64_t {
                        return r % 4 == 0 ? 0 : r % 4 == 1 ? n - n / 4 : r % 4 == 2 ? n : r * 7919 % n;
                    };
                    auto cells = rowsmatchalone(f, shape,
                                                [&](uint64_t r, uint64_t j) { return cell(kind.fill, j >= from(r)); });
                    if (!split) serial.push_back(cells);
                    else EXPECT_EQ(cells, serial[k]);
                    ++k;
                }
        if (split) {
            MIN_PARALLEL = threshold;
            stopcoprocessors();
        }
    }
}

// A cell that is not a number in a mixed matrix: the error of the first such
// cell in the runs' own order, and the argument as it was.
TEST(ReduceOwnLoops, LastAxisRowsRefuseWhatTheRunsRefuse) {
    for (bool last : {false, true}) {
        SCOPED_TRACE(last);
        Reduced r = reduced(op::ADD, {3, 2}, {I(1), R(2.5), C(1, 1), fillercell(), I(5), R(0.5)}, last);
        EXPECT_EQ(r.error, 994);
        EXPECT_EQ(r.value.e.count, 6u);
        EXPECT_EQ(r.value.e.rank, 2);
    }
    // Also where every run holds a NaN long before the cell: the rows loop
    // stops there, and the runs walked on refuse it.
    const uint64_t m = 100, n = 300;
    std::vector<Cell> cells;
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t r = 0; r < m; ++r) cells.push_back(j == 2 ? R(NAN) : j % 2 ? I(1) : C(0.5, 1));
    cells[1 + m * 250] = fillercell();
    Reduced r = reduced(op::ADD, {int64_t(m), int64_t(n)}, cells, true);
    EXPECT_EQ(r.error, 994);
    EXPECT_EQ(r.value.e.count, m * n);
}

}  // namespace

}  // namespace test_reduce_ownloops
}  // namespace
