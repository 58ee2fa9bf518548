// The dyadic scalar functions: drivers (called by the machine) and slice workers
// (called on coprocessor threads). Left operand below the right on the stack;
// the result goes over the left and one entry is popped.
#pragma once
#include "../runtime/value.h"

using DyadicDriver = void (*)(DataElement** psp, DataElement* record, DataElement* quads, int nested);
using DyadicWorker = void (*)(DataElement** element, DataElement* record, DataElement* quads, int t);

void add(DataElement** psp, DataElement* record, DataElement* quads, int nested);
void vec_add(DataElement** element, DataElement* record, DataElement* quads, int t);

// Driver and worker of an instruction number (null where not built yet).
DyadicDriver dyadicdriver(int opcode);
DyadicWorker dyadicworker(int opcode);
