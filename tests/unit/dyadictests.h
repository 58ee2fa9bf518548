// Running a dyadic scalar function on hand-made operands as the machine does:
// L R f on the data stack, through the function's table entry, with #CT set
// as the assignment leaves it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "runtime/exception.h"
#include "runtime/value.h"
#include "testvalues.h"

namespace dyadictests {

// #CT as the assignment leaves it: a real, or an integer.
// Only kind and value change: the cell keeps its name.
inline void setct(double ct) {
    Cell& c = quads[0][QUAD_CT].data[0];
    c.kind = KREAL;
    c.value.d[0] = ct;
}
inline void setctinteger(int64_t ct) {
    Cell& c = quads[0][QUAD_CT].data[0];
    c.kind = KINTEGER;
    c.value.i[0] = ct;
}

class Fixture : public ::testing::Test {
protected:
    DataElement record{};
    DataElement* base = &stack[1];
    std::string lasterr;  // what the last run() wrote on standard error

    void SetUp() override {
        record.rank = RK_OPERATOR;
        record.flags = ISOPERATOR;
        initquads();
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
    }
    void TearDown() override { initquads(); }

    // L R f on the stack. Returns the error code (0: none); on success the
    // result is moved into `out`; on failure the stack must be as it was.
    int run(uint16_t opcode, const char* name, testvalues::Val& l, testvalues::Val& r, testvalues::Val* out) {
        record.opcode = opcode;
        base[0] = l.e;
        base[1] = r.e;
        l.e = DataElement{};
        r.e = DataElement{};
        DataElement before[2] = {base[0], base[1]};
        DataElement* sp = &base[1];
        int code = 0;
        ::testing::internal::CaptureStderr();
        try {
            dyadicdriver(opcode)(&sp, &record, quads[0], 0);
            if (processors > 1) wait_for_coprocessors();
        } catch (const Unwind& u) {
            code = u.code;
        }
        std::string err = ::testing::internal::GetCapturedStderr();
        lasterr = err;
        if (code) {
            EXPECT_EQ(sp, &base[1]) << name;
            EXPECT_EQ(0, std::memcmp(before, base, sizeof before)) << name << ": the operands' entries changed";
            EXPECT_NE(err.find(std::to_string(code) + " - "), std::string::npos) << name << ": " << err;
            l.e = base[0];
            r.e = base[1];
        } else {
            EXPECT_EQ(sp, &base[0]) << name;
            out->e = base[0];
        }
        std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
        return code;
    }
};

// The same with five processors (the main thread and four coprocessors) and
// MIN_PARALLEL 5, so that a 60-cell operation is split.
class SplitFixture : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        startcoprocessors(5, quads[0]);
        ASSERT_EQ(processors, 5);
        MIN_PARALLEL = 5;
    }
    void TearDown() override {
        wait_for_coprocessors();
        stopcoprocessors();
        Fixture::TearDown();
    }
    // Integers 0 to 59 with a character at cell 50 (a coprocessor's slice)
    // against the integer 3: error 162, reported once.
    void laterslicefails(uint16_t opcode, const char* name) {
        std::vector<Cell> v;
        for (int i = 0; i < 60; ++i) v.push_back(i == 50 ? testvalues::charcell('a') : testvalues::intcell(i));
        testvalues::Val l = testvalues::make(v), r = testvalues::scalar(testvalues::intcell(3)), res;
        EXPECT_EQ(162, run(opcode, name, l, r, &res)) << name;
        EXPECT_EQ(1, testvalues::countof(lasterr, "162 - ")) << name << ": " << lasterr;
    }
};

}  // namespace dyadictests
