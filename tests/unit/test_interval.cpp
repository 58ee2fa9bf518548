// INTERVAL: ranges of every kind, index origin, lattices, errors that unwind
// with the argument as it was, and the split giving the cells of the serial fill.
#include "structuraltests.h"

#include <limits>
#include <random>

namespace {
namespace test_interval {

using namespace structuraltests;
using structuraltests::scalar;  // not the namespace of that name
using Interval = Structural;

// ---------------------------------------------------------------------------
// INTERVAL

namespace {

// One INTERVAL case: cells holds component 0 of each result cell, compared exactly. Every cell
// must also carry the given representation, and the result the given flags.
struct Range {
    const char* what;
    DataElement arg;
    int32_t kind;
    std::vector<double> cells;  // component 0 of each cell
    uint16_t representation;
    uint32_t flags;
};

// Reads component 0 from wherever each kind keeps it; an octonion keeps it behind a pointer to
// eight doubles. Any other kind yields NaN, which never equals an expected value, so that case
// fails.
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

// A scalar n counts 1..n, or -1..-n for negative n. A pair runs from its first to its second value
// in either direction, and a triple adds a step that stops before passing the end, so 10 1 -2
// gives 10 8 6 4 2. A one-element result is flagged ISONEELEMENT with representation NUMBER, and
// 2.9999999999999996, one step below 3, still gives three integers.
TEST_F(Interval, IntervalRanges) {
    DataElement r = instr(op::INTERVAL);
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
    // Each case gets a fresh stack, and interval replaces the argument on top with the result.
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

// A zero count gives an empty vector, and an empty argument gives the integer scalar 0. With index
// origin 0, 3 gives 0 1 2. A lone character counts up from the space: from ' ' (32) to 'e' (101)
// is 101 - 32 + 1 = 70 cells.
TEST_F(Interval, IntervalEmptyAndIndexOrigin) {
    DataElement r = instr(op::INTERVAL);
    {
        Stack s;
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
        IndexOrigin zero(0);
        Stack s;
        s.push(scalar(I(3)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(intsof(s.top()), (std::vector<int64_t>{0, 1, 2}));
    }
    {
        Stack s;
        s.push(scalar(A('e')));
        interval(&s.sp, &r, quads[0]);
        ASSERT_EQ(s.top().count, 70u);
        EXPECT_EQ(s.top().data[0].value.i[0], ' ');
        EXPECT_EQ(s.top().data[69].value.i[0], 'e');
    }
}

// The expected codes group by case. 153 is for counts that are not whole or not finite, 154 for
// arguments of the wrong length or nesting, and 155 to 158 for character triples, mixed characters
// and numbers, mixed kinds, and bad steps or characters. 146 is for results too large, such as
// counts above 2^32, and 142 for a unicode cell.
TEST_F(Interval, IntervalErrorsUnwindAndLeaveTheArgument) {
    DataElement r = instr(op::INTERVAL);
    struct Case {
        const char* what;
        DataElement arg;
        int code;
    };
    std::vector<Case> cases = {
        {"2.5", scalar(R(2.5)), 153},
        {"NaN", scalar(R(NAN)), 153},
        {"inf", scalar(R(INFINITY)), 153},
        {"huge real", scalar(R(1e19)), 153},
        {"four elements", ints({1, 2, 3, 4}), 154},
        {"nested", vec({N(ints({1})), I(2)}), 154},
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
        // The argument cell is copied before the call, so that after the unwind the stack top can
        // be compared byte for byte.
        DataElement before = s.top();
        std::string err;
        EXPECT_EQ(unwound([&] { interval(&s.sp, &r, quads[0]); }, &err), c.code);
        // A position of 1 means the code and its dash follow exactly one leading character of the
        // message.
        EXPECT_EQ(err.find(std::to_string(c.code) + " - "), 1u) << err;
        EXPECT_NE(err.find("Instruction:"), std::string::npos);
        EXPECT_EQ(std::memcmp(&before, s.sp, sizeof before), 0);
    }
}

// A complex scalar n+mi gives an n by m lattice with the real part varying fastest. For 3+2i, cell
// 4 is (2,2).
TEST_F(Interval, IntervalLattices) {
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
        // The real part takes 0, 0.5, 1, 1.5, 2 (five values) and the imaginary part takes 0, 1, 2
        // (three values). Cell 14 is the last, (2,2), and cell 6 is the second real value of the
        // second row, (0.5,1).
        Stack s;  // (0,0) to (2,2) by (0.5,1): 5 by 3
        s.push(vec({C(0, 0), C(2, 2), C(0.5, 1)}));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{5, 3}));
        EXPECT_EQ(s.top().data[14].value.d[0], 2);
        EXPECT_EQ(s.top().data[14].value.d[1], 2);
        EXPECT_EQ(s.top().data[6].value.d[0], 0.5);
    }
    {
        // The trailing zero k gives no axis, so only three components are stepped. The last cell,
        // 7, holds 2 in each stepped component and 0 in k.
        Stack s;  // quaternion (2 2 2 0): 2 by 2 by 2, k = 0
        s.push(scalar(Q(2, 2, 2, 0)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 2, 2}));
        EXPECT_EQ(s.top().flags, ISARRAY | HASQUATERNION);
        EXPECT_EQ(s.top().data[7].re, 2);
        EXPECT_EQ(s.top().data[7].value.d[1], 2);
        EXPECT_EQ(s.top().data[7].value.d[2], 0);
    }
    {
        // With both trailing components zero the lattice narrows to complex cells, not quaternion
        // ones.
        Stack s;  // quaternion (2 2 0 0): a complex lattice
        s.push(scalar(Q(2, 2, 0, 0)));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(s.top().flags, ISARRAY | HASCOMPLEX);
    }
    {
        // The shape 2 x 1 x 1 x 1 x 2 has four cells, and cell 3 is the last, with components 0
        // and 4 at their ends.
        Stack s;  // octonion with five leading components: five axes
        s.push(scalar(O({2, 1, 1, 1, 2, 0, 0, 0})));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 1, 1, 1, 2}));
        EXPECT_EQ(s.top().flags, ISARRAY | HASOCTONION);
        double* last = static_cast<double*>(s.top().data[3].value.p[0]);
        EXPECT_EQ(last[0], 2);
        EXPECT_EQ(last[4], 2);
        EXPECT_EQ(last[5], 0);
    }
    {
        // From (1,0) to (2,1) in polar form, the magnitude and the angle each take two values. The
        // last cell keeps the POLAR representation.
        Stack s;  // a polar pair steps magnitude and angle
        s.push(vec({C(1, 0, POLAR), C(2, 1, POLAR)}));
        interval(&s.sp, &r, quads[0]);
        EXPECT_EQ(shapeof(s.top()), (std::vector<int64_t>{2, 2}));
        EXPECT_EQ(s.top().data[3].representation, POLAR);
        EXPECT_EQ(s.top().data[3].value.d[0], 2);
        EXPECT_EQ(s.top().data[3].value.d[1], 1);
    }
}

// The split over the coprocessors gives the same cells as the serial fill.
TEST_F(Interval, IntervalSplitMatchesSerial) {
    // The serial results are made first with the coprocessors stopped. The split run then lowers
    // MIN_PARALLEL to 8 so that even small ranges are divided, and waits for the coprocessors
    // before it reads the cells. Octonion cells hold pointers that differ between runs, so their
    // 64 bytes of components are compared instead.
    DataElement r = instr(op::INTERVAL);
    struct Case {
        const char* what;
        DataElement arg;
    };
    // make is called twice, so the serial and split runs each push their own argument cells.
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
    for (Case& c : serial) {
        Stack s;
        s.push(c.arg);
        interval(&s.sp, &r, quads[0]);
        want.push_back(sharedcopy(s.sp));
    }
    int64_t saved = MIN_PARALLEL;
    startcoprocessors(4, quads[0]);
    ASSERT_EQ(processors, 4);
    MIN_PARALLEL = 8;
    for (size_t k = 0; k < split.size(); k++) {
        SCOPED_TRACE(split[k].what);
        Stack s;
        s.push(split[k].arg);
        interval(&s.sp, &r, quads[0]);
        wait_for_coprocessors();
        ASSERT_EQ(s.top().count, want[k].count);
        EXPECT_EQ(s.top().flags, want[k].flags);
        for (uint32_t i = 0; i < want[k].count; i++) {
            const Cell& a = s.top().data[i];
            const Cell& b = want[k].data[i];
            ASSERT_EQ(a.kind, b.kind) << i;
            ASSERT_EQ(a.representation, b.representation) << i;
            if (a.kind == KOCTONION)
                ASSERT_EQ(std::memcmp(a.value.p[0], b.value.p[0], 64), 0) << i;
            else
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
        }
    }
    stopcoprocessors();
    MIN_PARALLEL = saved;
    // The shared copies kept as references are released once every comparison is done.
    for (DataElement& w : want) dereferencepoint(&w);
}

// A slice of a real range starts from the value the serial fill reaches by
// repeated addition; repeatedsum must give exactly that value, also where the
// sums cross binades, tie, or stop moving.
TEST(RepeatedSum, EqualsTheAdditionsOneByOne) {
    // The reference: one rounded addition at a time, exactly as the serial fill steps.
    auto additions = [](double x, double d, uint64_t k) {
        for (uint64_t i = 0; i < k; i++) x += d;
        return x;
    };
    struct Case {
        double x, d;
        uint64_t k;
    };
    // Adding 2^-53 to 1 ties and rounds back to 1 each time, so the sum never moves. From 1 +
    // 2^-52 the first tie rounds up to the even 1 + 2^-51 and then stays there. 1e308 plus a
    // hundred steps of 1e307 overflows to inf.
    std::vector<Case> cases = {
        {0, 0.1, 100000}, {-1, 0.1, 100}, {1, 0x1p-53, 10}, {1 + 0x1p-52, 0x1p-53, 10},
        {0.5, 0.25, 1000000}, {1e15, 0.3, 100000}, {-1e-300, 1e-301, 10000}, {3, -0.7, 50000},
        {0, -2.5, 7}, {1e308, 1e307, 100},
    };
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> U(-1, 1);
    // Starts and steps range over magnitudes 2^-20 to 2^19, and every fifth start is whole. u is
    // one ulp of x, since frexp puts the mantissa in [0.5, 1). Steps of j*u + u/2 make each sum a
    // tie, and steps of j*u stay exact. A zero step is replaced by 0.1.
    for (int t = 0; t < 4000; t++) {  // random starts and steps, some exact, some ties
        double x = U(g) * std::ldexp(1.0, static_cast<int>(g() % 40) - 20);
        if (t % 5 == 0) x = std::round(x);
        double d = U(g) * std::ldexp(1.0, static_cast<int>(g() % 40) - 20);
        int e;
        std::frexp(x == 0 ? 1.0 : x, &e);
        double u = std::ldexp(1.0, e - 53);
        if (t % 4 == 1) d = static_cast<double>(g() % 16) * u + u / 2;
        if (t % 4 == 2) d = static_cast<double>(g() % 5 + 1) * u;
        if (t % 2) d = -d;
        if (d == 0) d = 0.1;
        cases.push_back({x, d, g() % 5000});
    }
    // Starts lie a little above 2^e and step down by fractions of that binade's ulp. The sums
    // therefore cross into the binade below, where the ulp halves. On odd t the case is mirrored
    // to negative values.
    for (int t = 0; t < 4000; t++) {  // just above the low edge of a binade, moving down
        int e = static_cast<int>(g() % 60) - 30;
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
    // Results must be equal; NaN on both sides also passes.
    for (const Case& c : cases) {
        double want = additions(c.x, c.d, c.k), got = repeatedsum(c.x, c.d, c.k);
        ASSERT_TRUE(want == got || (std::isnan(want) && std::isnan(got)))
            << std::hexfloat << c.x << " + " << c.d << " x " << c.k << ": " << want << " != " << got;
    }
}

}  // namespace test_interval
}  // namespace
