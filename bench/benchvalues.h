// Values and records the benchmarks are run on, and the loops they share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dyadic/dyadic.h"
#include "parallel/coprocessor.h"
#include "parallel/counters.h"
#include "parallel/stack.h"
#include "monadic/monadic.h"
#include "runtime/opcodes.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "scalar/cells.h"
#include "structural/structural.h"

namespace benchvalues {

// The record of the operation `code`.
inline DataElement oprecord(uint16_t code) {
    DataElement r{};
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.opcode = code;
    return r;
}

// A vector of n cells (still to be written) of the kinds in `kinds`.
inline DataElement vectorof(uint32_t n, uint32_t kinds) {
    DataElement e{};
    int64_t len = n;
    e.rank = 1;
    e.shape = makeshape(1, &len);
    e.count = n;
    e.last = static_cast<int32_t>(n) - 1;
    e.data = newcells(n);
    e.flags = shapeflags(1, n) | kinds;
    e.depth = 1;
    return e;
}

// A vector of n real cells, cell i holding at(i).
template <class At>
DataElement realvector(uint32_t n, At at) {
    DataElement e = vectorof(n, HASREAL);
    for (uint32_t i = 0; i < n; ++i) setreal(&e.data[i], at(i));
    return e;
}

// A vector of n integer cells, cell i holding at(i).
template <class At>
DataElement integervector(uint32_t n, At at) {
    DataElement e = vectorof(n, HASINTEGER);
    for (uint32_t i = 0; i < n; ++i) setinteger(&e.data[i], at(i));
    return e;
}

// A vector of n quaternion (width 4) or octonion (width 8) cells, cell i
// holding the components at(i, c) for c below the width.
template <class At>
DataElement hypervector(uint32_t n, int width, At at) {
    DataElement e = vectorof(n, width == 8 ? HASOCTONION : HASQUATERNION);
    for (uint32_t i = 0; i < n; ++i) {
        double c[8];
        for (int k = 0; k < width; ++k) c[k] = at(i, k);
        if (width == 8) scalar::putoctonion(e.data[i], c);
        else scalar::putquaternion(e.data[i], c);
    }
    return e;
}

// A vector of n BOOLEAN integer cells, cell i holding at(i) (true or false).
template <class At>
DataElement booleanvector(uint32_t n, At at) {
    DataElement e = vectorof(n, HASINTEGER);
    for (uint32_t i = 0; i < n; ++i) {
        setinteger(&e.data[i], at(i) ? 1 : 0);
        e.data[i].representation = BOOLEAN;
    }
    return e;
}
// One run of a dyadic driver as the machine makes it, only the operation
// timed: the left operand that make() gives is held by the stack alone (the
// result goes into its block, released after the run); the right one is
// also held by its owner.
template <typename Make>
void timeddyadic(benchmark::State& state, DyadicDriver driver, DataElement& record, Make make,
                 const DataElement& right) {
    state.PauseTiming();
    stack[1] = make();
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
        timeddyadic(
            state, driver, record, [this] { return realvector(n, [](uint32_t i) { return (i % 5) * 0.75; }); },
            right);
    }
};
// The integer scalar v.
inline DataElement integerscalar(int64_t v) {
    DataElement e{};
    e.rank = 0;
    e.flags = ISSCALAR | HASINTEGER;
    e.count = 1;
    e.data = newcells(1);
    setinteger(e.data, v);
    return e;
}

// Obtains and touches a block of n cells once, so that every benchmark finds
// the allocator's memory in the same state.
inline void warmup(uint32_t n) {
    static bool done = false;
    if (done) return;
    Cell* c = newcells(n);
    std::memset(static_cast<void*>(c), 0, sizeof(Cell) * n);
    release(c);
    done = true;
}
// The operands of a dyadic instruction on the stack: the left one is held by
// the stack alone (the result goes into its block), the right one also by a
// "variable", as a named value would be.
struct HeldOperands {
    DataElement right;
    DataElement record;
    DyadicDriver driver;
    HeldOperands(uint16_t code, DataElement left, DataElement rightvalue)
        : right(rightvalue), record(oprecord(code)), driver(dyadicdriver(code)) {
        stack[1] = left;
    }
    HeldOperands(const HeldOperands&) = delete;
    HeldOperands& operator=(const HeldOperands&) = delete;
    ~HeldOperands() {
        wait_for_coprocessors();
        dereferencepoint(&stack[1]);
        dereferencepoint(&right);
        std::memset(static_cast<void*>(&stack[1]), 0, 2 * sizeof(DataElement));
    }
    // One operation, its result replacing the left operand.
    void run1() {
        stack[2] = right;
        referencepoint(&stack[2]);
        DataElement* sp = &stack[2];
        driver(&sp, &record, quads[0], 0);
        wait_for_coprocessors();
    }
};


// The streaming limit of a dyadic function whose results are truth values:
// each pass reads both operands' cells and writes truth(l[i], r[i]) (0 or 1)
// over the left cell as a BOOLEAN integer, as the function does in place.
// A `refill` runs untimed before each pass (left cells that must be what they
// were). Both operands are released at the end.
template <class Truth, class Refill = std::nullptr_t>
void truthstreaming(benchmark::State& state, DataElement left, DataElement right, Truth truth,
                    Refill refill = nullptr) {
    const uint32_t n = left.count;
    for (auto _ : state) {
        if constexpr (!std::is_same_v<Refill, std::nullptr_t>) {
            state.PauseTiming();
            refill(left);
            state.ResumeTiming();
        }
        Cell* l = left.data;
        const Cell* r = right.data;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t v = truth(l[i], r[i]);
            setinteger(&l[i], v);
            l[i].representation = BOOLEAN;
        }
        benchmark::ClobberMemory();
    }
    dereferencepoint(&left);
    dereferencepoint(&right);
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 3 * sizeof(Cell));
}

// The monadic instruction `code` applied to e in place on every pass, as the
// machine applies it (split when coprocessors run). A `refill` puts the
// argument back, untimed, before each pass. The cells count as items; e is
// released at the end.
template <class Refill = std::nullptr_t>
void monadicpasses(benchmark::State& state, uint16_t code, DataElement e, Refill refill = nullptr) {
    const uint32_t n = e.count;
    DataElement record = oprecord(code);
    MonadicDriver driver = monadicdriver(code);
    for (auto _ : state) {
        if constexpr (!std::is_same_v<Refill, std::nullptr_t>) {
            state.PauseTiming();
            refill(e);
            state.ResumeTiming();
        }
        driver(&e, &record, quads[0], 0);
        wait_for_coprocessors();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    dereferencepoint(&e);
}

// One pass of a reduction (the record's word, REDUCE or REDUCELASTAXIS) of
// `argument`, held afresh by the stack's entry 1 and released after.
inline void reducepass(const DataElement& argument, DataElement& record) {
    stack[1] = argument;
    referencepoint(&stack[1]);
    DataElement* sp = &stack[1];
    if (record.opcode == op::REDUCE) reduce(&sp, &record, quads[0]);
    else reducelastaxis(&sp, &record, quads[0]);
    benchmark::DoNotOptimize(stack[1].data[0].value.i[0]);
    dereferencepoint(&stack[1]);
    std::memset(static_cast<void*>(&stack[1]), 0, sizeof(DataElement));
}

}  // namespace benchvalues
