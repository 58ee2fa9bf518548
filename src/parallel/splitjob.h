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

// True when a job of n cells is split: on the main thread, with P > 1 and n
// above the threshold.
inline bool splitting(uint64_t n) { return thisprocessor == 0 && shouldsplit(n); }

// Bounds (inclusive) of slice t of n cells among the processors in use; lo > hi
// for an empty slice.
struct SliceBounds {
    long lo, hi;
};
inline SliceBounds slicebounds(uint64_t n, int t) {
    const uint32_t P = static_cast<uint32_t>(processors), c = static_cast<uint32_t>(t);
    const uint32_t m = static_cast<uint32_t>(n);
    return SliceBounds{LOWER(m, P, c), UPPER(m, P, c)};
}

// The posted job, as a worker reads it.
inline const CoprocessorJob& postedjob() { return to_coprocessors; }

// The end of slice t on its own thread: the kinds it produced and its
// floating-point operations, for the join.
inline void finishslice(int t, uint32_t produced, uint64_t flops) {
    CoprocessorSlot& slot = from_coprocessor[t];
    slot.producedflags = produced;
    slot.flops += static_cast<double>(flops);
    slot.totalflops += slot.flops;
}

// What the join releases once every slice is done (the coprocessors still
// read it): a holder's data (its shape stays with the result) and a block.
inline void releaseatjoin(const DataElement& holder, void* block = nullptr) {
    DataElement& parked = from_coprocessor[0].deferred;
    parked = holder;
    parked.shape = nullptr;
    to_coprocessors.release = block;
}

// True while a posted job may still write into the entries or release their
// data at its join (their counts are not final before it).
inline bool jobholds(const DataElement* a, const DataElement* b) {
    if (processors <= 1 || !from_coprocessor) return false;
    if (to_coprocessors.element == a || to_coprocessors.element == b) return true;
    const DataElement& d = from_coprocessor[0].deferred;
    if (d.flags && d.data && (d.data == a->data || d.data == b->data)) return true;
    const void* r = to_coprocessors.release;
    return r && (r == a->data || r == b->data);
}

// The end of a driver whose split job may still be running (its result
// written to the stack, its parked blocks handed to the join): the job stays
// outstanding only where the caller lets it outlive the call (joboutlives).
inline void endofsplit() {
    if (!joboutlives) wait_for_coprocessors();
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
