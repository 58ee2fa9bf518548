// The wall clock and the time stamps that the machine sets and the printer's
// timing line reads.
#pragma once
#include <cstdint>

// The clock in seconds since the epoch (microsecond resolution).
double wallclock();

// Time stamps, seconds since the epoch with microsecond resolution.
extern double tval;      // start of the current record or level
extern double prevtime;  // start of the current level-0 run (-t and -p lines)

extern uint8_t performance;  // -p: the performance lines after every sentence (the timing line then keeps tval)
