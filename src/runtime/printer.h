// The printer of values and programme records: display, full and descriptive forms.
#pragma once
#include <cstdio>
#include "value.h"

// Writes the title, then the text of the record; flushes the stream.
void disass(FILE* stream, const char* title, DataElement* e, int depth, int full);
// Display form of a record (used for the top of stack with title "\n\n", OUTPUT, traces, error reports).
void dump(FILE* stream, const char* title, DataElement* e);
// Full form of stack entries first..last inclusive, one a line, then ".\n".
void dumpstack(FILE* stream, DataElement* first, DataElement* last);
// The timing line.
void writetime(int recordkind, int instruction);
// Diagnostic printers.
void detail_type(const char* prefix, uint32_t flags);
void type(uint32_t flags);
void at(DataElement* e);
long refr(const void* payload);
void* refer(const void* payload);
void DumpAll();
