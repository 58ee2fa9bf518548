// ENASCII, DEASCII, ENCAPSULATE and DECAPSULATE on hand-made values: the
// kinds, flags and depth of the results (which the display does not show),
// and that a converted value shared with another holder leaves that holder's
// value as it was.
#include <gtest/gtest.h>
#include "capture.h"

#include <functional>
#include <string>
#include <vector>

#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/exception.h"
#include "runtime/opcodes.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/structural.h"
#include "testvalues.h"

namespace {
namespace test_conversions {

namespace {

using testvalues::Val;
using Word = void (*)(DataElement**, DataElement*, DataElement*);

class Conversions : public ::testing::Test {
protected:
    void SetUp() override {
        // Initialises the quad table on first use, tested through the #CT slot's data.
        if (!quads[0][QUAD_CT].data) initquads();
    }
    // Runs the word on v as the top entry; returns the error text.
    static std::string run(Word w, uint16_t code, Val& v) {
        // The operation record for the given code, handed to the word with the stack.
        DataElement record = testvalues::oprecord(code);
        // v is the only stack entry; the word rewrites it in place.
        DataElement* sp = &v.e;
        // Warnings the word prints go to stderr and are returned as the function's result.
        capturestderr();
        w(&sp, &record, quads[0]);
        // An unchanged stack pointer shows the word replaced the top entry without popping it.
        EXPECT_EQ(sp, &v.e) << "nothing is popped";
        return capturedstderr();
    }
};

Val reals(std::vector<double> xs) {
    std::vector<Cell> cells;
    for (double x : xs) cells.push_back(testvalues::realcell(x));
    return testvalues::make(cells);
}

// Follows a subarray cell's pointer to the element it holds.
const DataElement& nested(const Cell& c) { return *static_cast<const DataElement*>(c.value.p[0]); }

// Only whole values 0 to 255 become characters: 65 becomes 'A', 255.0 converts, while 256.0, 300,
// -1, 66.5 and 64.9999 keep their kinds. Any mix of kinds sets COMPLEXED.
TEST_F(Conversions, EnasciiKindsAndFlags) {
    struct Case {
        const char* name;
        std::function<Val()> arg;
        std::vector<int> kinds;
        uint32_t kindflags;
    } cases[] = {
        {"codes become characters", [] { return testvalues::ints({65, 66}); }, {KASCII, KASCII}, HASASCII},
        {"300 stays", [] { return testvalues::ints({65, 300}); }, {KASCII, KINTEGER},
         HASASCII | HASINTEGER | COMPLEXED},
        {"-1 stays", [] { return testvalues::ints({-1, 65}); }, {KINTEGER, KASCII}, HASASCII | HASINTEGER | COMPLEXED},
        {"66.5 stays real", [] { return reals({65.0, 66.5}); }, {KASCII, KREAL}, HASASCII | HASREAL | COMPLEXED},
        {"255.0 and 256.0", [] { return reals({255.0, 256.0}); }, {KASCII, KREAL}, HASASCII | HASREAL | COMPLEXED},
        {"a real just below stays", [] { return reals({64.9999, 65.0}); }, {KREAL, KASCII},
         HASASCII | HASREAL | COMPLEXED},
        {"others stay", [] { return testvalues::make({testvalues::complexcell(1, 2), testvalues::intcell(97)}); },
         {KCOMPLEX, KASCII}, HASASCII | HASCOMPLEX | COMPLEXED},
    };
    for (const Case& c : cases) {
        Val v = c.arg();
        run(enascii, op::ENASCII, v);
        ASSERT_EQ(v.e.count, c.kinds.size()) << c.name;
        for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(v.e.data[i].kind, c.kinds[i]) << c.name << " " << i;
        EXPECT_EQ(v.e.flags & (KINDFLAGS | COMPLEXED), c.kindflags) << c.name;
        EXPECT_EQ(v.e.flags & SHAPEFLAGS, uint32_t{ISVECTOR}) << c.name;
    }
    // 255.0 must come back as the code 255, not a negative value.
    Val v = reals({255.0});
    run(enascii, op::ENASCII, v);
    EXPECT_EQ(v.e.data[0].value.i[0], 255);
}

// The input mixes a character and an integer, so it starts COMPLEXED; after conversion all cells
// are integers but the flag is kept.
TEST_F(Conversions, DeasciiKeepsAComplexedItFinds) {
    Val v = testvalues::make({testvalues::charcell('A'), testvalues::intcell(66)});
    ASSERT_TRUE(v.e.flags & COMPLEXED);
    run(deascii, op::DEASCII, v);
    EXPECT_EQ(v.e.data[0].kind, KINTEGER);
    EXPECT_EQ(v.e.data[0].value.i[0], 65);
    EXPECT_EQ(v.e.data[0].representation, NUMBER);
    EXPECT_EQ(v.e.flags & (KINDFLAGS | COMPLEXED), uint32_t{HASINTEGER | COMPLEXED});

    // A pure character input is not COMPLEXED, and after conversion it stays so; the code must
    // come back as 200, not negative.
    Val w = testvalues::chars("\xC8");
    run(deascii, op::DEASCII, w);
    EXPECT_EQ(w.e.data[0].value.i[0], 200);
    EXPECT_EQ(w.e.flags & (KINDFLAGS | COMPLEXED), uint32_t{HASINTEGER});
}

// Two components give a complex, three or four a quaternion, five to eight an octonion. The result
// is one scalar with no shape and depth 0.
TEST_F(Conversions, EncapsulateMakesOneScalarNumber) {
    struct Case {
        std::vector<double> components;
        int kind;
    } cases[] = {{{1, 2}, KCOMPLEX}, {{1.5, 2, 3}, KQUATERNION}, {{1, 2, 3, 4}, KQUATERNION},
                 {{1, 2, 3, 4, 5}, KOCTONION}, {{1, 2, 3, 4, 5, 6, 7, 8}, KOCTONION}};
    for (const Case& c : cases) {
        Val v = reals(c.components);
        run(encapsulate, op::ENCAPSULATE, v);
        EXPECT_EQ(v.e.rank, 0);
        EXPECT_EQ(v.e.shape, nullptr);
        EXPECT_EQ(v.e.depth, 0);
        EXPECT_EQ(v.e.count, 1u);
        EXPECT_EQ(v.e.flags, ISSCALAR | kindflag(c.kind));
        ASSERT_EQ(v.e.data[0].kind, c.kind);
        EXPECT_EQ(v.e.data[0].representation, NUMBER);
        EXPECT_EQ(v.e.data[0].marks, 0);
        double a[8];
        // hypercomponents fills a and returns the count. Parts beyond those supplied must be 0,
        // e.g. {1.5, 2, 3} gives 1.5, 2, 3, 0.
        int n = hypercomponents(&v.e.data[0], a);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(a[k], k < static_cast<int>(c.components.size()) ? c.components[k] : 0.0) << k;
    }
    // A single real becomes a scalar; 2.0 comes out as the integer 2.
    Val one = reals({2.0});
    run(encapsulate, op::ENCAPSULATE, one);
    EXPECT_EQ(one.e.flags, uint32_t{ISSCALAR | HASINTEGER});
    EXPECT_EQ(one.e.data[0].kind, KINTEGER);
    EXPECT_EQ(one.e.data[0].value.i[0], 2);
    // Beyond the integers' range the one real stays as it is.
    Val huge = reals({1e300});
    run(encapsulate, op::ENCAPSULATE, huge);
    EXPECT_EQ(huge.e.rank, 1);
    EXPECT_EQ(huge.e.data[0].kind, KREAL);
}

// The 2-by-2 subarray cannot be encapsulated: warning 1004 is printed and it stays a subarray. The
// vector 1 2 becomes the complex 1+2i, and the mixed result keeps depth 2.
TEST_F(Conversions, EncapsulateOfANestedArrayAndVector) {
    Val v = testvalues::make({testvalues::sub(testvalues::ints({1, 2, 3, 4}, {2, 2})),
                              testvalues::sub(testvalues::ints({1, 2}))});
    std::string err = run(encapsulate, op::ENCAPSULATE, v);
    EXPECT_NE(err.find("1004 - Warning: ENCAPSULATE can not work on multidimensional spaces."), std::string::npos);
    ASSERT_EQ(v.e.count, 2u);
    EXPECT_EQ(v.e.data[0].kind, KSUBARRAY);
    EXPECT_EQ(nested(v.e.data[0]).rank, 2);
    EXPECT_EQ(v.e.data[1].kind, KCOMPLEX);
    EXPECT_EQ(v.e.flags & (STRUCTURED | COMPLEXED | HASCOMPLEX), uint32_t{STRUCTURED | COMPLEXED | HASCOMPLEX});
    EXPECT_EQ(v.e.depth, 2);

    // When every nested vector converts, the result is plain complexes: depth 1, neither
    // STRUCTURED nor COMPLEXED.
    Val all = testvalues::make({testvalues::sub(testvalues::ints({1, 2})), testvalues::sub(testvalues::ints({3, 4}))});
    run(encapsulate, op::ENCAPSULATE, all);
    EXPECT_FALSE(all.e.flags & (STRUCTURED | COMPLEXED));
    EXPECT_TRUE(all.e.flags & HASCOMPLEX);
    EXPECT_EQ(all.e.depth, 1);
}

TEST_F(Conversions, DecapsulateShapesAndFlags) {
    // 1+2i splits into the two reals 1 and 2.
    Val c = testvalues::scalar(testvalues::complexcell(1, 2));
    run(decapsulate, op::DECAPSULATE, c);
    EXPECT_EQ(c.e.rank, 1);
    EXPECT_EQ(c.e.depth, 1);
    EXPECT_EQ(c.e.flags, uint32_t{ISVECTOR | HASREAL});
    ASSERT_EQ(c.e.count, 2u);
    EXPECT_EQ(c.e.data[1].kind, KREAL);
    EXPECT_EQ(c.e.data[1].value.d[0], 2.0);

    // 1+0i gives one element, so the result is marked ISONEELEMENT.
    Val r = testvalues::scalar(testvalues::complexcell(1, 0));
    run(decapsulate, op::DECAPSULATE, r);
    EXPECT_EQ(r.e.flags, uint32_t{ISVECTOR | ISONEELEMENT | HASREAL});

    // Octonion 1,0,3,0,... keeps three components: the inner zero stays and the trailing zeros go.
    Val o = testvalues::scalar(testvalues::octcell(std::array<double, 8>{1, 0, 3, 0, 0, 0, 0, 0}));
    run(decapsulate, op::DECAPSULATE, o);
    EXPECT_EQ(o.e.count, 3u);

    // An integer scalar becomes a one-element integer vector.
    Val i = testvalues::scalar(testvalues::intcell(5));
    run(decapsulate, op::DECAPSULATE, i);
    EXPECT_EQ(i.e.flags, uint32_t{ISVECTOR | ISONEELEMENT | HASINTEGER});
    EXPECT_EQ(i.e.data[0].kind, KINTEGER);

    // A vector's cells each become nested one-element vectors, giving depth 2 and STRUCTURED.
    Val v = testvalues::ints({1, 2});
    run(decapsulate, op::DECAPSULATE, v);
    EXPECT_EQ(v.e.depth, 2);
    EXPECT_EQ(v.e.flags & (KINDFLAGS | COMPLEXED), uint32_t{STRUCTURED});
    ASSERT_EQ(v.e.data[1].kind, KSUBARRAY);
    EXPECT_EQ(nested(v.e.data[1]).data[0].value.i[0], 2);
}

// A holder that shares the argument (a variable) keeps its value, whichever
// level of the nesting the conversion changes.
TEST_F(Conversions, SharedValuesStayAsTheyWere) {
    struct Case {
        const char* name;
        Word word;
        uint16_t code;
    } cases[] = {{"ENASCII", enascii, op::ENASCII},
                 {"DEASCII", deascii, op::DEASCII},
                 {"ENCAPSULATE", encapsulate, op::ENCAPSULATE},
                 {"DECAPSULATE", decapsulate, op::DECAPSULATE}};
    for (const Case& c : cases) {
        // Builds a two-level nesting so that each word has something to change below the top
        // level.
        auto make = [] {
            Val inner = testvalues::make({testvalues::sub(testvalues::ints({65, 66})), testvalues::charcell('C')});
            return testvalues::make({testvalues::sub(std::move(inner)), testvalues::sub(testvalues::ints({67, 68}))});
        };
        Val v = make();
        Val copy;
        // copy takes v's element as a second holder of the same storage.
        copy.e = v.e;
        referencepoint(&copy.e);
        // want is built separately by the same recipe, so it holds the value copy must keep.
        Val want = make();
        run(c.word, c.code, v);
        EXPECT_TRUE(testvalues::samevalue(copy.e, want.e, c.name));
    }
}

// GROUP is refused: it throws Unwind with code 994 and prints the restriction message, both of
// which are checked.
TEST_F(Conversions, GroupIs994) {
    Val v = testvalues::ints({1});
    DataElement record = testvalues::oprecord(op::GROUP);
    DataElement* sp = &v.e;
    capturestderr();
    int code = 0;
    try {
        group(&sp, &record, quads[0]);
    } catch (const Unwind& u) {
        code = u.code;
    }
    std::string err = capturedstderr();
    EXPECT_EQ(code, 994);
    EXPECT_NE(err.find("994 - implementation restriction."), std::string::npos);
}

}  // namespace

}  // namespace test_conversions
}  // namespace
