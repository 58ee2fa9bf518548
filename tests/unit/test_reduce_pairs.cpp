// REDUCE and REDUCELASTAXIS compute the pairs of a function without an own
// loop without the stack (the frame folds cells into a partial result), and
// through the stack once a pair needs the driver. Over random arguments of
// every kind, shape and mixture, nested and erroneous ones included, for
// every dyadic scalar function REDUCE takes, both ways must leave the same
// result (cells, kinds, representations, marks, flags, depth), the same error
// with the same report and the argument as it was, and the same counters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/exception.h"
#include "structural/structural.h"
#include "testvalues.h"

namespace {
namespace test_reduce_pairs {

namespace {

using namespace testvalues;

// The kinds of argument, by their cells.
enum Profile {
    INTEGERS, BOOLEANS, REALS, COMPLEXES, QUATERNIONS, OCTONIONS, ASCII, UNICODE,  // one kind each
    MIXED,    // simple cells of two or three kinds (COMPLEXED)
    NESTED,   // nested cells among simple ones
    PROFILES
};
const char* const PROFILENAMES[PROFILES] = {"integers", "booleans", "reals", "complex", "quaternions",
                                            "octonions", "characters", "16-bit characters", "mixed", "nested"};

// A permanent name, as named constants have: cells of arrays keep it.
char* constantname() {
    static char* name = [] {
        char* s = static_cast<char*>(newpermanent(4));
        std::memcpy(s, "#K", 3);
        return s;
    }();
    return name;
}

// The value a Val holds, taken over.
DataElement taken(Val&& v) { return std::exchange(v.e, DataElement{}); }

// Random arguments, the same one again for the same seed.
struct Maker {
    std::mt19937_64 g;
    explicit Maker(uint64_t seed) : g(seed) {}

    int pick(int n) { return static_cast<int>(g() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    int64_t integer() {
        static const int64_t odd[] = {INT64_MAX, INT64_MIN, int64_t(1) << 62, -(int64_t(1) << 53) - 1, 1000003};
        return chance(8) ? odd[pick(5)] : pick(19) - 9;
    }
    // A NaN of either sign: which one a pair gives depends on the order of
    // its operations' operands.
    double nan() { return chance(50) ? NAN : -NAN; }
    double real() {
        static const double odd[] = {0.0, -0.0, HUGE_VAL, -HUGE_VAL, NAN, -NAN, 1e308, -1e-310, 0.5, 1.0, 2.0};
        if (chance(15)) return odd[pick(11)];
        return (pick(4001) - 2000) / 250.0;
    }
    // A part of a complex or hypercomplex cell, now and then a NaN.
    double small() { return chance(4) ? nan() : (pick(41) - 20) / 4.0; }

    Cell simple(int kind) {
        Cell c{};
        switch (kind) {
            case INTEGERS: c = intcell(integer(), NUMBER, chance(10) ? PROBABLE : 0); break;
            case BOOLEANS: c = intcell(pick(2), BOOLEAN); break;
            case REALS: c = realcell(real(), NUMBER, chance(5) ? PROBABLE : 0); break;
            case COMPLEXES:
                if (chance(25)) c = complexcell(std::fabs(small()) + 0.25, small() / 2, POLAR, chance(50) ? DEGREES : 0);
                else c = complexcell(small(), chance(10) ? 0.0 : small(), chance(50) ? CARTESIAN : NUMBER);
                break;
            case QUATERNIONS: c = quatcell(small(), small(), small(), small(), chance(50) ? CARTESIAN : NUMBER); break;
            case OCTONIONS: {
                double o[8];
                for (double& x : o) x = chance(30) ? 0.0 : small();
                c = octcell(o, chance(50) ? CARTESIAN : NUMBER);
                break;
            }
            case ASCII: c = charcell(static_cast<unsigned char>('a' + pick(26))); break;
            default: c = unicodecell(static_cast<uint16_t>(0x3b1 + pick(20))); break;
        }
        // Now and then a named constant's cell (arrays keep its name).
        if (chance(4) && kind != QUATERNIONS && kind != OCTONIONS) {
            c.marks |= NAMED;
            c.name = constantname();
        }
        return c;
    }

    // A nested value: a short vector of numbers (one kind or mixed), a
    // scalar, characters, an empty vector, or a vector holding nested cells.
    DataElement inner(int depth) {
        const int shape = pick(10);
        if (shape == 0) {
            Val v = make({simple(pick(6))}, {});
            if (chance(50)) v.e.flags |= ISPROBABLE;
            return taken(std::move(v));
        }
        if (shape == 1) return taken(make({}, {0}));
        const int n = 1 + pick(6);
        const int k = shape == 2 ? ASCII : pick(6);
        std::vector<Cell> cells;
        for (int i = 0; i < n; ++i) {
            if (shape == 3 && depth < 2 && chance(40)) cells.push_back(subcell(inner(depth + 1)));
            else cells.push_back(simple(chance(20) ? pick(6) : k));
        }
        Val v = make(std::move(cells));
        if (chance(15)) v.e.flags |= ISPROBABLE;
        return taken(std::move(v));
    }

    Cell cell(int profile, const int* mixture) {
        if (profile == MIXED) return simple(mixture[pick(3)]);
        if (profile == NESTED) return chance(60) ? subcell(inner(0)) : simple(mixture[pick(3)]);
        return simple(profile);
    }

    // A vector, a matrix or a rank-3 array (axes of length 0 now and then).
    std::vector<int64_t> shape() {
        switch (pick(6)) {
            case 0: case 1: case 2: return {pick(9)};
            case 3: case 4: return {pick(5), pick(5)};
            default: return {1 + pick(3), pick(3), 1 + pick(3)};
        }
    }

    DataElement argument(int profile) {
        std::vector<int64_t> s = shape();
        int64_t n = 1;
        for (int64_t x : s) n *= x;
        const int mixture[3] = {pick(8), pick(8), pick(6)};
        std::vector<Cell> cells;
        for (int64_t i = 0; i < n; ++i) cells.push_back(cell(profile, mixture));
        return taken(make(std::move(cells), s));
    }
};

// What a reduction left behind.
struct Outcome {
    Val value;
    int error = 0;
    std::string report;
    double operations = 0, flopos = 0, flops = 0, totalflops = 0;
};

// The reduction `word` of function f over the argument that make() gives,
// through the stack (old) or pair by pair, with A_Problem as given (reports
// then show the top of the stack).
template <class Make>
Outcome reduced(bool old, uint16_t word, uint16_t f, Make make, bool problem) {
    Outcome o;
    stack[1] = make();
    std::memset(static_cast<void*>(&stack[2]), 0, 2 * sizeof(DataElement));
    const DataElement before = stack[1];
    DataElement* sp = &stack[1];
    DataElement record = oprecord(word, nullptr, f);
    reducethroughstack = old;
    operations = 0;
    flopos = 0;
    myslot().flops = 0;
    myslot().totalflops = 0;
    A_Problem = problem;
    capturestderr();
    try {
        if (word == op::REDUCE) reduce(&sp, &record, quads[0]);
        else reducelastaxis(&sp, &record, quads[0]);
        wait_for_coprocessors();
    } catch (const Unwind& u) {
        o.error = u.code;
    }
    o.report = capturedstderr();
    A_Problem = 0;
    reducethroughstack = false;
    o.operations = operations;
    o.flopos = flopos;
    o.flops = myslot().flops;
    o.totalflops = myslot().totalflops;
    EXPECT_EQ(sp, &stack[1]);
    if (o.error) {
        // A failed reduction leaves the argument as it was, and nothing above it.
        EXPECT_EQ(std::memcmp(&before, &stack[1], sizeof before), 0);
        EXPECT_EQ(stack[2].data, nullptr);
        EXPECT_EQ(stack[3].data, nullptr);
    }
    o.value.e = stack[1];
    std::memset(static_cast<void*>(&stack[1]), 0, 3 * sizeof(DataElement));
    return o;
}

// The doubles of two values of the same kinds bit for bit, the sign and
// payload of a NaN too (samevalue takes every NaN for the same one).
::testing::AssertionResult samebits(const DataElement& a, const DataElement& b, const std::string& where = "") {
    for (uint32_t i = 0; i < a.count && i < b.count; ++i) {
        const Cell& x = a.data[i];
        const Cell& y = b.data[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (x.kind != y.kind) return ::testing::AssertionFailure() << at << ": kinds differ";
        const double *p = nullptr, *q = nullptr;
        int n = 0;
        switch (x.kind) {
            case KREAL: p = x.value.d, q = y.value.d, n = 1; break;
            case KCOMPLEX: p = x.value.d, q = y.value.d, n = 2; break;
            case KQUATERNION:
                if (std::memcmp(&x.re, &y.re, sizeof x.re))
                    return ::testing::AssertionFailure() << at << ": part 0 " << x.re << " vs " << y.re;
                p = x.value.d, q = y.value.d, n = 3;
                break;
            case KOCTONION:
                p = static_cast<const double*>(x.value.p[0]), q = static_cast<const double*>(y.value.p[0]), n = 8;
                break;
            case KSUBARRAY: {
                auto r = samebits(*static_cast<const DataElement*>(x.value.p[0]),
                                  *static_cast<const DataElement*>(y.value.p[0]), at + ">");
                if (!r) return r;
                break;
            }
            default: break;
        }
        for (int k = 0; k < n; ++k)
            if (std::memcmp(p + k, q + k, sizeof(double)))
                return ::testing::AssertionFailure() << at << ": part " << k << " " << p[k] << " vs " << q[k];
    }
    return ::testing::AssertionSuccess();
}

// Both ways over the same argument (make() called once for each); returns
// the error both gave.
template <class Make>
int bothways(uint16_t word, uint16_t f, Make make, bool problem, bool counters) {
    Outcome a = reduced(true, word, f, make, problem);
    Outcome b = reduced(false, word, f, make, problem);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.report, b.report);
    if (!a.error) {
        EXPECT_TRUE(samevalue(a.value.e, b.value.e, "result"));
        EXPECT_TRUE(samebits(a.value.e, b.value.e, "result"));
    }
    if (counters) {
        EXPECT_EQ(a.operations, b.operations);
        EXPECT_EQ(a.flopos, b.flopos);
        EXPECT_EQ(a.flops, b.flops);
        EXPECT_EQ(a.totalflops, b.totalflops);
    }
    return a.error;
}

// Every dyadic scalar function that REDUCE takes.
std::vector<uint16_t> functions() {
    std::vector<uint16_t> fs;
    for (uint16_t f = op::ADD; f <= op::NOTEQUIVALENT; ++f)
        if (f != op::NAND && f != op::NOR && dyadicdriver(f)) fs.push_back(f);
    return fs;
}

const uint16_t WORDS[2] = {op::REDUCE, op::REDUCELASTAXIS};

// Runs `seeds` random arguments per function, profile and word both ways and
// compares; prints the counts.
void compareways(int seeds, uint64_t salt, bool counters) {
    if (!quads[0][QUAD_IO].data) initquads();
    std::map<std::string, int> byprofile, byfunction, errors;
    int cases = 0, failed = 0;
    for (uint16_t f : functions()) {
        for (int profile = 0; profile < PROFILES; ++profile) {
            for (uint16_t word : WORDS) {
                for (int s = 0; s < seeds; ++s) {
                    const uint64_t seed = salt + uint64_t(f) * 1000003 + uint64_t(profile) * 7919 + uint64_t(word) * 31 + s;
                    SCOPED_TRACE(::testing::Message() << "function " << f << ", " << PROFILENAMES[profile] << ", "
                                                      << (word == op::REDUCE ? "REDUCE" : "REDUCELASTAXIS")
                                                      << ", seed " << seed);
                    const int error = bothways(word, f, [&] { return Maker(seed).argument(profile); }, s % 7 == 3,
                                               counters);
                    ++cases;
                    ++byprofile[PROFILENAMES[profile]];
                    ++byfunction[std::to_string(f)];
                    if (error) ++errors[std::to_string(error)];
                    if (::testing::Test::HasFailure() && ++failed > 20) return;
                }
            }
        }
    }
    std::cout << "[ pairs    ] " << cases << " cases compared; by profile:";
    for (auto& [k, n] : byprofile) std::cout << " " << k << " " << n << ";";
    std::cout << "\n[ pairs    ] by function (instruction number):";
    for (auto& [k, n] : byfunction) std::cout << " " << k << " " << n << ";";
    int errs = 0;
    std::cout << "\n[ pairs    ] errors compared, by code:";
    for (auto& [k, n] : errors) std::cout << " " << k << " " << n << ";", errs += n;
    std::cout << " (" << errs << " in all)\n";
}

TEST(ReducePairs, TheSameAsThroughTheStack) { compareways(12, 0, true); }

// Split: the nested pairs' driver calls split their values over four
// coprocessors (a threshold of 2 cells); both ways still agree.
TEST(ReducePairs, TheSameAsThroughTheStackWhenSplit) {
    const int64_t threshold = MIN_PARALLEL;
    startcoprocessors(4, quads[0]);
    ASSERT_EQ(processors, 4) << "the threads could not be started";
    MIN_PARALLEL = 2;
    compareways(4, 99991, true);
    MIN_PARALLEL = threshold;
    stopcoprocessors();
}

// Runs whose partial result passes between the two ways: what each hands to
// the other must be what the stack would hold.
TEST(ReducePairs, PartialResultsBetweenTheWays) {
    using namespace shorthand;
    if (!quads[0][QUAD_IO].data) initquads();
    auto enclosed = [](Cell c) { return N(taken(make({c}, {}))); };
    auto empty = [] { return N(taken(make({}, {0}))); };
    auto named = [](Cell c) {
        c.marks |= NAMED;
        c.name = constantname();
        return c;
    };
    struct Case {
        const char* what;
        uint16_t f;
        std::function<std::vector<Cell>()> cells;
        int error;
    };
    const std::vector<Case> cases = {
        // The empty value gives the enclosed scalar back as it is, shared
        // with the argument: the next pair's result is not written over it,
        // and takes the representation and marks of the cell on its left.
        {"a shared scalar meets a cell", op::RESIDUE,
         [&] { return std::vector<Cell>{I(7, NUMBER, PROBABLE), enclosed(I(3)), empty()}; }, 0},
        {"a scalar of its own meets a cell", op::RESIDUE,
         [&] { return std::vector<Cell>{I(7, NUMBER, PROBABLE), I(5), enclosed(I(3)), I(4)}; }, 0},
        {"named constants", op::MAXIMUM, [&] { return std::vector<Cell>{named(R(3.5)), I(2), named(I(9)), R(1)}; }, 0},
        {"an error after pairs", op::CIRCULAR, [&] { return std::vector<Cell>{R(0.5), I(9), I(1), I(2)}; }, 85},
        {"octonions", op::STRONGAND,
         [&] { return std::vector<Cell>{O({1, 0, 1}), O({0, 1}), O({1, 1, 1, 1, 1, 1, 1, 1}), I(1)}; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint16_t word : WORDS)
            for (bool problem : {false, true})
                EXPECT_EQ(bothways(word, c.f, [&] { return taken(make(c.cells())); }, problem, true), c.error);
    }
}

// MAXIMUM and MINIMUM over integers and reals, plain (one representation and
// marks) or not: ties, -0 against +0, NaN cells and partial results, the
// representation and marks of the cell chosen, runs longer than a poll's
// chunk, and runs that leave plain cells part of the way. Each result is the
// one given (where given) and the one of the pairs through the stack, bit for
// bit, with the same counters.
TEST(ReducePairs, ExtremesOfIntegersAndReals) {
    using namespace shorthand;
    if (!quads[0][QUAD_IO].data) initquads();
    constexpr double nan = NAN, minusnan = -NAN;
    const int64_t MAXI = INT64_MAX, MINI = INT64_MIN;
    // n reals i * 0.5 - 1000 but for the cells that `set` gives.
    auto ramp = [](int n, std::function<void(std::vector<Cell>&)> set) {
        return [n, set] {
            std::vector<Cell> c;
            for (int i = 0; i < n; ++i) c.push_back(R(i % 977 * 0.5 - 100));
            set(c);
            return c;
        };
    };
    auto plain = [](std::vector<Cell> c) { return [c] { return c; }; };
    struct Case {
        const char* what;
        uint16_t f;
        std::vector<int64_t> shape;
        std::function<std::vector<Cell>()> cells;
        std::vector<Cell> reduced, lastaxis;  // the results of REDUCE and REDUCELASTAXIS (none: not given)
    };
    const std::vector<Case> cases = {
        // The partial result begins at the last cell; a tie keeps it.
        {"MAX -0 then 0", op::MAXIMUM, {2}, plain({R(-0.0), R(0.0)}), {R(0.0)}, {R(0.0)}},
        {"MAX 0 then -0", op::MAXIMUM, {2}, plain({R(0.0), R(-0.0)}), {R(-0.0)}, {R(-0.0)}},
        {"MIN -0 then 0", op::MINIMUM, {3}, plain({R(-0.0), R(1), R(0.0)}), {R(0.0)}, {R(0.0)}},
        {"MIN 0 then -0", op::MINIMUM, {3}, plain({R(0.0), R(1), R(-0.0)}), {R(-0.0)}, {R(-0.0)}},
        // A NaN cell never wins; a NaN partial result is never replaced.
        {"MAX NaN first", op::MAXIMUM, {3}, plain({R(nan), R(1), R(2)}), {R(2)}, {R(2)}},
        {"MAX NaN last", op::MAXIMUM, {3}, plain({R(5), R(2), R(minusnan)}), {R(minusnan)}, {R(minusnan)}},
        {"MIN NaNs of both signs", op::MINIMUM, {3}, plain({R(minusnan), R(-1), R(nan)}), {R(nan)}, {R(nan)}},
        {"MIN NaN between", op::MINIMUM, {3}, plain({R(3), R(nan), R(4)}), {R(3)}, {R(3)}},
        {"MAX infinities", op::MAXIMUM, {3}, plain({R(-HUGE_VAL), R(HUGE_VAL), R(1e308)}), {R(HUGE_VAL)},
         {R(HUGE_VAL)}},
        {"MIN of the integer extremes", op::MINIMUM, {3}, plain({I(MAXI), I(MINI), I(0)}), {I(MINI)}, {I(MINI)}},
        {"MAX of the integer extremes", op::MAXIMUM, {3}, plain({I(MINI), I(MAXI), I(-1)}), {I(MAXI)}, {I(MAXI)}},
        // The representation and marks of the cell chosen: one for the run,
        // or the last of equal values.
        {"MAX of BOOLEAN integers", op::MAXIMUM, {3}, plain({I(0, BOOLEAN), I(1, BOOLEAN), I(0, BOOLEAN)}),
         {I(1, BOOLEAN)}, {I(1, BOOLEAN)}},
        {"MAX of BOOLEAN reals", op::MAXIMUM, {2}, plain({R(1, BOOLEAN), R(0, BOOLEAN)}), {R(1, BOOLEAN)},
         {R(1, BOOLEAN)}},
        {"MIN of PROBABLE integers", op::MINIMUM, {3}, plain({I(3, NUMBER, PROBABLE), I(-9, NUMBER, PROBABLE),
                                                               I(5, NUMBER, PROBABLE)}),
         {I(-9, NUMBER, PROBABLE)}, {I(-9, NUMBER, PROBABLE)}},
        {"MAX equal, BOOLEAN last", op::MAXIMUM, {3}, plain({I(0), I(1), I(1, BOOLEAN)}), {I(1, BOOLEAN)},
         {I(1, BOOLEAN)}},
        {"MAX equal, NUMBER last", op::MAXIMUM, {3}, plain({I(1, BOOLEAN), I(0), I(1)}), {I(1)}, {I(1)}},
        {"MIN equal, marks first", op::MINIMUM, {2}, plain({R(2.5, NUMBER, PROBABLE), R(2.5)}), {R(2.5)}, {R(2.5)}},
        {"MAX an integer among reals", op::MAXIMUM, {3}, plain({R(1.5), I(7), R(2)}), {R(7)}, {R(7)}},
        // Runs longer than a chunk; cells that leave plain ones on the way.
        {"MAX a long run, ties of zeros", op::MAXIMUM, {10000}, ramp(10000, [](auto& c) {
             for (auto& x : c) x = R(x.value.d[0] > 0 ? -x.value.d[0] : x.value.d[0]);
             c[9990] = R(-0.0), c[4000] = R(0.0), c[100] = R(nan);
         }), {R(-0.0)}, {R(-0.0)}},
        {"MIN a long run, PROBABLE cells in it", op::MINIMUM, {9000}, ramp(9000, [](auto& c) {
             c[5000] = R(-200, NUMBER, PROBABLE), c[4999] = R(-300);
         }), {R(-300)}, {R(-300)}},
        {"MAX a long run, an integer in it", op::MAXIMUM, {9000}, ramp(9000, [](auto& c) { c[2] = I(1000); }),
         {R(1000)}, {R(1000)}},
        // Matrices: runs one after the other, and runs a row apart.
        {"MAX by columns and by rows", op::MAXIMUM, {3, 2}, plain({R(1), R(-0.0), R(0.0), R(5), R(nan), R(2)}),
         {R(1), R(5)}, {R(5), R(nan), R(2)}},
        {"MIN rows with a PROBABLE cell in the third", op::MINIMUM, {2, 4},
         plain({I(4), I(8), I(3), I(3), I(2, NUMBER, PROBABLE), I(1), I(0), I(9)}), {I(4), I(3), I(1), I(0)},
         {I(0), I(1)}},
        {"MAX rows, the last one not plain", op::MAXIMUM, {3, 3},
         plain({R(1), R(2), R(3), R(nan), R(0.0), R(-0.0), R(-0.0), R(0.0), R(1.5, NUMBER, PROBABLE)}),
         {R(3), R(-0.0), R(1.5, NUMBER, PROBABLE)}, {R(1), R(2), R(3)}},
        {"MIN rows of several lengths", op::MINIMUM, {17, 33}, ramp(17 * 33, [](auto& c) {
             c[40] = R(-0.0), c[41] = R(0.0), c[500] = R(nan), c[560] = R(minusnan);
         }), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint16_t word : WORDS) {
            const std::vector<Cell>& want = word == op::REDUCE ? c.reduced : c.lastaxis;
            for (bool problem : {false, true})
                EXPECT_EQ(bothways(word, c.f, [&] { return taken(make(c.cells(), c.shape)); }, problem, true), 0);
            if (want.empty()) continue;
            Outcome o = reduced(false, word, c.f, [&] { return taken(make(c.cells(), c.shape)); }, false);
            ASSERT_EQ(o.error, 0);
            // A vector reduces to a scalar, a matrix to a vector.
            std::vector<int64_t> shape;
            if (c.shape.size() > 1) shape = {int64_t(want.size())};
            Val expected = make(want, shape);
            const char* name = word == op::REDUCE ? "REDUCE" : "REDUCELASTAXIS";
            EXPECT_TRUE(samevalue(o.value.e, expected.e, "result")) << name;
            EXPECT_TRUE(samebits(o.value.e, expected.e, "result")) << name;
        }
    }
}

// Pairs whose result holds a NaN: which NaN (its sign) is the one the pair
// called through the stack gives, whatever the operands' NaNs, the side of
// the partial result and the kinds, also when more pairs follow and for
// octonion results, whose blocks are given back.
TEST(ReducePairs, NaNResultsAsThroughTheStack) {
    using namespace shorthand;
    if (!quads[0][QUAD_IO].data) initquads();
    const double nan = NAN, minusnan = -NAN;
    struct Case {
        const char* what;
        uint16_t f;
        std::function<std::vector<Cell>()> cells;
    };
    const std::vector<Case> cases = {
        {"a negative real to a NaN complex power", op::POWER, [&] { return std::vector<Cell>{R(-0.5), C(nan, 0)}; }},
        {"NaN powers, more pairs after them", op::POWER,
         [&] { return std::vector<Cell>{R(2), C(1, 1), R(-0.5), C(minusnan, 0), R(-0.25), C(nan, 1)}; }},
        {"quaternion differences with NaN parts of either sign", op::SUBTRACT,
         [&] {
             return std::vector<Cell>{N(taken(make({I(1)}))), Q(nan, 1, minusnan, 0), Q(minusnan, 0, nan, 2),
                                      Q(1, nan, 0, 0)};
         }},
        {"octonion sums", op::ADD,
         [&] {
             return std::vector<Cell>{O({1, 0, minusnan, nan}), O({0, 0, nan, minusnan}), O({2, nan}),
                                      N(taken(make({I(1)})))};
         }},
        {"octonion products", op::MULTIPLY,
         [&] {
             return std::vector<Cell>{O({nan, 1, 0, minusnan}), O({minusnan, 2, nan, 0, 1}), O({1, 0, 0, 0, nan}),
                                      R(2)};
         }},
        {"octonion products, a NaN after them", op::MULTIPLY,
         [&] {
             return std::vector<Cell>{R(3), O({nan, 1, 0, minusnan}), O({1, 2, 0, 0, 1}), O({0.5, 0, 0, 0, 3}),
                                      O({0, 1}), R(2)};
         }},
        {"reals meeting NaNs of both signs", op::RESIDUE,
         [&] { return std::vector<Cell>{R(nan), R(minusnan), R(2.5), C(minusnan, nan), R(3)}; }},
        // Long runs: NaN partial results that come and go (1 to a NaN power
        // is 1) within and across chunks, and one that stays from early on.
        {"NaN powers that come and go", op::POWER,
         [&] {
             const double v[] = {1, 3, 0.5, nan, 2, minusnan, 0.25, 1, 1.5};
             std::vector<Cell> c;
             for (int i = 0; i < 9000; ++i) c.push_back(R(v[(i * 7 + i / 5) % 9]));
             return c;
         }},
        {"a NaN complex power early in a long run", op::POWER,
         [&] {
             std::vector<Cell> c;
             for (int i = 0; i < 9000; ++i) c.push_back(i % 3 ? C(1.5, i % 7 - 3) : R(0.5 + i % 5));
             c[8990] = R(-0.5), c[8991] = C(nan, 0);
             return c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint16_t word : WORDS)
            for (bool problem : {false, true})
                bothways(word, c.f, [&] { return taken(make(c.cells())); }, problem, true);
    }
}

}  // namespace

}  // namespace test_reduce_pairs
}  // namespace
