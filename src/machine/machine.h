// The virtual machine: data stack, execution loop, pre-check words.
#pragma once
#include <cstdint>
#include "../runtime/value.h"

struct Scope;

constexpr int STACKHALF = 16584;
// The data stack: two halves, one per context. Entry 0 of a half is a sentinel.
extern DataElement stack[2 * STACKHALF];
// The last usable entry of the first context's half.
extern DataElement* stacktop;

// Runs a programme at the given level and returns the new stack pointer.
DataElement* machine(DataElement* programme, Scope* scope, DataElement* framebase,
                     DataElement* argumentbase, DataElement* sp, DataElement* quads, int level,
                     int processor);

// Pre-check words, indexed by instruction number.
extern const uint32_t Types[270];

// Process-wide counters.
extern double operators;
extern double operations;
extern double flopos;

// Push test: error 806 "stack full." (reported; unwinding) when the top is the last usable entry.
void checkpush(DataElement* sp);
