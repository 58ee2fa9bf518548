// Running a dyadic scalar function on hand-made operands as the machine does:
// L R f on the data stack, through the function's table entry, with #CT set
// as the assignment leaves it; and the one runner of the tables of refused
// pairs (Fixture::refuses).
#pragma once

#include <gtest/gtest.h>
#include "capture.h"

#include <cstring>
#include <functional>
#include <initializer_list>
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

// A dyadic function by name: the driver its table registers, or `driver`.
struct Function {
    const char* name;
    uint16_t opcode;
    DyadicDriver driver = nullptr;
};

// A pair of operands that a function refuses, and the error it reports.
struct Refusal {
    const char* name;
    std::function<testvalues::Val()> l, r;
    int code;
};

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
        return run(Function{name, opcode}, l, r, out);
    }
    int run(const Function& f, testvalues::Val& l, testvalues::Val& r, testvalues::Val* out) {
        const char* name = f.name;
        record.opcode = f.opcode;
        base[0] = l.e;
        base[1] = r.e;
        l.e = DataElement{};
        r.e = DataElement{};
        DataElement before[2] = {base[0], base[1]};
        DataElement* sp = &base[1];
        int code = 0;
        capturestderr();
        try {
            (f.driver ? f.driver : dyadicdriver(f.opcode))(&sp, &record, quads[0], 0);
            if (processors > 1) wait_for_coprocessors();
        } catch (const Unwind& u) {
            code = u.code;
        }
        std::string err = capturedstderr();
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

    // Every pair refused by every function with its error, reported once;
    // the stack as it was (run() checks the entries) and the operands'
    // blocks holding the same counts and values as before. Each case runs
    // with each processor count given (0: as the fixture set it).
    void refuses(std::initializer_list<Function> functions, std::initializer_list<Refusal> cases,
                 std::initializer_list<int> counts = {0}) {
        const int saved = processors;
        for (const Refusal& c : cases)
            for (const Function& f : functions)
                for (int P : counts) {
                    if (P) processors = P;
                    const std::string what = std::string(c.name) + " " + f.name +
                                             (P ? " P=" + std::to_string(P) : std::string());
                    testvalues::Val l = c.l(), r = c.r(), l0 = c.l(), r0 = c.r(), res;
                    auto count = [](const DataElement& e) { return e.data ? blockcount(e.data) : 0; };
                    const int64_t held[2] = {count(l.e), count(r.e)};
                    const int code = run(f, l, r, &res);
                    EXPECT_EQ(c.code, code) << what;
                    if (!code) continue;
                    EXPECT_EQ(1, testvalues::countof(lasterr, std::to_string(code) + " - ")) << what << ": " << lasterr;
                    EXPECT_TRUE(testvalues::samevalue(l.e, l0.e, "left")) << what;
                    EXPECT_TRUE(testvalues::samevalue(r.e, r0.e, "right")) << what;
                    EXPECT_EQ(held[0], count(l.e)) << what;
                    EXPECT_EQ(held[1], count(r.e)) << what;
                }
        processors = saved;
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
