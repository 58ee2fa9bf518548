// The monadic scalar functions: drivers replace the top entry element by element;
// slice workers compute one slice on a coprocessor thread.
#pragma once
#include <cstdint>
#include "../runtime/value.h"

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

// The sign and size of a number (same contract as negative; errors 994, 991, 806).
void conjugate(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_conjugate(DataElement* element, DataElement* record, DataElement* quads, int t);
void signum(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_signum(DataElement* element, DataElement* record, DataElement* quads, int t);
void direction(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_direction(DataElement* element, DataElement* record, DataElement* quads, int t);
void reciprocal(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_reciprocal(DataElement* element, DataElement* record, DataElement* quads, int t);
void magnitude(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_magnitude(DataElement* element, DataElement* record, DataElement* quads, int t);

// Rounding (same contract; FLOOR and CEILING read #CT, never write it).
void flooring(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_flooring(DataElement* element, DataElement* record, DataElement* quads, int t);
void ceiling(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_ceiling(DataElement* element, DataElement* record, DataElement* quads, int t);
void Truncate(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_Truncate(DataElement* element, DataElement* record, DataElement* quads, int t);

// Analysis (same contract; FACTORIAL also 36 and 130, found before any cell is written).
void exponential(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_exponential(DataElement* element, DataElement* record, DataElement* quads, int t);
void naturallog(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_naturallog(DataElement* element, DataElement* record, DataElement* quads, int t);
void pitimes(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_pitimes(DataElement* element, DataElement* record, DataElement* quads, int t);
void factorial(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_factorial(DataElement* element, DataElement* record, DataElement* quads, int t);

// Driver and worker of an instruction number (null where not built yet).
MonadicDriver monadicdriver(int opcode);
MonadicWorker monadicworker(int opcode);
