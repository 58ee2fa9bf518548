// The address form of values, records and functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testvalues.h"
#include "runtime/address.h"
#include "runtime/exception.h"
#include "runtime/refderef.h"
#include "runtime/value.h"

namespace {
namespace test_address {

namespace {

using namespace testvalues;
using testvalues::scalar;  // not the namespace of that name

// Copies the buffer TOAddr returns into a std::string and hands the buffer to release before
// returning, so the checks deal only in strings. depth is passed straight through; in the Values
// cases it decides whether a character vector is written bare (depth 0) or quoted (depth 1).
std::string addr(DataElement* e, int depth = 0) {
    char* s = TOAddr(e, depth);
    std::string out(s);
    release(s);
    return out;
}

// Checks both digit writers on their edge inputs: zero, signs, both ends of the 64-bit range, NaN
// and the infinities. It also checks that each writer returns the count of characters it wrote,
// which every loop compares with strlen of the expected text.
TEST(AddressForm, LetterDigits) {
    struct {
        int64_t v;
        const char* text;
    } ints[] = {{0, "@"}, {1, "A"}, {15, "O"}, {26, "JA"}, {-5, "-E"}, {256, "@@A"},
                {INT64_MAX, "OOOOOOOOOOOOOOOG"}, {INT64_MIN, "-@@@@@@@@@@@@@@@H"}};
    for (auto& c : ints) {
        char b[32];
        int n = itox(b, c.v);
        EXPECT_EQ(std::string(b), c.text) << c.v;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
    }
    struct {
        double x;
        const char* text;
    } reals[] = {{NAN, "X"},         {INFINITY, ""},   {-INFINITY, "-"},  {10.5, "B:BJ"}, {-10.5, "B:-BJ"},
                 {3.0, "C"},         {-2.0, "-B"},     {0.5, "@:@H"}, {0.1, "-B:@FFFFFFFFFFFFFH"},    {1e19, "NC:BBKALHLABBGJ"}};
    for (auto& c : reals) {
        char b[64];
        // Positive infinity expects an empty text with a count of 0, and minus infinity only the
        // sign, so the count check also covers texts with no digits.
        int n = realtox(b, c.x);
        EXPECT_EQ(std::string(b), c.text) << c.x;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
    }
    // Magnitudes near the top of the range keep their digits.
    char big[64], bigger[64];
    // Only the texts are compared here, not the counts. 1.5e308 and 1.6e308 must not write the
    // same text, so digits at the top of the exponent range are kept apart.
    rtox(big, 1.5e308);
    rtox(bigger, 1.6e308);
    EXPECT_STRNE(big, bigger);
}

// Each case builds its value fresh, writes it at the case's depth and compares the whole text. The
// cases reach every cell kind and tags such as NUMBER and POLAR, as well as mixed and nested
// vectors, a matrix whose shape follows its cells, and the empty vector.
TEST(AddressForm, Values) {
    struct Case {
        const char* what;
        std::function<Val()> build;
        int depth;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"string at level 0 spells the name", [] { return chars("abc"); }, 0, "abc"},
        {"string above level 0 is quoted", [] { return chars("abc"); }, 1, "'abc'"},
        {"integer scalar", [] { return scalar(intcell(5)); }, 0, "`\\E)`"},
        {"integer vector", [] { return ints({26, -5}); }, 0, "(\\JA\\-E)"},
        {"real", [] { return make({realcell(10.5), realcell(-2), realcell(NAN), realcell(-INFINITY)}); }, 0,
         "(\\B:BJ\\-B\\X\\-Z)"},
        {"complex 1 0", [] { return make({complexcell(1, 0)}); }, 0, "(\\A)"},
        {"complex 1 2", [] { return make({complexcell(1, 2)}); }, 0, "(\\AiB)"},
        {"complex of representation NUMBER", [] { return make({complexcell(1, 2, NUMBER)}); }, 0, "(\\#AiB)"},
        {"quaternion with trailing zeros", [] { return make({quatcell(1, 0, 3, 0)}); }, 0, "(\\Ai@jC)"},
        {"octonion", [] { return make({octcell({0, 0, 0, 0, 0, 0, 0, 2})}); }, 0, "(\\@i@j@k@l@m@n@oB)"},
        {"polar complex as stored", [] { return make({complexcell(2, 0.5, POLAR)}); }, 0, "(\\Bp@:@H)"},
        {"polar quaternion as stored", [] { return make({quatcell(2, 0, 0.5, 0, POLAR | NUMBER)}); }, 0,
         "(\\Bp@q@:@H)"},
        {"characters in a mixed vector", [] { return make({charcell('a'), intcell(1)}); }, 0, "('a'\\A)"},
        {"nested", [] { return make({intcell(1), sub(chars("ab")), sub(ints({2}))}); }, 0, "(\\A('ab')((\\B)))"},
        {"matrix with its shape", [] { return ints({1, 2, 3, 4, 5, 6}, {2, 3}); }, 0,
         "(\\A\\B\\C\\D\\E\\F)[$B$C]"},
        {"character matrix", [] { return make({charcell('a'), charcell('b')}, {1, 2}); }, 0, "ab[$A$B]"},
        {"empty vector", [] {
             // makeemptyvector fills the default Val's element in place; the expected text is a
             // single full stop.
             Val v;
             makeemptyvector(&v.e);
             return v;
         },
         0, "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Val v = c.build();
        EXPECT_EQ(addr(&v.e, c.depth), c.text);
    }
    // A conditional scalar gets a suffix after its usual text that follows the YES flag: ?y while
    // YES is set, and ?n once YES alone is cleared and CONDITIONAL stays.
    Val cond = scalar(intcell(1));
    cond.e.flags |= CONDITIONAL | YES;
    EXPECT_EQ(addr(&cond.e), "`\\A)`?y");
    cond.e.flags &= ~YES;
    EXPECT_EQ(addr(&cond.e), "`\\A)`?n");
}

// Each record is written on its own and then given to dereferencepoint before the next case. The
// operator cases show a second code written after the first (REDUCE over ADD) and IF_YES with a
// third code. They also show that an operand with no code of its own adds nothing to REDUCE's
// text.
TEST(AddressForm, Records) {
    struct Case {
        const char* what;
        DataElement record;
        const char* text;
    };
    std::vector<Case> cases = {
        {"plain name", namerecord(RK_VARIABLE, ISVARIABLE | ISOPERATOR, op::SGIG, "x"), "x "},
        {"_ name", namerecord(RK_VARIABLE, ISVARIABLE, op::SAIG, "x"), "_x "},
        {"$ name", namerecord(RK_VARIABLE, ISVARIABLE, op::SAIL, "x"), "$x "},
        {". name", namerecord(RK_VARIABLE, ISVARIABLE, op::SLIL, "x"), ".x "},
        {"address", namerecord(RK_ADDRESS, ISADDRESS, op::SAIL, "x"), "@x "},
        {"label", namerecord(RK_LABEL, ISADDRESS, 0, "%L"), "@%L "},
        {"local variable", localrecord(RK_LOCALVARIABLE, 0), "&A"},
        {"local address", localrecord(RK_LOCALADDRESS, 25), "@&JA"},
        {"unused", namerecord(RK_UNUSED, 0, 0, "u"), "X"},
        {"invalid", namerecord(RK_INVALID, 0, 0, "u"), "Y"},
        {"ADD", oprecord(op::ADD, "+"), "- "},
        {"REDUCE over ADD", oprecord(op::REDUCE, "+ REDUCE", op::ADD), "Us"},
        {"SCAN over MULTIPLY", oprecord(op::SCAN, nullptr, op::MULTIPLY), "Rp"},
        {"OUTERPRODUCT over AND", oprecord(op::OUTERPRODUCT, nullptr, op::AND), "La"},
        {"REDUCE over OR", oprecord(op::REDUCE, nullptr, op::OR), "Na"},
        {"REDUCE over SUBTRACT", oprecord(op::REDUCE, nullptr, op::SUBTRACT), "* a/"},
        {"REDUCELASTAXIS over ADD", oprecord(op::REDUCELASTAXIS, nullptr, op::ADD), "- n/"},
        {"MASK with an edge mode", oprecord(op::MASK, nullptr, op::WRAP), "iiae"},
        {"MASK without one", oprecord(op::MASK), "ae"},
        {"JUMP", oprecord(op::JUMP, "JUMP"), "hc"},
        {"CHECK", oprecord(op::CHECK, "CHECK"), "pw"},
        {"CHECK with a data text", oprecord(op::CHECK, "%T", 0, 2), "pw%T"},
        {"local label", oprecord(op::NOOP, "%L", 0, 2), "%L"},
        {"comment", oprecord(op::NOOP, " remark", op::CONTEXT), ""},
        {"IF_YES with a third code", oprecord(op::IF_YES, "+ ?Y", op::REDUCE, op::ADD), "- a/"},
        {"IF_NO with no third code", oprecord(op::IF_NO, nullptr, op::ADD), "- __"},
        {"IF_YES on a function header", oprecord(op::IF_YES, "?Y", 65531), "n?"},
        {"an operand without a code writes nothing", oprecord(op::REDUCE, nullptr, op::SLIL), "a/"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(addr(&c.record), c.text);
        dereferencepoint(&c.record);
    }
}

TEST(AddressForm, OperatorCodesStartAtEvenPositions) {
    // In a function's text an operator code that would start at an odd
    // position has a blank first: after "mO" ADD starts at 2, after "mO.y " at 5.
    struct Case {
        const char* what;
        std::vector<DataElement> body;
        const char* text;
    };
    // The prefix mO is 2 characters, so ADD needs no blank in the first case. With .y and its
    // trailing blank the body reaches 5, and a blank moves ADD to 6. &A is 2 characters and brings
    // ADD to 4, an even position again.
    std::vector<Case> cases = {
        {"even", {oprecord(op::ADD, "+")}, "mO- ||;"},
        {"odd", {namerecord(RK_VARIABLE, ISVARIABLE, op::SLIL, "y"), oprecord(op::ADD, "+")}, "mO.y  - ||;"},
        {"even again", {localrecord(RK_LOCALVARIABLE, 0), oprecord(op::ADD, "+")}, "mO&A- ||;"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataElement f = function(1, 0, "MONADIC", c.body);
        EXPECT_EQ(addr(&f), c.text);
        dereferencepoint(&f);
    }
}

TEST(AddressForm, Functions) {
    // A dyadic function with two locals whose body is ADD.
    DataElement f = function(2, 2, "VARS 2 DYADIC", {oprecord(op::ADD, "+")});
    EXPECT_EQ(addr(&f), "vABdY - ||;");

    // With ISOPERATOR the text goes on past the closing ||; and ends in oP, where f's text ends at
    // ||;.
    DataElement g = function(4, 0, "ARGS 4 FUNCTION", {namerecord(RK_VARIABLE, ISVARIABLE, op::SLIL, "y")}, ISOPERATOR);
    EXPECT_EQ(addr(&g), "aRDfU.y ||;oP");

    // A first count of -1 and an empty body leave the leading letters followed at once by the
    // closing ||;.
    DataElement h = function(-1, 0, ":", {});
    EXPECT_EQ(addr(&h), "fU||;");

    // IF_YES in place of IF_NO on an instruction with a third code gives the same text.
    DataElement yes = function(1, 0, "MONADIC", {oprecord(op::IF_YES, "+ ?Y", op::REDUCE, op::ADD)});
    DataElement no = function(1, 0, "MONADIC", {oprecord(op::IF_NO, "+ ?N", op::REDUCE, op::ADD)});
    EXPECT_EQ(addr(&yes), addr(&no));

    for (DataElement* d : {&f, &g, &h, &yes, &no}) dereferencepoint(d);
}

// Two hundred octonions with eight tiny negative components give a text far longer than any other
// case. The expected text is rebuilt from realtox on the same components, so any cut or
// overwritten stretch shows as a mismatch.
TEST(AddressForm, LongTextGrowsTheBuffer) {
    std::vector<Cell> cells;
    for (int i = 0; i < 200; ++i) cells.push_back(octcell({-1.1e-300, -2.2e-300, -3.3e-300, -4.4e-300, -5.5e-300, -6.6e-300, -7.7e-300, -8.8e-300}));
    Val v = make(cells);
    std::string text = addr(&v.e);
    // Every octonion is written whole: a backslash and eight exponent forms.
    char one[64];
    std::string element = "\\";
    const double comp[8] = {-1.1e-300, -2.2e-300, -3.3e-300, -4.4e-300, -5.5e-300, -6.6e-300, -7.7e-300, -8.8e-300};
    for (int j = 0; j < 8; ++j) {
        // The letters i to o go before the second to eighth components; the first component
        // follows the backslash with no letter.
        if (j) element += "ijklmno"[j - 1];
        realtox(one, comp[j]);
        element += one;
    }
    // Each element is over 136 characters, so the 200 of them make more than 27200 characters
    // between the brackets.
    EXPECT_GT(element.size(), 136u);
    std::string expected = "(";
    for (int i = 0; i < 200; ++i) expected += element;
    expected += ")";
    EXPECT_EQ(text, expected);
}

TEST(AddressForm, DeepNestingIsRefused) {
    Val v = ints({7});
    // Each pass moves the current value into a one-cell vector holding it as a subarray and makes
    // that the new v. After 2100 passes v is nested 2100 levels around ints({7}), and writing it
    // must throw Unwind instead of returning.
    for (int i = 0; i < 2100; ++i) v = make({sub(std::move(v))});
    EXPECT_THROW(addr(&v.e), Unwind);
}

}  // namespace

}  // namespace test_address
}  // namespace
