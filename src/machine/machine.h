// The virtual machine: data stack, execution loop, pre-check words, and the
// process-wide options and counters that start-up sets.
#pragma once
#include <cstdint>
#include "../runtime/clock.h"
#include "../runtime/value.h"

struct Scope;
struct HashEntry;

constexpr int STACKHALF = 16584;
// The data stack: two halves, one per context. Entry 0 of a half is a sentinel.
extern DataElement stack[2 * STACKHALF];
// The deepest nesting of levels (calls, EXECUTE, loops): as deep as a
// context's data stack is long. Deeper is error 806, as is a level that the
// running thread's native stack could not hold.
constexpr int MAXLEVELS = STACKHALF;
// The last usable entry of the first context's half.
extern DataElement* stacktop;
// Each context's last usable entry (entry 16,583 of its half).
extern DataElement* stacktops[2];

// Runs a programme at the given level and returns the new stack pointer.
// Level 0 is a sentence of the read-translate-execute loop: it holds the
// recovery point of unwinding errors, joins the coprocessors at its end and
// shows the top entry (or "-" for an empty stack).
DataElement* machine(DataElement* programme, Scope* scope, DataElement* framebase,
                     DataElement* argumentbase, DataElement* sp, DataElement* quads, int level,
                     int processor);

// Pre-check words, indexed by instruction number (precheck.cpp). In a word
// below 32, bit 0 asks for a wait, bits 1-2 give the class, bits 3-4 the
// entries required.
extern const uint32_t Types[270];

// Process-wide counters.
extern double operators;   // records executed in the current sentence
extern double operations;  // element operations in the current sentence
extern double flopos;      // floating-point operations of the current record (main thread)
extern double verbs;       // sum of `operators` over all sentences

// Push test for operations that push scratch entries on the main data stack:
// error 806 "stack full." (reported; unwinding) when sp is already the last
// usable entry of its half. A pointer outside the data stack is not tested
// (private stacks keep their own limits).
void checkpush(DataElement* sp);

// Start-up: makes the main thread's stack reach the depth its levels may use
// while the address space has room, and gives the thread an alternate stack
// for its fault handler.
void reservemainstack();

// The programme storage of the read-translate-execute loop.
constexpr int PROGRAMMESTORAGE = 2048;
extern DataElement instructions[PROGRAMMESTORAGE];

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

// Per-instruction timing (option -i), indexed by instruction number.
struct TimingEntry {
    double seconds;
    double squares;
    double operations;
    double flops;
};
extern TimingEntry InstructionTiming[270];
