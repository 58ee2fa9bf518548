// The pre-check words: what the loop checks, and which coprocessor jobs it
// collects, before an instruction's handler runs.
#include "../runtime/exception.h"
#include "../runtime/instructions.h"
#include "../runtime/refderef.h"
#include "../parallel/coprocessor.h"
#include "dispatch.h"
#include "machine.h"

namespace {

// The largest element count among the n top entries (values only).
uint64_t largestcount(const Level& L, int n) {
    uint64_t largest = 0;
    for (int i = 0; i < n && L.sp - i >= L.argumentbase; ++i) {
        const DataElement* e = L.sp - i;
        if (e->rank >= 0 && e->count > largest) largest = e->count;
    }
    return largest;
}

void waitwhenbig(const Level& L, int n) {
    if (processors < 2) return;
    const uint64_t largest = largestcount(L, n);
    if (largest >= uint64_t(processors) && int64_t(largest) > MIN_PARALLEL) wait_for_coprocessors(L.sp, n);
}

// An instruction that reads its arguments collects a pending job that is
// still filling one of them, whether or not its pre-check word waits: the
// split threshold may have changed since the job was published, so the
// instruction's own driver need not split (and wait) again.
void waitforarguments(const Level& L, int n) {
    if (!jobpending()) return;
    const DataElement* e = to_coprocessors.element;
    if (e && e <= L.sp && e > L.sp - n) wait_for_coprocessors(L.sp, n);
}

Check need(Level& L, DataElement* record, int n) {
    if (entries(L) < n) {
        exception(800, &L.sp, record);
        return Check::leave;
    }
    return Check::go;
}

}  // namespace

Check precheck(Level& L, DataElement* record, uint32_t word) {
    auto wait = [&] { wait_for_coprocessors(L.sp, 0); };
    if (word >= 10 && word < 32) waitforarguments(L, word < 16 ? 1 : word < 24 ? 2 : 3);
    switch (word) {
        case 1:
        case 5:
        case 7:
            wait();
            return Check::go;
        case 11:
            if (entries(L) >= 1) waitwhenbig(L, 1);
            [[fallthrough]];
        case 10:
            if (need(L, record, 1) == Check::leave) return Check::leave;
            if (L.sp->rank == RK_OPERATOR) {
                exception(200, &L.sp, record);
                return Check::leave;
            }
            return Check::go;
        case 12:
        case 14:
            return need(L, record, 1);
        case 13:
        case 15:
            wait();
            return need(L, record, 1);
        case 18:
        case 19: {
            if (need(L, record, 2) == Check::leave) return Check::leave;
            if (word == 19) waitwhenbig(L, 2);
            DataElement* right = L.sp;
            DataElement* left = L.sp - 1;
            if (right->rank == RK_OPERATOR || left->rank == RK_OPERATOR) {
                exception(200, &L.sp, record);
                return Check::leave;
            }
            // An empty argument makes the other one the result.
            if (right->flags & ISEMPTY) {
                dereferencepoint(right);
                L.sp = left;
                return Check::done;
            }
            if (left->flags & ISEMPTY) {
                // The right argument moves down (a job filling it was collected above).
                dereferencepoint(left);
                *left = *right;
                L.sp = left;
                return Check::done;
            }
            return Check::go;
        }
        case 20:
        case 22:
            return need(L, record, 2);
        case 21:
        case 23:
            if (need(L, record, 2) == Check::leave) return Check::leave;
            waitwhenbig(L, 2);
            return Check::go;
        case 25:
            waitwhenbig(L, 3);
            return Check::go;
        case 28:
        case 30:
            return need(L, record, 3);
        case 29:
        case 31:
            if (need(L, record, 3) == Check::leave) return Check::leave;
            waitwhenbig(L, 3);
            return Check::go;
        default:
            return Check::go;  // 0, 2-4, 6, 8, 9, 16, 17, 24, 26, 27 and the modifier words
    }
}
