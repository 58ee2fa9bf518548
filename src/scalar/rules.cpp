// The services both scalar frames share.
#include "rules.h"

#include "../machine/coprocessor.h"
#include "../machine/machine.h"
#include "../runtime/exception.h"
#include "../runtime/refderef.h"

namespace scalar {

void fail(int code, DataElement** psp, DataElement* record) {
    if (thisprocessor == 0 && !deferreport) exception(code, psp, record);
    throw Unwind{-1, code};
}

void ruleerror(int code, const RuleCtx& c) { fail(code, c.psp, c.record); }

void impossible() { exceptionjump(991); }

void discardcells(Cell* cells, size_t n) {
    dereferencedataelems(cells, n);
    release(cells);
}

void releasedata(const DataElement& holder) {
    DataElement hold = holder;  // the shape stays where it is
    dereferencedata(&hold);
}

void countoperation(uint32_t n, uint64_t flops, bool toplevel) {
    CoprocessorSlot& slot = myslot();
    if (thisprocessor == 0) operations += n;
    else slot.operations += n;
    slot.flops += static_cast<double>(flops);
    if (toplevel && thisprocessor == 0) {
        flopos = slot.flops;
        slot.totalflops += slot.flops;
    }
}

}  // namespace scalar
