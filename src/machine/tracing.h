// Tracing and single-stepping: the trace line printed before a record, the
// Inspect prompt at which a line is run on the current stack before the next
// record, and the switches TRACE, STEP and RUN set.
#pragma once
#include "dispatch.h"

// The process-wide switches (TRACEALL, STEPALL; cleared by RUNALL).
extern int Trace;
extern int Step;
// Inspect prompts in progress: ENDPROCESS in a line run from one ends only
// that prompt and leaves the coprocessor threads running.
extern int inspecting;

// True for the code of an unwinding that a line run from the Inspect prompt
// hands on to the sentence being stepped rather than ending there: a user
// interrupt, or the end of the input met at an Inspect prompt.
bool endsstepped(int code);

// Before a record of a level that traces or steps: the trace line while
// `stepping` is set, then the Inspect prompt (unless `endprocess` is set),
// after which `endprocess` is cleared.
void watchrecord(Level& L, DataElement* record);

// Called by the loop before each record.
inline void watch(Level& L, DataElement* record) {
    if (Trace | Step | L.localtrace | L.localstep) watchrecord(L, record);
}

// EDIT and TEXTEDIT (editing.cpp).
Outcome edit(Level& L, DataElement* record);
