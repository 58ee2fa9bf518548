// Out-of-line parts of the monadic scalar frame.
#include "monadic_frame.h"

namespace monadic {

void postslices(const DataElement* e, DataElement* record, DataElement* quads, bool fresh, int kind, Cell* src,
                Cell* dst, double ct) {
    CoprocessorJob& job = to_coprocessors;
    job.instruction = record;
    job.element = const_cast<DataElement*>(e);
    job.fresh = fresh ? 1 : 0;
    job.combined = e->flags;
    job.kind = kind;
    job.total = e->count;
    job.operand2 = src;
    job.result = dst;
    job.quads = quads;
    job.ct = ct;
    postjob();
}

void abandonsplit(int err, DataElement* e, bool fresh, Cell* dst, DataElement* record) {
    // Collect every slice without a report: this slice's error comes first.
    uint32_t argflags = e->flags;
    uint32_t n = e->count;
    collect_coprocessors();
    if (fresh) {
        e->flags = argflags;  // the argument stays as it was
        scalar::discardcells(dst, n);
    }
    if (err == 27) exceptionjump(27);
    DataElement* sp = e;
    scalar::fail(err, &sp, record);
}

}  // namespace monadic
