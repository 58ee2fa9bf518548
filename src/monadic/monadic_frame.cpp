// Out-of-line parts of the monadic scalar frame.
#include "monadic_frame.h"

namespace monadic {

void fail(int code, DataElement* entry, DataElement* record) {
    // Off the main thread, or inside a split job's own slice, the code only travels.
    if (thisprocessor != 0 || deferreport) exceptionjump(code);
    DataElement* sp = entry;
    exception(code, &sp, record);
    throw Unwind{-1, code};
}

void impossible() { exceptionjump(991); }

void releasehold(const DataElement& old) {
    DataElement hold = old;  // the shape stays with the result
    dereferencedata(&hold);
}

void fillplain(Cell* c, long n) {
    for (long i = 0; i < n; ++i) setinteger(c + i, 0);
}

void releasecells(Cell* cells, uint32_t n) {
    dereferencedataelems(cells, n);
    release(cells);
}

void count(uint32_t n, uint64_t flops, int depth) {
    CoprocessorSlot& slot = myslot();
    slot.flops += static_cast<double>(flops);
    if (thisprocessor != 0) {
        slot.operations += n;
        return;
    }
    operations += n;
    if (depth == 0) {
        flopos = slot.flops;
        slot.totalflops += slot.flops;
    }
}

}  // namespace monadic
