// Split jobs and the machine's loop: which records may run while a job is
// still outstanding, and that every other record has it collected first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "capture.h"
#include "parallel/coprocessor.h"
#include "machine/dispatch.h"
#include "machine/machine.h"
#include "runtime/exception.h"
#include "runtime/instructions.h"
#include "runtime/opcodes.h"
#include "runtime/refderef.h"
#include "runtime/value.h"

namespace {
namespace test_splitsafety {

namespace {

// Every routed instruction that may run beside an outstanding job belongs to
// the scalar family, and its pre-check word is one that collects a job filling
// one of its arguments (the monadic and dyadic scalar words); every other
// routed instruction has the job collected by the loop before it runs. New
// routes fall under the same rule through their family.
TEST(SplitSafety, OnlyScalarRoutesOverlapAJob) {
    int overlappingroutes = 0;
    for (int c = 0; c < op::COUNT; ++c) {
        if (!handlerof(c)) {
            EXPECT_FALSE(overlapping(c)) << Instructions[c];
            continue;
        }
        const char* family = familyof(c);
        ASSERT_NE(family, nullptr) << Instructions[c];
        const bool scalar = std::strcmp(family, "scalar") == 0;
        EXPECT_EQ(overlapping(c), scalar) << Instructions[c] << " (" << family << ")";
        if (overlapping(c)) {
            ++overlappingroutes;
            EXPECT_TRUE(Types[c] == 10 || Types[c] == 18) << Instructions[c] << " pre-check word " << Types[c];
        }
    }
    EXPECT_GT(overlappingroutes, 0);
}

std::atomic<int> slicesdone{0};
void slowslice(int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slicesdone++;
}

DataElement operatorrecord(int code) {
    DataElement e{};
    e.rank = RK_OPERATOR;
    e.flags = ISOPERATOR;
    e.opcode = uint16_t(code);
    return e;
}

DataElement recordofrank(int rank) {
    DataElement e{};
    e.rank = int16_t(rank);
    e.flags = uint32_t(rank == RK_FUNCTION ? ISFUNCTION : ISVARIABLE);
    e.count = 1;
    return e;
}

class PendingJob : public ::testing::Test {
protected:
    DataElement job = operatorrecord(op::NOINSTRUCTION);
    void SetUp() override {
        startcoprocessors(3, quads[0]);
        slicehook = slowslice;
    }
    void TearDown() override {
        if (jobpending()) collect_coprocessors();
        slicehook = nullptr;
        stopcoprocessors();
        A_Problem = 0;
    }
    // Publishes a job that does nothing but take its time.
    void post() {
        slicesdone = 0;
        to_coprocessors.instruction = &job;
        to_coprocessors.element = nullptr;
        to_coprocessors.total = 3;
        postjob();
    }
    // Runs one record on an empty stack with a job outstanding; true when the
    // job is still outstanding after it.
    bool leftpending(DataElement& record) {
        Level L{&record, nullptr, &stack[1], &stack[1], &stack[0], quads[0], 1, 0};
        post();
        capturestdout();
        capturestderr();
        try {
            executerecord(L, &record);
        } catch (const Unwind&) {
        }
        capturedstdout();
        capturedstderr();
        for (DataElement* e = L.sp; e >= &stack[1]; --e) dereferencepoint(e);
        const bool pending = jobpending();
        if (pending) collect_coprocessors();
        else EXPECT_EQ(slicesdone, 2) << "collected before the slices ended";
        return pending;
    }
};

// One record of each kind, and instructions of every family: all but a push
// of plain data and a scalar function have the job collected, whether they go
// on to run, fail their pre-check or are refused.
TEST_F(PendingJob, EveryOtherRecordCollectsIt) {
    struct Case {
        const char* what;
        DataElement record;
        bool pending;
    } cases[] = {
        {"a scalar function", operatorrecord(op::ADD), true},
        {"a monadic scalar function", operatorrecord(op::NEGATIVE), true},
        {"a stack word", operatorrecord(op::SWAP), false},
        {"a structural word", operatorrecord(op::RESHAPE), false},
        {"INTERVAL", operatorrecord(op::INTERVAL), false},
        {"EXECUTE", operatorrecord(op::EXECUTE), false},
        {"DIP", operatorrecord(op::DIP), false},
        {"RESULT", operatorrecord(op::RESULT), false},
        {"EACH", operatorrecord(op::EACH), false},
        {"MASK", operatorrecord(op::MASK), false},
        {"a file word", operatorrecord(op::OPEN), false},
        {"a condition modifier", operatorrecord(op::IF_YES), false},
        {"a variable", recordofrank(RK_VARIABLE), false},
        {"an address", recordofrank(RK_ADDRESS), false},
        {"a label", recordofrank(RK_LABEL), false},
        {"a local variable", recordofrank(RK_LOCALVARIABLE), false},
        {"a local address", recordofrank(RK_LOCALADDRESS), false},
        {"a function value", recordofrank(RK_FUNCTION), false},
    };
    for (Case& k : cases) EXPECT_EQ(leftpending(k.record), k.pending) << k.what;
}

}  // namespace

}  // namespace test_splitsafety
}  // namespace
