// The job interface of the scalar frames: posting a split job, the main
// thread's own share of it, and collecting it.
#pragma once

#include "../runtime/exception.h"
#include "coprocessor.h"

// What a scalar frame hands to the coprocessors; the workers read it back
// from to_coprocessors.
struct ScalarJob {
    DataElement* record = nullptr;   // the operation's record
    DataElement* element = nullptr;  // the entry the join merges produced kinds into
    DataElement* quads = nullptr;
    uint8_t fresh = 1;               // the result cells are a new block
    uint8_t rightscalar = 0;         // dyadic: the right operand is the scalar-like one
    uint64_t combined = 0;           // the operands' flags
    int64_t kind = 0;                // monadic: the homogeneous kind (0: per-cell path)
    uint64_t total = 0;              // result cells split between the processors
    const Cell* operand1 = nullptr;  // dyadic: the scalar-like operand's cells, or the left's
    const Cell* operand2 = nullptr;  // the other operand's cells; monadic: the argument's
    Cell* result = nullptr;
    double ct = 0.0;                 // #CT as read for the operation
};

// Publishes the job to threads 1..P-1 (the caller has collected the previous
// one with wait_for_coprocessors).
inline void postscalarjob(const ScalarJob& j) {
    CoprocessorJob& c = to_coprocessors;
    c.instruction = j.record;
    c.element = j.element;
    c.fresh = j.fresh;
    c.rightscalar = j.rightscalar;
    c.combined = j.combined;
    c.kind = j.kind;
    c.total = j.total;
    c.release = nullptr;
    c.operand1 = const_cast<Cell*>(j.operand1);
    c.operand2 = const_cast<Cell*>(j.operand2);
    c.result = j.result;
    c.quads = j.quads;
    c.ct = j.ct;
    postjob();
}

// Runs `slice` (the main thread's own slice of the posted job) with error
// reports deferred, so that the job gives at most one report, made after every
// slice has been collected. Returns 0, or the code of the error that stopped
// the slice (27 for a failure that is not an unwinding error, 991 for an
// unwinding without a code). The caller's deferreport is restored on every path.
template <class Slice>
int ownslice(Slice&& slice) {
    const int saved = deferreport;
    deferreport = 1;
    int err = 0;
    try {
        slice();
    } catch (const Unwind& u) {
        err = u.code ? u.code : 991;
    } catch (...) {
        err = 27;
    }
    deferreport = saved;
    return err;
}

// A synchronous job: the main thread's slice, then every other slice collected
// without a report. Returns the error of the lowest slice that failed (0 when none).
template <class Slice>
int runandcollect(Slice&& slice) {
    int err = ownslice(slice);
    int other = collect_coprocessors();
    return err ? err : other;
}
