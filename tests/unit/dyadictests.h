// Running a dyadic scalar function on hand-made operands as the machine does:
// L R f on the data stack, through the function's table entry, with #CT set
// as the assignment leaves it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dyadic/dyadic.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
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

}  // namespace dyadictests
