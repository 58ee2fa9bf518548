// The strong connectives: result kinds, representations, marks and counts per
// kind pair, and the refusals of characters by where they stand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "runtime/opcodes.h"
#include "runtime/value.h"
#include "scalartests.h"
#include "testvalues.h"

namespace {
namespace test_strong {

namespace {

using namespace testvalues;
using scalartests::DyadicCase;

// logical makes a real cell in the LOGICAL representation and boolean an integer cell in the
// BOOLEAN one. These are the two result forms the connectives give: BOOLEAN for an integer pair
// and LOGICAL for every other numeric pair below.
Cell logical(double v) { return realcell(v, LOGICAL); }
Cell boolean(int64_t v) { return intcell(v, BOOLEAN); }

// In these cases an integer counts as true only when positive, and a real operand is first clamped
// into 0..1. So 2.5 and 0.25 give 1 + 0.25 - 1 = 0.25, and NaN goes through untouched.
// Hypercomplex pairs combine part by part over the parts both sides hold, and the conjunction
// leaves the rest at 0.
TEST(Strong, ConjunctionByKindPair) {
    const double nan = std::nan("");
    // Each case gives a name and builds its left, right and expected cells afresh. It ends with
    // the expected error code (0 when it succeeds) and the flop count, which here equals the
    // number of part pairs combined: 2 for a complex pair, 4 for a quaternion with an octonion.
    scalartests::checkcases(op::STRONGAND, std::vector<DyadicCase>{
        {"integers are BOOLEAN, no flop", [] { return intcell(3); }, [] { return intcell(2); }, [] { return boolean(1); }, 0, 0},
        {"a negative integer is false", [] { return intcell(-3); }, [] { return intcell(2); }, [] { return boolean(0); }, 0, 0},
        {"the sum is rounded first", [] { return realcell(0.3); }, [] { return realcell(0.8); }, [] { return logical((0.3 + 0.8) - 1); }, 0, 1},
        {"an integer 1 is added like any truth", [] { return intcell(1); }, [] { return realcell(0.3); }, [] { return logical((1 + 0.3) - 1); }, 0, 1},
        {"clamped reals", [] { return realcell(2.5); }, [] { return realcell(0.25); }, [] { return logical(0.25); }, 0, 1},
        {"NaN passes", [=] { return realcell(nan); }, [] { return realcell(1.0); }, [=] { return logical(nan); }, 0, 1},
        {"NAMED is dropped", [] { return realcell(0.75, NUMBER, NAMED); }, [] { return realcell(0.5); }, [] { return logical(0.25); }, 0, 1},
        {"complex pair", [] { return complexcell(0.5, 0.75); }, [] { return complexcell(0.75, 0.5); }, [] { return complexcell(0.25, 0.25, LOGICAL); }, 0, 2},
        {"complex with a real", [] { return complexcell(0.5, 0.75); }, [] { return realcell(0.75); }, [] { return complexcell(0.25, 0, LOGICAL); }, 0, 1},
        {"polar complex by its stored parts", [] { return complexcell(0.75, 0.5, POLAR); }, [] { return complexcell(0.5, 0.75); }, [] { return complexcell(0.25, 0.25, LOGICAL); }, 0, 2},
        {"real with a quaternion", [] { return realcell(0.75); }, [] { return quatcell(0.5, 1, 1, 1); }, [] { return quatcell(0.25, 0, 0, 0, LOGICAL); }, 0, 1},
        {"quaternion with an octonion", [] { return quatcell(0.5, 0.75, 1, 0.5); }, [] { return octcell(std::array<double, 8>{0.75, 0.5, 1, 0.25, 1, 1, 1, 1}); },
         [] { return octcell(std::array<double, 8>{0.25, 0.25, 1, 0, 0, 0, 0, 0}, LOGICAL); }, 0, 4},
        {"characters have no rule", [] { return charcell('a'); }, [] { return charcell('b'); }, nullptr, 162},
        {"a 16-bit character with a number", [] { return unicodecell(0x100); }, [] { return intcell(1); }, nullptr, 162},
    });
}

TEST(Strong, OtherConnectivesByKindPair) {
    const double nan = std::nan("");
    // STRONGOR adds the clamped operands and caps the sum at 1. In the octonion case the last
    // parts 0.75 and -1 give 0.75 + 0 = 0.75, and the first parts 0.5 + 0.75 are capped to 1.
    scalartests::checkcases(op::STRONGOR, std::vector<DyadicCase>{
        {"integers", [] { return intcell(-3); }, [] { return intcell(2); }, [] { return boolean(1); }, 0, 0},
        {"both false", [] { return intcell(0); }, [] { return intcell(-9); }, [] { return boolean(0); }, 0, 0},
        {"NaN gives 1", [=] { return realcell(nan); }, [] { return realcell(0.25); }, [] { return logical(1); }, 0, 1},
        {"octonions", [] { return octcell(std::array<double, 8>{0.5, 0.25, 0, 0, 0, 0, 0, 0.75}); }, [] { return octcell(std::array<double, 8>{0.75, 0.25, 0, 0, 0, 0, 0, -1}); },
         [] { return octcell(std::array<double, 8>{1, 0.5, 0, 0, 0, 0, 0, 0.75}, LOGICAL); }, 0, 8},
    });
    // STRONGNAND is 1 minus the conjunction: 0.7 and 0.7 give 1 - (1.4 - 1) = 0.6. For the complex
    // pair, 0.5 + 0.25 - 1 clamps to 0, so its second part is 1.
    scalartests::checkcases(op::STRONGNAND, std::vector<DyadicCase>{
        {"integers", [] { return intcell(5); }, [] { return intcell(7); }, [] { return boolean(0); }, 0, 0},
        {"one false integer", [] { return intcell(5); }, [] { return intcell(0); }, [] { return boolean(1); }, 0, 0},
        {"reals", [] { return realcell(0.7); }, [] { return realcell(0.7); }, [] { return logical(1.0 - ((0.7 + 0.7) - 1)); }, 0, 1},
        {"NaN stays", [=] { return realcell(nan); }, [] { return realcell(0.5); }, [=] { return logical(nan); }, 0, 1},
        {"complex pair", [] { return complexcell(0.5, 0.5); }, [] { return complexcell(0.75, 0.25); }, [] { return complexcell(0.75, 1, LOGICAL); }, 0, 2},
    });
    // STRONGNOR is 1 minus the capped sum, so NaN gives 0 here where STRONGNAND keeps it. A part
    // one side lacks counts as 0, so the quaternion's 1 1 1 beside the real give 1 - 1 = 0.
    scalartests::checkcases(op::STRONGNOR, std::vector<DyadicCase>{
        {"integers", [] { return intcell(0); }, [] { return intcell(-1); }, [] { return boolean(1); }, 0, 0},
        {"one true integer", [] { return intcell(5); }, [] { return intcell(0); }, [] { return boolean(0); }, 0, 0},
        {"reals", [] { return realcell(0.3); }, [] { return realcell(0.5); }, [] { return logical(1.0 - (0.3 + 0.5)); }, 0, 1},
        {"NaN gives 0", [=] { return realcell(nan); }, [] { return realcell(0.5); }, [] { return logical(0); }, 0, 1},
        {"a real with a quaternion", [] { return quatcell(0.25, 1, 1, 1); }, [] { return realcell(0.5); }, [] { return quatcell(0.25, 0, 0, 0, LOGICAL); }, 0, 1},
    });
}

// A character extended over cells read one by one: a 16-bit one is an
// implementation restriction, an 8-bit one incompatible; over one numeric
// kind both are incompatible.
TEST(Strong, ExtendedCharacters) {
    // Each refusal holds a name, whether the character stands left of the array, the character
    // cell, a maker for the array cells and the code every connective must report.
    struct Refusal {
        const char* name;
        bool left;
        Cell extended;
        std::vector<Cell> (*array)();
        int code;
    };
    // mixed holds an integer and a real, simple holds one numeric kind, and nested holds a
    // subarray beside an integer. In this table the 16-bit character gives 994 only beside mixed
    // or nested cells.
    auto mixed = [] { return std::vector<Cell>{intcell(1), realcell(0.5)}; };
    auto simple = [] { return std::vector<Cell>{intcell(1), intcell(0)}; };
    auto nested = [] { return std::vector<Cell>{sub(ints({1, 2})), intcell(0)}; };
    const Refusal table[] = {
        {"16-bit on the right, mixed", false, unicodecell(0x100), mixed, 994},
        {"16-bit on the left, mixed", true, unicodecell(0x100), mixed, 994},
        {"16-bit, nested", true, unicodecell(0x100), nested, 994},
        {"16-bit, one kind", false, unicodecell(0x100), simple, 162},
        {"8-bit, mixed", true, charcell('a'), mixed, 162},
        {"8-bit, nested", false, charcell('a'), nested, 162},
    };
    for (const Refusal& t : table) {
        for (int opcode : {op::STRONGAND, op::STRONGOR, op::STRONGNAND, op::STRONGNOR}) {
            // Both values are built anew on each pass because dyadic takes them by move.
            Val a = make(t.array()), s = testvalues::scalar(t.extended);
            scalartests::Outcome o = t.left ? scalartests::dyadic(opcode, std::move(s), std::move(a))
                                            : scalartests::dyadic(opcode, std::move(a), std::move(s));
            EXPECT_EQ(o.error, t.code) << t.name << " " << opcode;
        }
    }
}

}  // namespace

}  // namespace test_strong
}  // namespace
