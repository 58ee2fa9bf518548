// What the tests of the shape and nesting words, RESHAPE, ENLIST, MATCH,
// INTERVAL, REDUCE and the order words share: hand-made values in a small
// stack, running a word that reports or unwinds, and #IO for a test's scope.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "structural/shapewords.h"
#include "runtime/exception.h"
#include "runtime/opcodes.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "structural/structural.h"
#include "testvalues.h"

namespace structuraltests {

using namespace testvalues::shorthand;

// A value of the given shape holding the cells (which it takes over).
inline DataElement value(std::vector<int64_t> shape, std::vector<Cell> cells) {
    DataElement e = testvalues::shapedvalue(shape, cells, false);
    e.flags = shapeflags(e.rank, e.count) | cellkindflags(e.data, e.count);
    if (e.flags & STRUCTURED) e.flags |= ISSTRUCTURE;
    int d = testvalues::nesteddepth(cells.data(), cells.size());
    e.depth = static_cast<int16_t>(e.rank == 0 && d == 0 ? 0 : d + 1);
    if (e.rank == 0 && cells.size() == 1 && cells[0].kind != KSUBARRAY) e.depth = 0;
    return e;
}
inline DataElement scalar(Cell c) { return value({}, {c}); }
// The same, where the name scalar is also a namespace.
inline DataElement single(Cell c) { return value({}, {c}); }
inline DataElement vec(std::vector<Cell> cells) {
    int64_t n = static_cast<int64_t>(cells.size());
    return value({n}, std::move(cells));
}
inline DataElement ints(std::vector<int64_t> v) {
    std::vector<Cell> cells;
    for (int64_t x : v) cells.push_back(I(x));
    return vec(cells);
}
inline DataElement text(const std::string& s) {
    std::vector<Cell> cells;
    for (unsigned char ch : s) cells.push_back(A(ch));
    return vec(cells);
}
inline DataElement emptyvec(uint32_t extra = 0) {
    DataElement e{};
    int64_t zero = 0;
    e.rank = 1;
    e.shape = makeshape(1, &zero);
    e.flags = ISVECTOR | ISEMPTY | extra;
    e.depth = 1;
    e.last = -1;
    return e;
}

inline std::vector<int64_t> intsof(const DataElement& e) {
    std::vector<int64_t> v;
    for (uint32_t i = 0; i < e.count; i++) v.push_back(e.data[i].value.i[0]);
    return v;
}
inline std::vector<int64_t> shapeof(const DataElement& e) {
    std::vector<int64_t> v;
    for (int32_t k = 0; k < e.rank; k++) v.push_back(e.shape[k].value.i[0]);
    return v;
}
inline std::string textof(const DataElement& e) {
    std::string s;
    for (uint32_t i = 0; i < e.count; i++) s += static_cast<char>(e.data[i].value.i[0]);
    return s;
}

// The instruction record of an opcode with an operand.
inline DataElement instr(uint16_t code, uint16_t operand = 0) {
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.opcode = code;
    r.operand = operand;
    return r;
}

// A small data stack: entry 0 is a sentinel, values are pushed from entry 1.
// Every entry left on it is released at the end, so LeakSanitizer sees any
// count that an operation failed to give back.
struct Stack {
    DataElement e[8]{};
    DataElement* sp = e;
    DataElement* push(DataElement v) {
        *++sp = v;
        return sp;
    }
    DataElement& top() { return *sp; }
    ~Stack() {
        for (DataElement* p = e + 1; p <= sp; p++) dereferencepoint(p);
    }
};

// Runs a word that unwinds; returns the code it unwound with (0 when it returned).
template <class F>
inline int unwound(F f, std::string* err = nullptr) {
    capturestderr();
    int code = 0;
    try {
        f();
    } catch (const Unwind& u) {
        code = u.code;
    }
    std::string e = capturedstderr();
    if (err) *err = e;
    return code;
}

// A shared copy of an entry, as a variable holds it.
inline DataElement sharedcopy(DataElement* e) {
    DataElement c = *e;
    referencepoint(&c);
    return c;
}

// Sets #IO for the scope of a test.
struct IndexOrigin {
    int64_t saved;
    explicit IndexOrigin(int64_t v) : saved(quads[0][QUAD_IO].data->value.i[0]) {
        quads[0][QUAD_IO].data->value.i[0] = v;
    }
    ~IndexOrigin() { quads[0][QUAD_IO].data->value.i[0] = saved; }
};

class Structural : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quads[0][QUAD_IO].data) initquads();
    }
};

}  // namespace structuraltests
