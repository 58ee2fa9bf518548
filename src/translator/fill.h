// The translator: programme text to programme records.
#pragma once
#include <cstdio>
#include "../runtime/value.h"

struct Scope;

constexpr int TRANSLATIONRECORDS = 1024;  // one translation's buffer, END included

// Translates one sentence into storage; returns the number of records written
// (END included), or 0 when the translation was abandoned.
// mode 0: newline is a blank; 1 (INPUT): newline ends; 2 (Inspect): see stepping.
int fill(DataElement* storage, Scope* scope, DataElement* quads, FILE* stream, const char** cursor,
         int mode);
// Set by the last call of fill when its input ended inside an array literal
// (or its shape), a string or a comment: what was complete before it was
// translated, the open construct abandoned. The terminal's end of input lets
// it go silently; READ and LOAD of a file report it (error 71). Per thread.
extern thread_local bool fillendedopen;

// Makes the record in slot a scalar of the given kind (rank 0, flags 0, one NUMBER cell).
void constant(DataElement* slot, int32_t kind);
// Makes record a NAMED scalar of the given kind, representation and marks (value 0, to be filled in).
void named_constant(DataElement* record, int32_t kind, uint16_t representation, uint16_t marks,
                    const char* name);
// Appends a NAMED cell of the given kind (value 0) to an array literal, adding hasflag to its flags.
void named_vector_constant(DataElement* literal, uint32_t hasflag, int32_t kind,
                           uint16_t representation, uint16_t marks, const char* name);
// Turns the high minus (0xAF) of a number text into "-" in place.
void fixsign(char* text);
