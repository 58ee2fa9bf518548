// The services both scalar frames share.
#include "rules.h"

#include <functional>

#include "../parallel/coprocessor.h"
#include "../parallel/counters.h"
#include "../parallel/stack.h"
#include "../runtime/exception.h"

namespace scalar {

RuleCtx operationcontext(DataElement* record, DataElement* quads, double ct) {
    RuleCtx c;
    c.record = record;
    c.quads = quads;
    c.ct = ct;
    c.prng = prngstate();
    return c;
}

// Keeps MAXNESTING tied to the stack's half-size, less the sentinel and the entry below the first,
// so that changing either constant without the other fails to compile.
static_assert(MAXNESTING == STACKHALF - 2);

int64_t stackroom(const DataElement* top) {
    // std::less_equal gives a total order even over pointers outside the stack, so a value not on
    // the stack is compared without undefined behaviour and gets all MAXNESTING entries.
    std::less_equal<const DataElement*> le;
    if (le(&stack[0], top) && le(top, stacktop)) return stacktop - top;
    return MAXNESTING;
}

double operationct(const DataElement* quads) { return comparisontolerance(quads); }

void fail(int code, DataElement** psp, DataElement* record) { failwith(code, psp, record); }

void ruleerror(int code, const RuleCtx& c) { fail(code, c.psp, c.record); }

void impossible() { exceptionjump(991); }

void countoperation(uint32_t n, uint64_t flops, bool toplevel) {
    CoprocessorSlot& slot = myslot();
    if (thisprocessor == 0) operations += n;
    else slot.operations += n;
    slot.flops += static_cast<double>(flops);
    // Only a top-level call on the main thread publishes the slot's count as flopos and adds it to
    // totalflops.
    if (toplevel && thisprocessor == 0) {
        flopos = slot.flops;
        slot.totalflops += slot.flops;
    }
}

}  // namespace scalar
