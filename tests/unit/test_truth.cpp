// Truth values, representation functions and tests, ROLL and RANDOM: what a
// sentence cannot show (representations, marks, type flags, 16-bit characters,
// the release of octonion blocks) and the split over the coprocessors.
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
#include "monadic/monadic.h"
#include "monadic/monadic_frame.h"
#include "runtime/exception.h"
#include "runtime/numbers.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "testvalues.h"

namespace {
namespace test_truth {

namespace {

using namespace testvalues::shorthand;

// Builds an octonion cell with marks. O takes only the components and the representation, so the
// marks are written afterwards and replace whatever O left in them.
Cell Om(std::array<double, 8> x, uint16_t rep, uint16_t marks) {
    Cell c = O(x, rep);
    c.marks = marks;
    return c;
}

// A value held by the test itself (released with drop).
DataElement own(testvalues::Val v) {
    // Copies the element out of v and then leaves v holding an empty element. The returned copy is
    // then the only holder the test has to give up, with drop.
    DataElement e = v.e;
    v.e = DataElement{};
    return e;
}
// Vector and scalar helpers: each builds the value with testvalues and hands it over through own.
DataElement vec(const std::vector<Cell>& cells) { return own(testvalues::make(cells)); }
DataElement scalar(const Cell& c) { return own(testvalues::scalar(c)); }
// Copies the header and adds a reference through referencepoint, so both elements name the same
// data block. CellRules uses this to check that a driver run on one holder writes a new block and
// leaves the other holder's cells as they were.
DataElement share(const DataElement& e) {
    DataElement h = e;
    referencepoint(&h);
    return h;
}
// Gives up this holder's reference. It is used for every element made by vec, scalar or share.
void drop(DataElement& e) { dereferencepoint(&e); }

// Expected results that are NaN are written with this constant: for example ROLL 0 gives R(nan),
// and NOT of a BINARY real 0 gives R(nan, BINARY).
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Used in the expectations for POLAR, CARTESIAN and DEG: POLAR of C(0, 2, CARTESIAN) expects the
// angle PI/2, and DEG of R(PI) expects 180.
constexpr double PI = 3.141592653589793;
using testvalues::samecell;

// Pairs a name, which only ever appears in SCOPED_TRACE, with the opcode that run hands to
// monadicdriver.
struct Fn {
    const char* name;
    int opcode;
};
// One constant per function under test. Of these, only PROBABLY, ROLL and RANDOM get ISPROBABLE
// set on their argument before the call; see run.
const Fn NOT{"NOT", op::NOT}, BOOL{"BOOLEAN", op::BOOLEAN}, LOGI{"LOGICAL", op::LOGICAL},
    PROB{"PROBABLY", op::PROBABLY}, CONTRA{"CONTRADICTION", op::CONTRADICTION},
    ISB{"ISBOOLEAN", op::ISBOOLEAN}, ISL{"ISLOGICAL", op::ISLOGICAL},
    BIN{"BINARY", op::BINARY}, NUM{"NUMBER", op::NUMBER}, POL{"POLAR", op::POLAR},
    CART{"CARTESIAN", op::CARTESIAN}, DEGF{"DEG", op::DEG}, RADF{"RAD", op::RAD},
    ISBIN{"ISBINARY", op::ISBINARY}, ISNUM{"ISNUMBER", op::ISNUMBER},
    ISCART{"ISCARTESIAN", op::ISCARTESIAN}, ISPOL{"ISPOLAR", op::ISPOLAR},
    ROLLF{"ROLL", op::ROLL}, RANDF{"RANDOM", op::RANDOM};

// The result of one driver call. code stays 0 when the driver returns and takes the Unwind code
// when it throws; err holds whatever was written to stderr during the call.
struct Outcome {
    int code = 0;
    std::string err;
};

// Fixture for the monadic truth and representation drivers. It keeps one operator record and
// changes only its opcode from call to call.
class Truth : public ::testing::Test {
protected:
    // The operator record passed to the driver as its second argument. SetUp gives it RK_OPERATOR
    // rank and ISOPERATOR flags, the same shape the translator tests expect of an operator record.
    DataElement record{};
    void SetUp() override {
        // quads is initialised before each test, and run passes quads[0] to every driver.
        initquads();
        record.rank = RK_OPERATOR;
        record.flags = ISOPERATOR;
    }
    // As the machine calls a driver: the functions that draw get ISPROBABLE first.
    Outcome run(const Fn& f, DataElement& e, int copy = 0) {
        // A fresh Outcome for each call, so code is 0 unless an Unwind is caught.
        Outcome o;
        record.opcode = static_cast<uint16_t>(f.opcode);
        // Only the three drawing functions start with ISPROBABLE set. For BOOLEAN the flag is not
        // preset, so when BooleanMarksEveryCellAfterTheFirstDraw finds ISPROBABLE afterwards, the
        // driver itself set it.
        if (f.opcode == op::PROBABLY || f.opcode == op::ROLL || f.opcode == op::RANDOM) e.flags |= ISPROBABLE;
        // stderr is captured around the call so that error reports land in o.err and not in the
        // test log.
        capturestderr();
        try {
            // The driver changes e in place or swaps in a new data block. copy is passed through
            // unchanged and defaults to 0.
            monadicdriver(f.opcode)(&e, &record, quads[0], copy);
            // The wait comes before anything reads e. In TruthSplit the work can go to the
            // coprocessors, and the checks must see every slice written.
            wait_for_coprocessors();
        } catch (const Unwind& u) {
            // A refused argument arrives as an Unwind, for example code 994 for 16-bit characters
            // under BINARY. The element is left for the test to inspect and drop.
            o.code = u.code;
        }
        // The catch does not rethrow, so the capture is ended on both paths.
        o.err = capturedstderr();
        return o;
    }
};

// ---------------------------------------------------------------------------
// Cell rules, as a scalar in place and as a scalar shared with another holder.

TEST_F(Truth, CellRules) {
    // in and out are factories rather than cells because every pass needs fresh cells. in() is
    // called twice per pass, for the argument and for the kept copy in before; out() is called
    // once per case.
    struct Case {
        const char* what;
        const Fn& fn;
        std::function<Cell()> in;
        std::function<Cell()> out;
    } cases[] = {
        {"NOT BINARY character", NOT, [] { return A(0x0F, BINARY); }, [] { return A(0xF0, BINARY); }},
        {"NOT blank", NOT, [] { return A(' '); }, [] { return I(1, BOOLEAN); }},
        {"NOT BINARY integer 0", NOT, [] { return I(0, BINARY); }, [] { return I(-1, BINARY); }},
        {"NOT integer drops marks", NOT, [] { return I(-1, NUMBER, RADIANS | DEGREES); }, [] { return I(1, BOOLEAN); }},
        {"NOT real", NOT, [] { return R(0.25, NUMBER, DEGREES | NAMED); }, [] { return R(0.75, LOGICAL); }},
        {"NOT BINARY real", NOT, [] { return R(0.0, BINARY, RADIANS | DEGREES); },
         [] { return R(nan, BINARY, DEGREES); }},
        {"NOT POLAR complex complements the stored components", NOT, [] { return C(0.5, 0.25, POLAR, RADIANS); },
         [] { return C(0.5, 0.75, LOGICAL, RADIANS); }},
        {"NOT BOOLEAN complex becomes LOGICAL", NOT, [] { return C(1, 0, BOOLEAN); }, [] { return C(0, 1, LOGICAL); }},
        {"NOT LOGICAL quaternion stays LOGICAL and inside [0, 1]", NOT, [] { return Q(1.5, 0, 0.25, 1, LOGICAL); },
         [] { return Q(0, 1, 0.75, 0, LOGICAL); }},
        {"NOT plain quaternion", NOT, [] { return Q(1.5, 0, 0, -1); }, [] { return Q(0, 1, 1, 1, LOGICAL); }},
        {"NOT BOOLEAN octonion", NOT, [] { return O({1, 0, 1, 0, 1, 0, 1, 0}, BOOLEAN); },
         [] { return O({0, 1, 0, 1, 0, 1, 0, 1}, BOOLEAN); }},
        {"BOOLEAN character", BOOL, [] { return A('!'); }, [] { return I(1, BOOLEAN); }},
        {"BOOLEAN BINARY character 0", BOOL, [] { return A(0, BINARY); }, [] { return I(0, BOOLEAN); }},
        {"BOOLEAN integer keeps marks but RADIANS", BOOL, [] { return I(3, NUMBER, RADIANS | DEGREES | PROBABLE); },
         [] { return I(1, BOOLEAN, DEGREES | PROBABLE); }},
        {"BOOLEAN integer already BOOLEAN", BOOL, [] { return I(1, BOOLEAN, RADIANS); },
         [] { return I(1, BOOLEAN, RADIANS); }},
        {"BOOLEAN real", BOOL, [] { return R(0.7, LOGICAL, RADIANS); }, [] { return I(1, BOOLEAN); }},
        {"BOOLEAN real already BOOLEAN stays real", BOOL, [] { return R(1, BOOLEAN); }, [] { return R(1, BOOLEAN); }},
        {"BOOLEAN named real", BOOL, [] { return R(PI, NUMBER, NAMED); }, [] { return I(1, BOOLEAN); }},
        {"BOOLEAN quaternion", BOOL, [] { return Q(0.2, 0.7, 1.5, -1); }, [] { return Q(0, 1, 1, 0, BOOLEAN); }},
        {"BOOLEAN BOOLEAN octonion", BOOL, [] { return Om({1, 0, 0, 0, 0, 0, 0, 1}, BOOLEAN, RADIANS); },
         [] { return Om({1, 0, 0, 0, 0, 0, 0, 1}, BOOLEAN, RADIANS); }},
        {"LOGICAL real", LOGI, [] { return R(1.7, NUMBER, RADIANS); }, [] { return R(1, LOGICAL); }},
        {"LOGICAL real NaN", LOGI, [] { return R(nan); }, [] { return R(nan, LOGICAL); }},
        {"LOGICAL LOGICAL real unchanged", LOGI, [] { return R(0.4, LOGICAL, RADIANS); },
         [] { return R(0.4, LOGICAL, RADIANS); }},
        {"LOGICAL integer", LOGI, [] { return I(7); }, [] { return I(1, BOOLEAN); }},
        {"LOGICAL BOOLEAN complex unchanged", LOGI, [] { return C(1, 0, BOOLEAN); }, [] { return C(1, 0, BOOLEAN); }},
        {"LOGICAL BOOLEAN octonion becomes LOGICAL", LOGI, [] { return Om({1, 0, 0, 0, 0, 0, 0, 1}, BOOLEAN, RADIANS); },
         [] { return O({1, 0, 0, 0, 0, 0, 0, 1}, LOGICAL); }},
        {"LOGICAL quaternion clamped", LOGI, [] { return Q(1.5, -2, 0.5, 0); }, [] { return Q(1, 0, 0.5, 0, LOGICAL); }},
        {"PROBABLY 0 without a draw", PROB, [] { return R(0.0, NUMBER, DEGREES); }, [] { return I(0, BOOLEAN, PROBABLE); }},
        {"PROBABLY 1", PROB, [] { return R(1.0); }, [] { return I(1, BOOLEAN, PROBABLE); }},
        {"PROBABLY integer is no draw", PROB, [] { return I(5, NUMBER, DEGREES); }, [] { return I(1, BOOLEAN); }},
        {"PROBABLY BINARY character", PROB, [] { return A(1, BINARY); }, [] { return I(0, BOOLEAN); }},
        {"PROBABLY octonion", PROB, [] { return O({0, 1, 2, -1, 0, 1, 0, 1}); },
         [] { return Om({0, 1, 1, 0, 0, 1, 0, 1}, BOOLEAN, PROBABLE); }},
        {"CONTRADICTION real", CONTRA, [] { return R(0.5, NUMBER, RADIANS | DEGREES); },
         [] { return I(0, BOOLEAN, DEGREES); }},
        {"CONTRADICTION complex", CONTRA, [] { return C(2, -1); }, [] { return R(0, LOGICAL); }},
        {"CONTRADICTION BOOLEAN complex keeps its representation", CONTRA, [] { return C(1, 1, BOOLEAN); },
         [] { return R(1, BOOLEAN); }},
        {"CONTRADICTION quaternion of three", CONTRA, [] { return Q(1, 1, 1, nan); }, [] { return R(1, LOGICAL); }},
        {"CONTRADICTION octonion", CONTRA, [] { return O({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}); },
         [] { return R(0, LOGICAL); }},
        {"CONTRADICTION octonion of six", CONTRA, [] { return O({1, 1, 1, 1, 1, 1, nan, nan}); },
         [] { return R(1, LOGICAL); }},
        {"ISBOOLEAN BINARY character 1", ISB, [] { return A(1, BINARY); }, [] { return I(1, BOOLEAN); }},
        {"ISBOOLEAN negative integer", ISB, [] { return I(-1); }, [] { return I(0, BOOLEAN); }},
        {"ISBOOLEAN octonion", ISB, [] { return O({0, 1, 0, 0, 0, 0, 0, 1}); }, [] { return I(1, BOOLEAN); }},
        {"ISLOGICAL LOGICAL integer 2", ISL, [] { return I(2, LOGICAL); }, [] { return I(0, BOOLEAN); }},
        {"ISLOGICAL octonion", ISL, [] { return O({0, 0.5, 0, 0, 0, 0, 0, 2}); }, [] { return I(0, BOOLEAN); }},
        {"BINARY keeps marks", BIN, [] { return R(2.5, NUMBER, DEGREES); }, [] { return R(2.5, BINARY, DEGREES); }},
        {"NUMBER BINARY character 200", NUM, [] { return A(200, BINARY); }, [] { return I(200); }},
        {"NUMBER clears every mark", NUM, [] { return C(1, 2, CARTESIAN, RADIANS | DEGREES); }, [] { return C(1, 2); }},
        {"NUMBER octonion", NUM, [] { return Om({1, 2, 3, 4, 5, 6, 7, 8}, CARTESIAN, DEGREES); },
         [] { return O({1, 2, 3, 4, 5, 6, 7, 8}); }},
        {"POLAR of NUMBER", POL, [] { return C(3, 4, NUMBER, DEGREES); },
         [] { return C(5, std::atan2(4.0, 3.0), POLAR | NUMBER, DEGREES); }},
        {"POLAR of POLAR with NUMBER", POL, [] { return C(5, 1, POLAR | NUMBER); }, [] { return C(5, 1, POLAR); }},
        {"POLAR of CARTESIAN converts", POL, [] { return C(0, 2, CARTESIAN); }, [] { return C(2, PI / 2, POLAR); }},
        {"POLAR of an integer", POL, [] { return I(3, BINARY, DEGREES); }, [] { return I(3, BINARY, DEGREES); }},
        {"CARTESIAN of POLAR converts", CART, [] { return C(2, PI / 2, POLAR); }, [] { return C(0, 2, CARTESIAN); }},
        {"CARTESIAN of NUMBER reads polar coordinates", CART, [] { return C(2, PI / 2); },
         [] { return C(0, 2, CARTESIAN | NUMBER); }},
        {"CARTESIAN of a polar quaternion", CART, [] { return Q(2, 0, 0, 0, POLAR); },
         [] { return Q(2, 0, 0, 0, CARTESIAN); }},
        {"DEG integer", DEGF, [] { return I(180, BOOLEAN, RADIANS); }, [] { return R(180.0 / PI * 180, NUMBER, RADIANS); }},
        {"DEG named real drops the name", DEGF, [] { return R(PI, NUMBER, NAMED); }, [] { return R(180); }},
        {"DEG complex", DEGF, [] { return C(1, 1, CARTESIAN); }, [] { return C(1, 1, CARTESIAN, DEGREES); }},
        {"RAD octonion", RADF, [] { return Om({1, 1, 0, 0, 0, 0, 0, 1}, POLAR, DEGREES | RADIANS); },
         [] { return Om({1, 1, 0, 0, 0, 0, 0, 1}, POLAR, RADIANS); }},
        {"ISNUMBER octonion answers BOOLEAN", ISNUM, [] { return O({1, 0, 0, 0, 0, 0, 0, 0}); },
         [] { return I(1, BOOLEAN); }},
        {"ISPOLAR of POLAR with NUMBER", ISPOL, [] { return C(1, 1, POLAR | NUMBER); }, [] { return I(0, BOOLEAN); }},
        {"ISCARTESIAN of an octonion", ISCART, [] { return O({1, 0, 0, 0, 0, 0, 0, 0}, CARTESIAN); },
         [] { return I(1, BOOLEAN); }},
        {"ISBINARY of a BINARY real", ISBIN, [] { return R(1, BINARY); }, [] { return I(1, BOOLEAN); }},
        {"ROLL 1", ROLLF, [] { return I(1, BOOLEAN, DEGREES | NAMED); }, [] { return I(1, NUMBER, PROBABLE); }},
        {"ROLL 0", ROLLF, [] { return I(0); }, [] { return R(nan, NUMBER, PROBABLE); }},
        {"ROLL a quaternion", ROLLF, [] { return Q(0.5, 0, -0.5, 1, POLAR); },
         [] { return Q(1, nan, -1, 1, NUMBER, PROBABLE); }},
        {"ROLL a control character", ROLLF, [] { return A(7, BINARY); },
         [] {
             // ROLL of a BINARY control character expects a blank with only the PROBABLE mark and
             // the default representation. A is called without marks here, so the mark is set by
             // hand.
             Cell c = A(' ');
             c.marks = PROBABLE;
             return c;
         }},
        {"RANDOM 0", RANDF, [] { return R(0.0, LOGICAL, RADIANS); }, [] { return R(0.0, NUMBER, PROBABLE); }},
        {"RANDOM a zero octonion", RANDF, [] { return O({0, 0, 0, 0, 0, 0, 0, 0}); },
         [] { return Om({0, 0, 0, 0, 0, 0, 0, 0}, NUMBER, PROBABLE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // want is built once and serves both passes. When it is an octonion, its component block
        // is released after the passes. For example, NOT R(0.25) expects R(0.75, LOGICAL), that is
        // 1 - 0.25.
        Cell want = c.out();
        // shared 0 runs on the only holder of the block. shared 1 adds a second holder first, so
        // the driver may not write into the block.
        for (int shared = 0; shared < 2; ++shared) {
            DataElement e = scalar(c.in());
            // A separate copy of the input, so the second holder's cell can be compared with the
            // original after the run.
            DataElement before = scalar(c.in());
            DataElement other{};
            if (shared) other = share(e);
            // The data block before the call; comparing it with e.data afterwards tells an
            // in-place result from a copied one.
            Cell* block = e.data;
            ASSERT_EQ(run(c.fn, e).code, 0);
            EXPECT_EQ(e.data == block, !shared);
            // Leaving out ISPROBABLE, which run may have set, the flags must be exactly ISSCALAR
            // plus the kind flag of the expected cell. For example, CONTRADICTION of a complex
            // gives a real, so the flags are ISSCALAR | kindflag(KREAL).
            EXPECT_EQ(e.flags & ~ISPROBABLE, ISSCALAR | kindflag(want.kind));
            EXPECT_TRUE(samecell(e.data[0], want));
            if (shared) {
                // The other holder still sees the input unchanged, so the driver must have written
                // a new block.
                EXPECT_TRUE(samecell(other.data[0], before.data[0]));
                drop(other);
            }
            drop(e);
            drop(before);
        }
        // The expected octonion's component block was made by O and belongs to no element, so it
        // is released here, once per case.
        if (want.kind == KOCTONION) {
            double* b = static_cast<double*>(want.value.p[0]);
            release(b);
        }
    }
}

// ---------------------------------------------------------------------------
// Chance: draws, PROBABLE marks and ISPROBABLE.

TEST_F(Truth, BooleanMarksEveryCellAfterTheFirstDraw) {
    // A fixed seed makes the draws repeatable from run to run.
    prngs_seed = 12345;
    // The marks show whether any draw has happened so far, not whether this cell drew. Cell 0
    // (0.7) is rounded before any draw and also loses RADIANS. Cell 1 (0.5) draws. Cell 2 (0.2)
    // draws nothing but still comes after the first draw, so it is marked.
    DataElement e = vec({R(0.7, NUMBER, RADIANS), R(0.5), R(0.2), C(0.9, 0.1)});
    ASSERT_EQ(run(BOOL, e).code, 0);
    EXPECT_TRUE(e.flags & ISPROBABLE);
    EXPECT_EQ(e.data[0].marks, 0) << "decided before any draw";
    EXPECT_EQ(e.data[1].marks, PROBABLE);
    EXPECT_EQ(e.data[2].marks, PROBABLE);
    // The complex cell 0.9+0.1i becomes C(1, 0, BOOLEAN) with the PROBABLE mark, and the value
    // gains COMPLEXED.
    EXPECT_TRUE(samecell(e.data[3], C(1, 0, BOOLEAN, PROBABLE)));
    EXPECT_TRUE(e.flags & COMPLEXED);
    drop(e);

    // No draw: no ISPROBABLE and no PROBABLE mark; a probable argument marks every rounded cell.
    DataElement f = vec({R(0.7), R(0.2)});
    // 0.7 and 0.2 round without any draw, so the result gets neither ISPROBABLE nor PROBABLE
    // marks.
    ASSERT_EQ(run(BOOL, f).code, 0);
    EXPECT_FALSE(f.flags & ISPROBABLE);
    EXPECT_EQ(f.data[0].marks, 0);
    drop(f);
    DataElement h = vec({I(1, BOOLEAN), R(0.9, LOGICAL)});
    // With ISPROBABLE preset on the argument, every cell that is rounded gets PROBABLE: the
    // LOGICAL 0.9 is marked, while the cell that is already BOOLEAN is left without marks.
    h.flags |= ISPROBABLE;
    ASSERT_EQ(run(BOOL, h).code, 0);
    EXPECT_EQ(h.data[0].marks, 0) << "an unchanged BOOLEAN cell";
    EXPECT_EQ(h.data[1].marks, PROBABLE);
    drop(h);

    // A draw inside a nested value makes the whole value probable.
    DataElement g = vec({I(2), testvalues::subcell(vec({R(0.5), R(0.4)}))});
    // The 0.5 inside the nested value needs a draw, and that makes the outer value ISPROBABLE.
    ASSERT_EQ(run(BOOL, g).code, 0);
    EXPECT_TRUE(g.flags & ISPROBABLE);
    drop(g);
}

TEST_F(Truth, DrawsFollowTheGeneratorAndAreRepeatable) {
    // ROLL of n gives 1..n (n..-1 for negative n), every cell its own draw.
    std::vector<Cell> cells;
    // 600 cells alternating -6 and 6, so both signs get about 300 draws each.
    for (int i = 0; i < 600; ++i) cells.push_back(i % 2 ? I(6) : I(-6));
    prngs_seed = 42;
    DataElement a = vec(cells);
    DataElement b = vec(cells);
    ASSERT_EQ(run(ROLLF, a).code, 0);
    // The same seed again, so b must receive exactly the draws that a received.
    prngs_seed = 42;
    ASSERT_EQ(run(ROLLF, b).code, 0);
    // Indexed by v + 6 to cover -6..6. Index 6, for the value 0, is never set and is skipped in
    // the check below.
    bool seen[13] = {};
    for (int i = 0; i < 600; ++i) {
        int64_t v = a.data[i].value.i[0];
        EXPECT_EQ(v, b.data[i].value.i[0]);
        // Odd positions hold 6 and must give 1..6; even positions hold -6 and must give -6..-1.
        ASSERT_TRUE(i % 2 ? (v >= 1 && v <= 6) : (v >= -6 && v <= -1)) << v;
        seen[v + 6] = true;
        EXPECT_EQ(a.data[i].marks, PROBABLE);
        EXPECT_EQ(a.data[i].representation, NUMBER);
    }
    for (int v = -6; v <= 6; ++v)
        if (v) {
            EXPECT_TRUE(seen[v + 6]) << v;
        }
    EXPECT_TRUE(a.flags & ISPROBABLE);
    drop(a);
    drop(b);

    // The first draws from the state 1 are 48271 and 48271^2 mod (2^31 - 1).
    prngs_seed = 1;
    // With the argument 2147483647, the draws appear as raw generator states: 48271 for the first,
    // and 48271*48271 mod 2147483647 = 2330089441 - 2147483647 = 182605794 for the second, which
    // lands in the complex cell's real part.
    DataElement r = vec({R(2147483647.0), C(2147483647.0, 2147483647.0)});
    ASSERT_EQ(run(RANDF, r).code, 0);
    EXPECT_DOUBLE_EQ(r.data[0].value.d[0], 48271.0);
    EXPECT_DOUBLE_EQ(r.data[1].value.d[0], double(48271LL * 48271 % 2147483647));
    drop(r);

    // Extreme arguments stay inside the integer range.
    DataElement x = vec({I(std::numeric_limits<int64_t>::max()), I(std::numeric_limits<int64_t>::min()),
                         R(std::numeric_limits<double>::infinity()), R(std::numeric_limits<double>::quiet_NaN())});
    // The checks are: the largest integer gives at least 1, the smallest gives at most -1, and NaN
    // gives 1.0. The infinity cell is not checked.
    ASSERT_EQ(run(ROLLF, x).code, 0);
    EXPECT_GE(x.data[0].value.i[0], 1);
    EXPECT_LE(x.data[1].value.i[0], -1);
    EXPECT_EQ(x.data[3].value.d[0], 1.0);
    drop(x);

    // PROBABLY 0.3 gives 1 in about 30 % of the cells.
    std::vector<Cell> p(4000, R(0.3));
    // 4000 cells of 0.3 with a tolerance of 0.03 means between 1080 and 1320 cells must come out
    // as 1.
    DataElement q = vec(p);
    ASSERT_EQ(run(PROB, q).code, 0);
    int ones = 0;
    for (int i = 0; i < 4000; ++i) ones += static_cast<int>(q.data[i].value.i[0]);
    EXPECT_NEAR(ones / 4000.0, 0.3, 0.03);
    drop(q);
}

// ---------------------------------------------------------------------------
// Kinds that the functions refuse or pass over, mixed values, octonion blocks.

TEST_F(Truth, SixteenBitCharactersAndMixedValues) {
    // Per cell: the truth functions and the random ones carry a 16-bit character over.
    for (const Fn* f : {&NOT, &BOOL, &LOGI, &PROB, &CONTRA, &ISB, &ISL, &ROLLF, &RANDF}) {
        SCOPED_TRACE(f->name);
        // A 16-bit character next to a real: these functions pass the character cell through
        // unchanged, and HASUNICODE stays set.
        DataElement e = vec({U(0x263A), R(0.25)});
        ASSERT_EQ(run(*f, e).code, 0);
        EXPECT_TRUE(samecell(e.data[0], U(0x263A)));
        EXPECT_TRUE(e.flags & HASUNICODE);
        drop(e);
    }
    // The representation functions and tests refuse it on both paths, and the value stays.
    for (const Fn* f : {&NOT, &BIN, &NUM, &POL, &CART, &DEGF, &RADF, &ISBIN, &ISNUM, &ISCART, &ISPOL, &ROLLF}) {
        SCOPED_TRACE(f->name);
        // When every cell is a 16-bit character, each of these gives 994, NOT and ROLL included
        // even though they passed a character in the loop above. The second cell must be
        // unchanged.
        DataElement e = vec({U(0x263A), U(0x41)});
        DataElement keep = vec({U(0x263A), U(0x41)});
        EXPECT_EQ(run(*f, e).code, 994);
        EXPECT_TRUE(samecell(e.data[1], keep.data[1]));
        drop(e);
        drop(keep);
    }
    for (const Fn* f : {&BIN, &NUM, &POL, &CART, &DEGF, &RADF, &ISBIN, &ISNUM, &ISCART, &ISPOL}) {
        SCOPED_TRACE(f->name);
        // A real first and a character second still gives 994 for the representation functions and
        // tests, so a character anywhere in the value refuses it.
        DataElement e = vec({R(1), U(0x263A)});
        EXPECT_EQ(run(*f, e).code, 994);
        drop(e);
    }
    // A flat vector of a real and a character under NOT: a real and an integer, COMPLEXED.
    DataElement m = vec({R(0.25), A('a')});
    // NOT turns 0.25 into the real 0.75 and the character 'a' into an integer, as NOT of a blank
    // gives I(1, BOOLEAN). So HASASCII goes and HASINTEGER joins HASREAL, with COMPLEXED set.
    ASSERT_EQ(run(NOT, m).code, 0);
    EXPECT_EQ(m.flags & (HASINTEGER | HASREAL | HASASCII | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
    drop(m);
    // An integer and a quaternion through POLAR.
    DataElement p = vec({I(1), Q(1, 0, 1, 0)});
    // The integer stays an integer. The quaternion, whose representation is NUMBER, comes out as
    // POLAR | NUMBER, the same as the scalar case POLAR of NUMBER.
    ASSERT_EQ(run(POL, p).code, 0);
    EXPECT_EQ(p.flags & (HASINTEGER | HASQUATERNION | COMPLEXED), HASINTEGER | HASQUATERNION | COMPLEXED);
    EXPECT_EQ(p.data[1].representation, POLAR | NUMBER);
    drop(p);
}

TEST_F(Truth, OctonionsTurnedIntoOtherKinds) {
    // In place and shared: every component block is given up once (the sanitizer build checks the rest).
    for (const Fn* f : {&CONTRA, &ISB, &ISL, &ISBIN, &ISNUM, &ISCART, &ISPOL}) {
        SCOPED_TRACE(f->name);
        for (int shared = 0; shared < 2; ++shared) {
            DataElement e = vec({O({1, 1, 0, 0, 0, 0, 0, 0}), O({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5})});
            // The first cell's component block, kept so its count can be read after the run.
            double* block = static_cast<double*>(e.data[0].value.p[0]);
            DataElement other{};
            if (shared) other = share(e);
            else increment(block);  // keep the block to look at its count
            ASSERT_EQ(run(*f, e).code, 0);
            EXPECT_NE(e.data[0].kind, KOCTONION);
            EXPECT_EQ(e.flags & (HASOCTONION | COMPLEXED), 0u);
            if (shared) {
                EXPECT_EQ(other.data[0].kind, KOCTONION);
                // Shared, the other holder still owns the octonion, and the block's count must
                // remain 1.
                EXPECT_EQ(blockcount(block), 1);
                drop(other);
            } else {
                EXPECT_EQ(blockcount(block), 1) << "the cell's count was given up";
                release(block);
            }
            drop(e);
        }
    }
}

// ---------------------------------------------------------------------------
// The split over the coprocessors.

class TruthSplit : public Truth {
protected:
    // Four coprocessors are started once for the whole suite and stopped after its last test.
    static void SetUpTestSuite() { startcoprocessors(4, quads[0]); }
    static void TearDownTestSuite() { stopcoprocessors(); }
    void SetUp() override {
        Truth::SetUp();
        // Every split test assumes exactly four processors are running.
        ASSERT_EQ(processors, 4);
    }
    void TearDown() override {
        wait_for_coprocessors();
        // Puts the threshold back far above the 4001 cells used here, so a later test runs
        // serially unless it lowers MIN_PARALLEL itself.
        MIN_PARALLEL = 1 << 30;
    }
};

TEST_F(TruthSplit, DeterministicFunctionsGiveTheSerialResult) {
    // 4001 = 4 * 1000 + 1, so the cells do not divide evenly into four slices.
    const uint32_t n = 4001;
    auto make = [&] {
        std::vector<Cell> cells(n);
        for (uint32_t i = 0; i < n; ++i) {
            // x runs from -0.6 to 1.4 in steps of 0.2, so it covers negatives, values in [0, 1]
            // and values above 1.
            double x = (i % 11) * 0.2 - 0.6;
            // The kind cycles every four cells. The representation changes only where i % 8
            // matches: for example, i = 1 gives a LOGICAL real and i = 5 a NUMBER real.
            switch (i % 4) {
                case 0: cells[i] = I(int64_t(i % 3) - 1); break;
                case 1: cells[i] = R(x, i % 8 == 1 ? LOGICAL : NUMBER); break;
                case 2: cells[i] = C(x, 1 - x, i % 8 == 2 ? POLAR : NUMBER); break;
                default: cells[i] = O({x, 0.5, 1, x, 0, 1, 0.25, 0.75}, i % 8 == 3 ? BOOLEAN : NUMBER); break;
            }
        }
        return vec(cells);
    };
    // Functions that make no draws, so a split run must give exactly the serial result.
    for (const Fn* f : {&NOT, &LOGI, &CONTRA, &ISB, &ISL, &NUM, &POL, &CART, &DEGF, &ISNUM, &ISPOL}) {
        SCOPED_TRACE(f->name);
        for (int shared = 0; shared < 2; ++shared) {
            DataElement serial = make(), split = make();
            DataElement other{};
            if (shared) other = share(split);
            // Serial with the high threshold, then split with a threshold of 8, on two equal
            // inputs.
            MIN_PARALLEL = 1 << 30;
            ASSERT_EQ(run(*f, serial).code, 0);
            MIN_PARALLEL = 8;
            ASSERT_EQ(run(*f, split).code, 0);
            // The joined flags, including the kind and COMPLEXED bits, must match the serial flags
            // exactly.
            ASSERT_EQ(split.flags, serial.flags);
            for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(samecell(split.data[i], serial.data[i])) << i;
            if (shared) drop(other);
            drop(serial);
            drop(split);
        }
    }
}

TEST_F(TruthSplit, DrawsOnEveryThreadAreProbable) {
    const uint32_t n = 4001;
    // BOOLEAN of one half everywhere: every slice draws, every cell is marked.
    std::vector<Cell> halves(n, R(0.5));
    DataElement b = vec(halves);
    MIN_PARALLEL = 8;
    ASSERT_EQ(run(BOOL, b).code, 0);
    EXPECT_TRUE(b.flags & ISPROBABLE);
    int ones = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(b.data[i].marks, PROBABLE) << i;
        ones += static_cast<int>(b.data[i].value.i[0]);
    }
    EXPECT_NEAR(ones / double(n), 0.5, 0.05);
    drop(b);
    // Only the last slice draws: the join carries ISPROBABLE into the result.
    std::vector<Cell> tail(n, R(0.7));
    // Only the last cell, which falls in the last slice, draws. The first cell (0.7) is decided
    // without a draw and stays unmarked.
    tail[n - 1] = R(0.5);
    DataElement t = vec(tail);
    ASSERT_EQ(run(BOOL, t).code, 0);
    EXPECT_TRUE(t.flags & ISPROBABLE);
    EXPECT_EQ(t.data[0].marks, 0);
    drop(t);
    // ROLL on every thread: the right range, and different streams per thread.
    std::vector<Cell> sixes(n, I(6));
    // ROLL 6 on every cell: each result must lie in 1..6 and the value must be ISPROBABLE.
    DataElement r = vec(sixes);
    ASSERT_EQ(run(ROLLF, r).code, 0);
    EXPECT_TRUE(r.flags & ISPROBABLE);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_GE(r.data[i].value.i[0], 1);
        ASSERT_LE(r.data[i].value.i[0], 6);
    }
    drop(r);
}

}  // namespace

}  // namespace test_truth
}  // namespace
