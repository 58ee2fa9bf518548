// Running one scalar function the way the machine calls it, for the tables of
// a function's element rules. The frames themselves (storage, nesting, split,
// errors that leave the stack as it was) are tested once, in test_monadic.cpp
// and test_dyadic.cpp; a function's tests check its rules with these.
#pragma once

#include <gtest/gtest.h>
#include "capture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "monadic/monadic.h"
#include "runtime/exception.h"
#include "testvalues.h"

namespace scalartests {

// What an operation left: the result (empty on an error), the error code and
// report, and the floating-point operations counted for the instruction.
struct Outcome {
    testvalues::Val value;
    int error = 0;
    std::string report;
    double flops = 0;
};

// The monadic function of the instruction applied to x (in place when x is
// held by nothing else, the machine's mode).
inline Outcome monadic(int opcode, testvalues::Val x) {
    Outcome o;
    MonadicDriver driver = monadicdriver(opcode);
    EXPECT_NE(driver, nullptr) << "no monadic function for instruction " << opcode;
    if (!driver) return o;
    DataElement record = testvalues::oprecord(static_cast<uint16_t>(opcode));
    myslot().flops = 0;
    capturestderr();
    try {
        driver(&x.e, &record, quads[0], 0);
        wait_for_coprocessors();
        o.value = std::move(x);
    } catch (const Unwind& u) {
        o.error = u.code;
    }
    o.report = capturedstderr();
    o.flops = flopos;
    return o;
}

// The dyadic function of the instruction applied to x (left) and y (right),
// as the machine calls it: both on the data stack, the result over the left.
// The count of floating-point operations starts at 1 for the instruction.
inline Outcome dyadic(int opcode, testvalues::Val x, testvalues::Val y) {
    Outcome o;
    DyadicDriver driver = dyadicdriver(opcode);
    EXPECT_NE(driver, nullptr) << "no dyadic function for instruction " << opcode;
    if (!driver) return o;
    DataElement record = testvalues::oprecord(static_cast<uint16_t>(opcode));
    DataElement* base = &stack[1];
    base[0] = x.e;
    base[1] = y.e;
    x.e = DataElement{};
    y.e = DataElement{};
    DataElement* sp = &base[1];
    capturestderr();
    try {
        driver(&sp, &record, quads[0], 0);
        wait_for_coprocessors();
        o.value.e = base[0];
    } catch (const Unwind& u) {
        o.error = u.code;
        dereferencepoint(&base[0]);
        dereferencepoint(&base[1]);
    }
    o.report = capturedstderr();
    std::memset(static_cast<void*>(base), 0, 2 * sizeof(DataElement));
    o.flops = flopos;
    return o;
}

// One case of a function's rules: the argument cell(s), and the result cell
// or the error. flops < 0: not checked.
struct MonadicCase {
    const char* name;
    std::function<Cell()> x;
    std::function<Cell()> want;  // null when `error` is expected
    int error = 0;
    double flops = -1;
};
struct DyadicCase {
    const char* name;
    std::function<Cell()> x, y;
    std::function<Cell()> want;
    int error = 0;
    double flops = -1;  // beyond the instruction's 1
};

// Every case on scalars: the result cell (kind, representation, marks, value)
// and flags, or the error number.
inline void checkcases(int opcode, const std::vector<MonadicCase>& cases) {
    for (const MonadicCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = monadic(opcode, testvalues::scalar(c.x()));
        EXPECT_EQ(o.error, c.error);
        if (c.error || !c.want) continue;
        testvalues::Val want = testvalues::scalar(c.want());
        EXPECT_TRUE(testvalues::samevalue(o.value.e, want.e));
        if (c.flops >= 0) {
            EXPECT_DOUBLE_EQ(o.flops, c.flops);
        }
    }
}
inline void checkcases(int opcode, const std::vector<DyadicCase>& cases) {
    for (const DyadicCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = dyadic(opcode, testvalues::scalar(c.x()), testvalues::scalar(c.y()));
        EXPECT_EQ(o.error, c.error);
        if (c.error || !c.want) continue;
        testvalues::Val want = testvalues::scalar(c.want());
        EXPECT_TRUE(testvalues::samevalue(o.value.e, want.e));
        if (c.flops >= 0) {
            EXPECT_DOUBLE_EQ(o.flops, 1 + c.flops);
        }
    }
}

}  // namespace scalartests
