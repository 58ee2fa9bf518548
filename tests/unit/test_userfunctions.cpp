// User functions under conditions that transcripts can not set up: an
// interrupt arriving in the middle of a call (also one made by EACH or MASK),
// and text with a NUL byte.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/exception.h"
#include "session.h"

namespace {
namespace test_userfunctions {

namespace {

class UserFunctions : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        interrupt_pending = 0;
    }
    void TearDown() override {
        SessionTest::TearDown();
        interrupt_pending = 0;
    }
    int64_t integerat(long k) const { return stack[k].data ? stack[k].data[0].value.i[0] : -1; }
    // The integer cells of entry k (-1 for any other cell).
    std::vector<int64_t> integers(long k) const {
        std::vector<int64_t> v;
        const DataElement& e = stack[k];
        for (uint32_t i = 0; i < e.count; ++i) v.push_back(e.data[i].kind == KINTEGER ? e.data[i].value.i[0] : -1);
        return v;
    }
    // Runs text while an interrupt arrives after 100 ms.
    void interrupted(const char* text) {
        std::thread interrupter([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            interrupt_pending = SIGINT;
        });
        const auto start = std::chrono::steady_clock::now();
        run(text);
        interrupter.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_NE(out.find("User interrupt"), std::string::npos) << out;
    }
};

// An interrupt in a long loop inside a function with a local slot unwinds to
// the prompt: the frame is tidied, the entries below stay, the top goes.
TEST_F(UserFunctions, InterruptBreaksALoopInsideACall) {
    interrupted("7 5 VARS 1 MONADIC 0 100000000 DYADIC + ; LOOP ; EXECUTE .");
    EXPECT_NE(out.find("Discarding the bad TOS value"), std::string::npos) << out;
    // 7, the argument 5 (now a result of the abandoned call), the
    // accumulator and, when a pass was cut before its ADD, the pass counter;
    // the top is discarded and the local slot is gone.
    ASSERT_GE(depth(), 3);
    ASSERT_LE(depth(), 4);
    EXPECT_EQ(integerat(1), 7);
    EXPECT_EQ(integerat(2), 5);
    if (depth() == 4) {
        EXPECT_EQ(stack[3].rank, 0);
    }
    EXPECT_TRUE(sp->flags & ISEMPTY);
    // The stack is usable afterwards.
    while (depth() > 2) run("DISCARD .");
    run("DYADIC + ; EXECUTE .");
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(integerat(1), 12);
}

// A character value holding a NUL byte is run up to the NUL and no further,
// wherever the NUL stands: spaces in front put it at the end of the first
// stretch of cells gathered between two polls (POLLCELLS cells), at the start
// of the next, and inside a later one.
TEST_F(UserFunctions, ExecuteEndsAtANulByte) {
    const std::string sentence("1 2 +\0 5 6", 10);
    const size_t nul = sentence.find('\0');
    for (const size_t at : {nul, POLLCELLS - 1, POLLCELLS, 2 * POLLCELLS + POLLCELLS / 4}) {
        const size_t pad = at - nul;
        const std::string text = std::string(pad, ' ') + sentence;
        const uint32_t n = uint32_t(text.size());
        DataElement e{};
        int64_t len = n;
        e.rank = 1;
        e.shape = makeshape(1, &len);
        e.count = n;
        e.last = int32_t(n) - 1;
        e.data = newcells(n);
        for (uint32_t i = 0; i < n; ++i) {
            std::memset(&e.data[i], 0, sizeof(Cell));
            e.data[i].kind = KASCII;
            e.data[i].value.i[0] = static_cast<unsigned char>(text[i]);
        }
        e.flags = shapeflags(1, n) | HASASCII;
        e.depth = 1;
        stack[1] = e;
        sp = &stack[1];
        const auto start = std::chrono::steady_clock::now();
        run("EXECUTE COUNTSTACK .");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_EQ(depth(), 2) << pad;
        EXPECT_EQ(integerat(1), 3) << pad;
        EXPECT_EQ(integerat(2), 1) << pad;
        clear();
    }
}

// The function loops 30,000,000 times per unit of its argument and gives a
// two-element vector: the calls for the zeros are done (nested results made)
// when the one for 9 is cut.
#define LONGCALL "0 SWAP 30000000 * DYADIC + ; LOOP 2 RESHAPE ;"

// EACH: the argument, whose block only the stack holds, is as it was; the
// function on top is discarded by the prompt.
TEST_F(UserFunctions, InterruptedEachKeepsItsArgument) {
    interrupted("5 (0 0 9 0) MONADIC " LONGCALL " EACH .");
    ASSERT_EQ(depth(), 3);
    EXPECT_EQ(integers(1), std::vector<int64_t>{5});
    EXPECT_EQ(integers(2), (std::vector<int64_t>{0, 0, 9, 0}));
    EXPECT_EQ(stack[2].flags & STRUCTURED, 0u);
    EXPECT_TRUE(sp->flags & ISEMPTY);
    run("DISCARD 1 + .");
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(integers(2), (std::vector<int64_t>{1, 1, 10, 1}));
}

// MASK: data and mask come back; the results of the positions done are gone.
TEST_F(UserFunctions, InterruptedMaskKeepsDataAndMask) {
    interrupted("(0 0 0 9) (1 1 1) MONADIC + REDUCE " LONGCALL " MASK .");
    ASSERT_EQ(depth(), 3);
    EXPECT_EQ(integers(1), (std::vector<int64_t>{0, 0, 0, 9}));
    EXPECT_EQ(integers(2), (std::vector<int64_t>{1, 1, 1}));
    EXPECT_TRUE(sp->flags & ISEMPTY);
}

}  // namespace

}  // namespace test_userfunctions
}  // namespace
