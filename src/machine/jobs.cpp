// What a coprocessor thread does with a job: the dispatch of its instruction
// to the slice workers of the function tables and of INTERVAL, the seeding of
// the thread's generator, and the jobs that carry no work.
#include "../dyadic/dyadic.h"
#include "../monadic/monadic.h"
#include "../parallel/coprocessor.h"
#include "../runtime/exception.h"
#include "../runtime/numbers.h"
#include "../structural/structural.h"
#include "machine.h"

namespace {

// The dispatch of one job on thread t. Returns true for the ENDPROCESS job.
bool runjob(int t, CoprocessorSlot& s, DataElement* quads) {
    DataElement* record = s.instruction;
    if (record->rank != RK_OPERATOR) return false;
    const int code = jobcode(record);
    DataElement* q = to_coprocessors.quads ? to_coprocessors.quads : quads;
    DataElement* element = s.element;
    if ((code >= op::CONJUGATE && code <= op::ISPOLAR) || code == op::ROLL || code == op::RANDOM) {
        MonadicWorker w = monadicworker(code);
        if (!w) exceptionjump(993);
        w(element, record, q, t);
        return false;
    }
    if (code >= op::ADD && code <= op::NOTEQUIVALENT) {
        DyadicWorker w = dyadicworker(code);
        if (!w) exceptionjump(993);
        DataElement* current = element;
        w(&current, record, q, t);
        return false;
    }
    switch (code) {
        case op::SEED:
            SEED_PRNGS(uint32_t(t), prngstate(), int64_t(seedof(element)));
            return false;
        case op::RANDOMISE:
            SEED_PRNGS(uint32_t(t), prngstate(), -1);
            return false;
        case op::INTERVAL:
            vec_interval(element, record, q, t);
            s.totalflops += s.flops;
            return false;
        case op::ENDPROCESS:
            return true;
        case op::NOINSTRUCTION:
            if (!slicehook) exceptionjump(993);
            slicehook(t);
            return false;
        default:
            break;
    }
    // Instructions that a job may carry without work for the coprocessors.
    const bool acknowledged =
        (code >= op::RAVEL && code <= op::REST) || code == op::ENLIST ||
        (code >= op::GRADEUP && code <= op::FORMAT) || (code >= op::REVERSE && code <= op::DEPTH) ||
        code == op::EXECUTE || (code >= op::RESHAPE && code <= op::EXPANDLASTAXIS) ||
        code == op::INNERPRODUCT || (code >= op::REPLICATE && code <= op::TRANSPOSEGENERAL) ||
        code == op::ASSIGN || code == op::SET || code == op::IF ||
        (code >= op::DISCARD && code <= op::SWAP) || (code >= op::GOTO && code <= op::CHECK) ||
        code == op::DUPLICATE || code == op::RETURN || code == op::NOOP || code == op::IF_YES ||
        code == op::IF_NO;
    if (!acknowledged) exceptionjump(993);
    return false;
}

}  // namespace

void installjobrunner() { jobrunner = runjob; }
