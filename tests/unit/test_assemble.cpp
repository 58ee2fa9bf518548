// ASSEMBLE: the function values it pushes and the argument it refuses.
#include <cstring>
#include <string>

#include "machine/dispatch.h"
#include "machine/machine.h"
#include "runtime/opcodes.h"
#include "test_translator_util.h"

namespace {
namespace test_assemble {

using namespace trtest;

namespace {

// The character vector of text, as a stack entry.
DataElement characters(const std::string& text) {
    // n is the character count: an empty text gives count 0 and last -1, so last is count - 1 in
    // every case (for "ab", count 2 and last 1).
    const int64_t n = int64_t(text.size());
    DataElement e{};
    e.rank = 1;
    e.flags = ISVECTOR | HASASCII;
    e.shape = makeshape(1, &n);
    e.depth = 1;
    e.count = uint32_t(n);
    e.last = int32_t(n - 1);
    // One cell per character, tagged KASCII; the cast to unsigned char keeps bytes above 127 from
    // going negative.
    e.data = newcells(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        putcell(e.data[i], KASCII, 0, 0, 0, static_cast<unsigned char>(text[i]), 0, 0);
    return e;
}

// Fixture for one call of ASSEMBLE's handler on a machine level whose stack entries start at
// stack[1].
class Assemble : public TranslatorTest {
protected:
    Level L{};
    DataElement record{};

    void SetUp() override {
        TranslatorTest::SetUp();
        // The instruction record the handler receives as the operator that invoked it.
        record.rank = RK_OPERATOR;
        record.flags = ISOPERATOR;
        record.opcode = op::ASSEMBLE;
        L.scope = scope;
        // Both bases sit at stack[1] with sp one below, so the level starts empty and the first
        // push lands on stack[1].
        L.framebase = L.argumentbase = &stack[1];
        L.sp = &stack[0];
        L.quads = quads[0];
        L.level = 1;
    }
    void TearDown() override {
        while (L.sp >= L.argumentbase) popentry(L);
        TranslatorTest::TearDown();
    }
    Outcome run(const DataElement& argument) {
        *++L.sp = argument;
        capturestderr();
        Outcome o = handlerof(op::ASSEMBLE)(L, &record);
        err = capturedstderr();
        return o;
    }
};

// The period splits the text into two sentences: "1 2 +" gives 3 code records and "3" gives 1.
// Each function adds a header copy at body[0] and a FUNCTIONEND record after its code, so count is
// code + 2, that is 5 and 3.
TEST_F(Assemble, EachSentenceBecomesAFunctionOfTheCallersFrame) {
    ASSERT_EQ(run(characters("1 2 + . 3")), Outcome::next);
    ASSERT_EQ(entries(L), 2);
    const struct {
        const DataElement* f;
        uint32_t code;  // code records
    } cases[] = {{L.sp - 1, 3}, {L.sp, 1}};
    for (const auto& c : cases) {
        const DataElement& f = *c.f;
        EXPECT_EQ(f.rank, RK_FUNCTION);
        EXPECT_EQ(f.flags, uint32_t(ISFUNCTION));
        EXPECT_STREQ(f.name, ":");
        EXPECT_EQ(f.arguments, -1);
        EXPECT_EQ(f.locals, 0);
        EXPECT_EQ(f.count, c.code + 2);
        EXPECT_EQ(f.link, nullptr);
        const DataElement* body = static_cast<const DataElement*>(f.body);
        EXPECT_EQ(body[0].rank, RK_FUNCTION);
        EXPECT_EQ(body[0].name, f.name) << "the header copy shares the header's name";
        EXPECT_EQ(body[0].body, f.body);
        const DataElement& end = body[c.code + 1];
        EXPECT_EQ(end.rank, RK_OPERATOR);
        EXPECT_EQ(end.flags, uint32_t(ISOPERATOR));
        EXPECT_STREQ(end.name, ";");
        EXPECT_EQ(end.opcode, op::FUNCTIONEND);
        EXPECT_EQ(end.operand, 0);
        EXPECT_EQ(end.count, 0u);
        EXPECT_EQ(end.link, nullptr);
        EXPECT_EQ(end.data, nullptr);
        // The record after FUNCTIONEND has no flags set.
        EXPECT_EQ(body[c.code + 2].flags, 0u);
    }
    // In the first function, 1 and 2 sit at body[1] and body[2] after the header copy, so + sits
    // at body[3].
    const DataElement* first = static_cast<const DataElement*>(L.sp[-1].body);
    EXPECT_EQ(first[3].rank, RK_OPERATOR);
    EXPECT_EQ(first[3].opcode, op::ADD);
}

// A definition comes back as the function it defines, with its own name and two arguments, not
// wrapped as a ":" function.
TEST_F(Assemble, ADefinitionIsPushedItself) {
    ASSERT_EQ(run(characters("DYADIC + ;")), Outcome::next);
    ASSERT_EQ(entries(L), 1);
    EXPECT_EQ(L.sp->rank, RK_FUNCTION);
    EXPECT_EQ(L.sp->arguments, 2);
    EXPECT_STREQ(L.sp->name, "DYADIC");
}

TEST_F(Assemble, RefusedArgumentStaysOnTheStack) {
    DataElement v{};
    const int64_t two = 2;
    v.rank = 1;
    v.flags = ISVECTOR | HASINTEGER;
    v.shape = makeshape(1, &two);
    v.depth = 1;
    v.count = 2;
    v.last = 1;
    v.data = newcells(2);
    setinteger(&v.data[0], 1);
    setinteger(&v.data[1], 2);
    // An integer vector is refused: the handler returns leave, reports error 981, and the argument
    // is left on the stack byte for byte.
    ASSERT_EQ(run(v), Outcome::leave);
    EXPECT_NE(err.find("981 - only ASCII vectors can be ASSEMBLEd."), std::string::npos);
    ASSERT_EQ(entries(L), 1);
    EXPECT_EQ(std::memcmp(L.sp, &v, sizeof v), 0);
}

}  // namespace

}  // namespace test_assemble
}  // namespace
