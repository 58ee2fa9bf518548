// The counters of the running sentence and of each instruction, which the
// machine reports and the functions and the join add to.
#pragma once

// Process-wide counters.
extern double operators;   // records executed in the current sentence
extern double operations;  // element operations in the current sentence
extern double flopos;      // floating-point operations of the current record (main thread)
extern double verbs;       // sum of `operators` over all sentences

// Per-instruction timing (option -i), indexed by instruction number.
struct TimingEntry {
    double seconds;
    double squares;
    double operations;
    double flops;
};
extern TimingEntry InstructionTiming[270];

// Makes the numeric routines count their floating-point operations into the
// calling thread's slot (the hook `threadflops` of runtime/numbers.h). Called
// at start-up.
void installthreadflops();
