// Values and records the benchmarks are run on.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "dyadic/dyadic.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "runtime/refderef.h"

#include "runtime/opcodes.h"
#include "runtime/value.h"

namespace benchvalues {

// The record of the operation `code`.
inline DataElement oprecord(uint16_t code) {
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.opcode = code;
    return r;
}

// A vector of n real cells, cell i holding at(i).
template <class At>
DataElement realvector(uint32_t n, At at) {
    DataElement e{};
    int64_t len = n;
    e.rank = 1;
    e.shape = makeshape(1, &len);
    e.count = n;
    e.last = static_cast<int32_t>(n) - 1;
    e.data = newcells(n);
    for (uint32_t i = 0; i < n; ++i) setreal(&e.data[i], at(i));
    e.flags = shapeflags(1, n) | HASREAL;
    e.depth = 1;
    return e;
}


// Two real vectors of n cells put through a dyadic scalar function as the
// machine does. The left operand is held by the stack alone (the result goes
// into its block); the right one is also held by a "variable". The left one
// is refilled before each run, since the result overwrites it.
struct DyadicRun {
    uint32_t n;
    DataElement right;
    DataElement record;
    DyadicDriver driver;
    DyadicRun(uint16_t opcode, uint32_t count)
        : n(count), record(oprecord(opcode)), driver(dyadicdriver(opcode)) {
        right = realvector(n, [](uint32_t i) { return (i % 7) * 0.5; });
    }
    ~DyadicRun() {
        wait_for_coprocessors();
        dereferencepoint(&right);
        std::memset(static_cast<void*>(&stack[1]), 0, 2 * sizeof(DataElement));
    }
    DyadicRun(const DyadicRun&) = delete;
    DyadicRun& operator=(const DyadicRun&) = delete;
    // One run; only the operation is timed.
    void once(benchmark::State& state) {
        state.PauseTiming();
        stack[1] = realvector(n, [](uint32_t i) { return (i % 5) * 0.75; });
        stack[2] = right;
        referencepoint(&stack[2]);
        state.ResumeTiming();
        DataElement* sp = &stack[2];
        driver(&sp, &record, quads[0], 0);
        wait_for_coprocessors();
        state.PauseTiming();
        dereferencepoint(&stack[1]);
        state.ResumeTiming();
    }
};

}  // namespace benchvalues
