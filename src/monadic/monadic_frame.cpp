// Out-of-line parts of the monadic scalar frame.
#include "monadic_frame.h"

namespace monadic {

// Packs one top-level split call into a ScalarJob, combining the argument's flags and total cell
// count, and posts it so each coprocessor computes its slice from src into dst.
void postslices(const DataElement* e, DataElement* element, DataElement* record, DataElement* quads, bool fresh,
                int kind, Cell* src, Cell* dst, double ct) {
    ScalarJob job;
    job.record = record;
    job.element = element;
    job.quads = quads;
    job.fresh = fresh ? 1 : 0;
    job.combined = e->flags;
    job.kind = kind;
    job.total = e->count;
    job.operand2 = src;
    job.result = dst;
    job.ct = ct;
    postscalarjob(job);
}

void abandonsplit(int err, DataElement* e, uint32_t argflags, bool fresh, Cell* dst, DataElement* record) {
    // Only a call in copy mode wrote a new block: its cells are discarded and the argument's flags
    // restored.
    if (fresh) {
        e->flags = argflags;  // the argument stays as it was
        scalar::discardcells(dst, e->count, argflags);
    }
    // Running out of storage (27) leaves through exceptionjump instead of scalar::fail with the
    // record.
    if (err == 27) exceptionjump(27);
    DataElement* sp = e;
    scalar::fail(err, &sp, record);
}

}  // namespace monadic
