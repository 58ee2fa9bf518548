// The connectives' element rules where a sentence cannot reach them: OR's
// bitwise mode and boolean branch (cells marked PROBABLE), 16-bit
// characters, the result marks, the flop counts and the result typing.
#include <gtest/gtest.h>

#include <array>

#include "runtime/opcodes.h"
#include "scalar/truth.h"
#include "scalartests.h"

namespace {
namespace test_connectives {

namespace {
using namespace testvalues;
using scalartests::DyadicCase;

// Takes the cell by value, so only the returned copy carries the new marks.
Cell marked(Cell c, uint16_t marks) {
    c.marks = marks;
    return c;
}
// The DEGREES mark bit. It lets the cases check that marks common to both cells become the
// representation in bitwise OR and are dropped elsewhere.
constexpr uint16_t DEG = 32;  // DEGREES

// Two scalars: the right one is the first of the pair.
TEST(Connectives, OrBitwiseModeAndBranches) {
    // In each case the fifth number is the expected error and the sixth the operations counted.
    // Bitwise cases: 2 OR 4 is 6, 5 OR 3 is 7, -8 OR 1 is -7, and 'A' (65) OR ' ' (32) is 97, 'a'.
    // In plain mode, blank and newline are both false. In the real-with-integer rows the expected
    // result is the larger value, e.g. 0.25 and 5 give 5.0, and 0.25 and -3 give 0.25.
    scalartests::checkcases(op::OR, std::vector<DyadicCase>{
        {"both PROBABLE: bitwise", [] { return intcell(2, NUMBER, PROBABLE); }, [] { return intcell(4, NUMBER, PROBABLE); },
         [] { return intcell(6, NUMBER); }, 0, 0},
        {"zeros bitwise", [] { return intcell(0, NUMBER, PROBABLE); }, [] { return intcell(0, NUMBER, PROBABLE); },
         [] { return intcell(0, PROBABLE); }},
        {"the common marks become the representation", [] { return intcell(5, NUMBER, PROBABLE | DEG); },
         [] { return intcell(3, NUMBER, PROBABLE | DEG | 2); }, [] { return intcell(7, PROBABLE | DEG); }},
        {"bit 2 selects bitwise too", [] { return intcell(-8, NUMBER, 4); }, [] { return intcell(1, NUMBER, 4); },
         [] { return intcell(-7, 4); }},
        {"one PROBABLE: plain", [] { return intcell(2, NUMBER, PROBABLE); }, [] { return intcell(-3); },
         [] { return intcell(1, BOOLEAN); }},
        {"BINARY integers: plain", [] { return intcell(2, BINARY); }, [] { return intcell(4, BINARY); },
         [] { return intcell(1, BOOLEAN); }},
        {"characters bitwise", [] { return marked(charcell('A'), PROBABLE); }, [] { return marked(charcell(' '), PROBABLE); },
         [] { return charcell('a', PROBABLE); }, 0, 0},
        {"characters plain", [] { return charcell('A'); }, [] { return charcell(' '); }, [] { return intcell(1, BOOLEAN); }},
        {"blank and newline", [] { return charcell(' '); }, [] { return charcell(10); }, [] { return intcell(0, BOOLEAN); }},
        {"integer first, PROBABLE: boolean branch", [] { return realcell(-0.5, NUMBER, PROBABLE); },
         [] { return intcell(0, NUMBER, PROBABLE); }, [] { return intcell(1, BOOLEAN); }, 0, 0},
        {"boolean branch, zeros", [] { return realcell(0.0, NUMBER, PROBABLE); }, [] { return intcell(0, NUMBER, PROBABLE); },
         [] { return intcell(0, BOOLEAN); }},
        {"boolean branch, NaN is not zero", [] { return realcell(NAN, NUMBER, PROBABLE); },
         [] { return intcell(0, NUMBER, PROBABLE); }, [] { return intcell(1, BOOLEAN); }},
        {"real first: no boolean branch", [] { return intcell(0, NUMBER, PROBABLE); },
         [] { return realcell(-0.5, NUMBER, PROBABLE); }, [] { return realcell(0.0, LOGICAL); }, 0, 1},
        {"LOGICAL real: integer taken as it is", [] { return realcell(0.25, LOGICAL, PROBABLE); },
         [] { return intcell(5, NUMBER, PROBABLE); }, [] { return realcell(5.0, LOGICAL); }, 0, 1},
        {"LOGICAL real above a negative integer", [] { return realcell(0.25, LOGICAL); }, [] { return intcell(-3); },
         [] { return realcell(0.25, LOGICAL); }},
        {"LOGICAL NaN", [] { return realcell(NAN, LOGICAL); }, [] { return intcell(1); }, [] { return realcell(NAN, LOGICAL); }},
    });
}

// Marks never reach a result; flops per pair; 16-bit characters.
TEST(Connectives, ResultsFlopsAndRefusals) {
    // Component arrays for the octonion rows. o1 holds a negative part, a part above 1 and a NaN.
    const std::array<double, 8> o1{0.5, 0.25, 2, -1, NAN, 0.5, 0.5, 0.5}, o2{0.75, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    // The expected AND of o2 and o1, part by part, including the kept NaN.
    const std::array<double, 8> andoo{0.5, 0.25, 0.5, 0, NAN, 0.5, 0.5, 0.5};
    // The expected NAND of the integer 1 with o2.
    const std::array<double, 8> nandiq{0.25, 0, 0, 0, 0, 0, 0, 0};
    // AND cases. A 16-bit character gives 994 whichever side it is on and whatever it meets, while
    // a plain character with a number, or a filler cell, gives 162.
    scalartests::checkcases(op::AND, std::vector<DyadicCase>{
        {"marks dropped", [] { return realcell(0.5, NUMBER, PROBABLE | DEG); }, [] { return realcell(0.7, NUMBER, DEG); },
         [] { return realcell(0.5, LOGICAL); }, 0, 4},
        {"integers", [] { return intcell(5, NUMBER, PROBABLE); }, [] { return intcell(3, NUMBER, PROBABLE); },
         [] { return intcell(1, BOOLEAN); }, 0, 0},
        {"integer with real", [] { return intcell(-3); }, [] { return realcell(0.9); }, [] { return realcell(0.0, LOGICAL); }, 0, 3},
        {"a polar complex by its stored numbers", [] { return complexcell(0.5, 0.25, POLAR); }, [] { return complexcell(1, 1); },
         [] { return complexcell(0.5, 0.25, LOGICAL); }, 0, 8},
        {"complexes", [] { return complexcell(0.3, 7); }, [] { return complexcell(0.7, -1); },
         [] { return complexcell(0.3, 0, LOGICAL); }, 0, 8},
        {"quaternion with octonion", [] { return quatcell(0.3, 0.5, 0.5, 0.5); }, [&] { return octcell(o2); },
         [] { const std::array<double, 8> r{0.3, 0.5, 0.5, 0.5, 0, 0, 0, 0}; return octcell(r, LOGICAL); }, 0, 16},
        {"octonions", [&] { return octcell(o2); }, [&] { return octcell(o1); }, [&] { return octcell(andoo, LOGICAL); }, 0, 32},
        {"characters", [] { return charcell('a'); }, [] { return charcell(0x80); }, [] { return intcell(1, BOOLEAN); }, 0, 0},
        {"16-bit character with character", [] { return unicodecell(0x263A); }, [] { return charcell('a'); }, nullptr, 994},
        {"character with 16-bit character", [] { return charcell('a'); }, [] { return unicodecell(0x263A); }, nullptr, 994},
        {"16-bit character with number", [] { return unicodecell(0x263A); }, [] { return intcell(1); }, nullptr, 994},
        {"character with number", [] { return charcell('a'); }, [] { return intcell(1); }, nullptr, 162},
        {"filler", [] { return fillercell(); }, [] { return intcell(1); }, nullptr, 162},
    });
    // In the complexes row each expected part is 1 less the smaller pair part: 1 - 0.25 = 0.75 and
    // 1 - 0.375 = 0.625. Against a real, the quaternion's other parts come out 0.
    scalartests::checkcases(op::NAND, std::vector<DyadicCase>{
        {"integer with octonion", [&] { return octcell(o2); }, [] { return intcell(1); },
         [&] { return octcell(nandiq, LOGICAL); }, 0, 1},
        {"complexes", [] { return complexcell(0.5, 0.375); }, [] { return complexcell(0.25, 0.875); },
         [] { return complexcell(0.75, 0.625, LOGICAL); }, 0, 2},
        {"quaternion with real", [] { return quatcell(0.25, 0.75, 0.75, 0.75); }, [] { return realcell(0.5); },
         [] { return quatcell(0.75, 0, 0, 0, LOGICAL); }, 0, 1},
    });
    // Character codes 200 and 32 under NOR give the boolean 0.
    scalartests::checkcases(op::NOR, std::vector<DyadicCase>{
        {"characters", [] { return charcell(200); }, [] { return charcell(' '); }, [] { return intcell(0, BOOLEAN); }, 0, 0},
        {"quaternions", [] { return quatcell(0.25, 0.5, 2, NAN); }, [] { return quatcell(0.5, 0.25, 0, 0.5); },
         [] { return quatcell(0.5, 0.5, 0, NAN, LOGICAL); }, 0, 4},
    });
}

// The result's flags: the kinds it holds, COMPLEXED by their count, and
// ISPROBABLE from either operand.
TEST(Connectives, ResultTyping) {
    // Keeps only the kind, COMPLEXED and ISPROBABLE bits, so shape flags do not affect the checks.
    auto flagsof = [](int opcode, Val x, Val y) {
        scalartests::Outcome o = scalartests::dyadic(opcode, std::move(x), std::move(y));
        EXPECT_EQ(o.error, 0);
        return o.value.e.flags & (COMPLEXED | HASASCII | HASINTEGER | HASREAL | HASCOMPLEX | ISPROBABLE);
    };
    // AND of characters yields integers only, so HASASCII is absent.
    EXPECT_EQ(flagsof(op::AND, chars("ab"), chars("c ")), HASINTEGER);
    // The PROBABLE pair ORs bitwise into the character 'a', while the plain pair gives a boolean
    // integer. Two kinds set COMPLEXED.
    EXPECT_EQ(flagsof(op::OR, make({marked(charcell('A'), PROBABLE), charcell('b')}),
                      make({marked(charcell(' '), PROBABLE), charcell(' ')})),
              HASASCII | HASINTEGER | COMPLEXED);
    // The bitwise 6 and the plain boolean are both integers, so COMPLEXED stays clear.
    EXPECT_EQ(flagsof(op::OR, make({intcell(2, NUMBER, PROBABLE), intcell(2)}), make({intcell(4, NUMBER, PROBABLE), intcell(4)})),
              HASINTEGER);
    // The first pair takes the boolean branch and gives an integer; the second gives a LOGICAL
    // real. The two kinds set COMPLEXED.
    EXPECT_EQ(flagsof(op::OR, make({intcell(0, NUMBER, PROBABLE), intcell(0)}), make({realcell(-0.5, NUMBER, PROBABLE), realcell(0.5)})),
              HASINTEGER | HASREAL | COMPLEXED);
    EXPECT_EQ(flagsof(op::NOR, make({realcell(0.5), complexcell(0.5, 0.5)}), ints({0, 0})), HASREAL | HASCOMPLEX | COMPLEXED);
    // A two-element vector of a character and an integer; both results are integers, so only
    // HASINTEGER is set.
    EXPECT_EQ(flagsof(op::NAND, make({charcell('a'), intcell(1)}, {2}), make({charcell('b'), intcell(1)}, {2})), HASINTEGER);
    Val p = ints({1, 0, 1});
    // ISPROBABLE set on one operand only must still reach the result.
    p.e.flags |= ISPROBABLE;
    EXPECT_EQ(flagsof(op::AND, ints({1, 1, 0}), std::move(p)), HASINTEGER | ISPROBABLE);
    // The same rule when the probable operand is a scalar extended over a vector.
    Val q = testvalues::scalar(intcell(1));
    q.e.flags |= ISPROBABLE;
    EXPECT_EQ(flagsof(op::NOR, std::move(q), make({realcell(0.5), realcell(0.25)})), HASREAL | ISPROBABLE);
}

}  // namespace

}  // namespace test_connectives
}  // namespace
