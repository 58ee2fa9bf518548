// The data stack and its bounds: what the machine runs on, and what the
// functions read to push scratch entries and to bound their nesting.
#pragma once
#include "../runtime/value.h"

constexpr int STACKHALF = 16584;
// The data stack: two halves, one per context. Entry 0 of a half is a sentinel.
extern DataElement stack[2 * STACKHALF];
// The last usable entry of the first context's half.
extern DataElement* stacktop;
// Each context's last usable entry (entry 16,583 of its half).
extern DataElement* stacktops[2];

// Push test for operations that push scratch entries on the main data stack:
// error 806 "stack full." (reported; unwinding) when sp is already the last
// usable entry of its half. A pointer outside the data stack is not tested
// (private stacks keep their own limits).
void checkpush(DataElement* sp);
