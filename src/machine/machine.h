// The virtual machine: data stack, execution loop, pre-check words, and the
// process-wide options and counters that start-up sets.
#pragma once
#include <cstdint>
#include "../parallel/counters.h"
#include "../parallel/stack.h"
#include "../runtime/clock.h"
#include "../runtime/value.h"

struct Scope;
struct HashEntry;

// The deepest nesting of levels (calls, EXECUTE, loops): as deep as a
// context's data stack is long. Deeper is error 806, as is a level that the
// running thread's native stack could not hold.
constexpr int MAXLEVELS = STACKHALF;

// Runs a programme at the given level and returns the new stack pointer.
// Level 0 is a sentence of the read-translate-execute loop: it holds the
// recovery point of unwinding errors, joins the coprocessors at its end and
// shows the top entry (or "-" for an empty stack).
DataElement* machine(DataElement* programme, Scope* scope, DataElement* framebase,
                     DataElement* argumentbase, DataElement* sp, DataElement* quads, int level,
                     int processor);

// Start-up: makes the main thread's stack reach the depth its levels may use
// while the address space has room, and gives the thread an alternate stack
// for its fault handler.
void reservemainstack();

// Makes the coprocessor threads run their jobs through the machine's dispatch
// to the slice workers (machine/jobs.cpp; the hook `jobrunner` of
// parallel/coprocessor.h). Called at start-up.
void installjobrunner();

// ---------------------------------------------------------------------------
// Options and state set by start-up.
extern int32_t argsc;  // the command line, as main received it
extern char** argsv;
extern uint8_t constraindirectories;  // 1; option -u clears it (file names may leave the directory)
extern uint8_t timing;                // -t: the timing line after every sentence
extern uint8_t processor_performance; // -pp n
extern int64_t MHz;                   // -pp n: processor speed in MHz
extern uint8_t opstime;               // -i, -if, -it, -is: per-instruction timing
extern uint8_t flops;                 // -if, -it: floating-point columns
extern uint8_t terse_ops;             // -it
extern uint8_t just_summary;          // -is
extern int32_t thrds;                 // threads per processor (-th n)
extern int64_t maxdatamem, maxstackmem;  // the process's data and stack limits (bytes)
extern double physmem;                   // physical memory in bytes (16,777,216 when unknown)

// Time stamps, seconds since the epoch with microsecond resolution (tval and
// prevtime, with wallclock, in runtime/clock.h).
extern double starttime;  // start-up
extern double duration;   // length of the last finished level

// Each context's base table and base scope.
extern HashEntry* memory[2];
extern Scope* variables[2];
