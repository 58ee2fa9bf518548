// The monadic scalar functions: drivers replace the top entry element by element;
// slice workers compute one slice on a coprocessor thread.
#pragma once
#include <cstdint>
#include "../runtime/value.h"
#include "../scalar/registry.h"

using MonadicDriver = void (*)(DataElement* top, DataElement* record, DataElement* quads, int copy);
using MonadicWorker = void (*)(DataElement* element, DataElement* record, DataElement* quads, int t);

// A driver replaces the value at `top` by the function applied to each cell.
// copy (low byte): 0 from the machine: the result is written over the value's
// own data block when nothing else holds it, else into a new block, and the
// old hold is given up. Non-zero: the value is borrowed: the result goes into
// a new block, nothing of the old value is released, and a caller that keeps
// the result as a new holder takes its own count on the shape it shares (on
// every block for an empty value, which comes back unchanged).
// Every error (164, 994, 991, 806 for nesting deeper than 1000 levels) is
// found before any cell is written: reported with the record, and the value
// is left as it was. A large value is split over the coprocessors; the result
// is complete after wait_for_coprocessors().
void negative(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_negative(DataElement* element, DataElement* record, DataElement* quads, int t);

// Driver and worker of an instruction number (null where not built yet).
inline MonadicDriver monadicdriver(int opcode) { return scalar::registryof<MonadicDriver, MonadicWorker>().driver(opcode); }
inline MonadicWorker monadicworker(int opcode) { return scalar::registryof<MonadicDriver, MonadicWorker>().worker(opcode); }
// How many instructions have a function in the table (defined by table.cpp).
int monadicfunctions();
// Enters (or replaces) the driver and worker of an instruction number, for
// tests that run a rule struct of their own (table.cpp's MONADIC lines enter
// the functions themselves, through the registry, as the process starts).
inline void entermonadic(int opcode, MonadicDriver driver, MonadicWorker worker) {
    scalar::registryof<MonadicDriver, MonadicWorker>().enter(opcode, driver, worker);
}
