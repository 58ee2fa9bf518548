// The monadic scalar functions: drivers replace the top entry element by element;
// slice workers compute one slice on a coprocessor thread.
#pragma once
#include <cstdint>
#include "../runtime/value.h"

using MonadicDriver = void (*)(DataElement* top, DataElement* record, DataElement* quads, int copy);
using MonadicWorker = void (*)(DataElement* element, DataElement* record, DataElement* quads, int t);

void negative(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_negative(DataElement* element, DataElement* record, DataElement* quads, int t);

// Driver and worker of an instruction number (null where not built yet).
MonadicDriver monadicdriver(int opcode);
MonadicWorker monadicworker(int opcode);
