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

// Truth values: NOT, BOOLEAN, LOGICAL, PROBABLY, CONTRADICTION and the truth
// tests. BOOLEAN and PROBABLY draw from the calling thread's generator.
void Not(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_not(DataElement* element, DataElement* record, DataElement* quads, int t);
void boolean(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_boolean(DataElement* element, DataElement* record, DataElement* quads, int t);
void logical(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_logical(DataElement* element, DataElement* record, DataElement* quads, int t);
void probably(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_probably(DataElement* element, DataElement* record, DataElement* quads, int t);
void contradiction(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_contradiction(DataElement* element, DataElement* record, DataElement* quads, int t);
void isboolean(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_isboolean(DataElement* element, DataElement* record, DataElement* quads, int t);
void islogical(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_islogical(DataElement* element, DataElement* record, DataElement* quads, int t);

// Representations: BINARY, NUMBER, POLAR, CARTESIAN, DEG, RAD and their tests.
void binary(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_binary(DataElement* element, DataElement* record, DataElement* quads, int t);
void number(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_number(DataElement* element, DataElement* record, DataElement* quads, int t);
void polar(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_polar(DataElement* element, DataElement* record, DataElement* quads, int t);
void cartesian(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_cartesian(DataElement* element, DataElement* record, DataElement* quads, int t);
void deg(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_deg(DataElement* element, DataElement* record, DataElement* quads, int t);
void rad(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_rad(DataElement* element, DataElement* record, DataElement* quads, int t);
void isbinary(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_isbinary(DataElement* element, DataElement* record, DataElement* quads, int t);
void isnumber(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_isnumber(DataElement* element, DataElement* record, DataElement* quads, int t);
void iscartesian(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_iscartesian(DataElement* element, DataElement* record, DataElement* quads, int t);
void ispolar(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_ispolar(DataElement* element, DataElement* record, DataElement* quads, int t);

// ROLL and RANDOM, drawing from the calling thread's generator.
void roll(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_roll(DataElement* element, DataElement* record, DataElement* quads, int t);
void Random(DataElement* top, DataElement* record, DataElement* quads, int copy);
void vec_Random(DataElement* element, DataElement* record, DataElement* quads, int t);

// Driver and worker of an instruction number (null where not built yet).
MonadicDriver monadicdriver(int opcode);
MonadicWorker monadicworker(int opcode);
