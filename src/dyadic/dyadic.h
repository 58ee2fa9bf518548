// The dyadic scalar functions: drivers (called by the machine) and slice workers
// (called on coprocessor threads). Left operand below the right on the stack;
// the result goes over the left and one entry is popped.
#pragma once
#include "../runtime/value.h"
#include "../scalar/registry.h"

using DyadicDriver = void (*)(DataElement** psp, DataElement* record, DataElement* quads, int nested);
using DyadicWorker = void (*)(DataElement** element, DataElement* record, DataElement* quads, int t);

// A driver combines the entry below *psp (left) with *psp (right), writes the
// result into the left entry's slot and lowers *psp by one entry. Either
// operand empty: the other one is the result. `nested` (low byte): 0 from the
// machine, REDUCE and REDUCELASTAXIS: an operand's data block held by nothing
// else may take the result; non-zero (the frame's own recursion into nested
// cells, MASK): the result always goes into a new block. Both modes give the
// same values; the operands' holds are given up either way.
// Errors (17, 162, 991, 27, 806 for nesting deeper than 1000 levels or than
// the data stack allows, and a function's own codes) are reported once with
// the record and unwind (Unwind); the stack is then exactly as it was. A
// large operation called with mode 0 on the main thread is split over the
// coprocessors; its result is complete after wait_for_coprocessors().
// The frame every driver and worker is built on: dyadic_frame.h.
void add(DataElement** psp, DataElement* record, DataElement* quads, int nested);
void vec_add(DataElement** element, DataElement* record, DataElement* quads, int t);

// Driver and worker of an instruction number (null where not built yet).
inline DyadicDriver dyadicdriver(int opcode) { return scalar::registryof<DyadicDriver, DyadicWorker>().driver(opcode); }
inline DyadicWorker dyadicworker(int opcode) { return scalar::registryof<DyadicDriver, DyadicWorker>().worker(opcode); }
// The rules of an instruction's function as its frame holds them (null where
// none): REDUCE computes its pairs with them (dyadic_frame.h).
namespace dyadicframe {
struct DyadicOp;
}
const dyadicframe::DyadicOp* dyadicrules(int opcode);
// How many instructions have a function in the table (defined by table.cpp,
// whose DYADIC lines enter them as the process starts).
int dyadicfunctions();
