// The printer of values and programme records: display, full and descriptive forms.
#pragma once
#include <cstdio>
#include "value.h"

// Writes the title, then the text of the record; flushes the stream.
void disass(FILE* stream, const char* title, DataElement* e, int depth, int full);
// Display form of a record (used for the top of stack with title "\n\n", OUTPUT, traces, error reports).
void dump(FILE* stream, const char* title, DataElement* e);
// While one lives, the full forms written one after another into one file
// (SAVE, DUMPSTACK, REMEMBER) share one count of the records of the sentence
// being written, so that a long one is cut by full stops in time.
class FullFormListing {
public:
    FullFormListing();
    ~FullFormListing();
    FullFormListing(const FullFormListing&) = delete;
    FullFormListing& operator=(const FullFormListing&) = delete;
};
// Ends the sentence being written with a line ".\n": a full form or a
// definition that the translator refuses when the file is read back loses
// only its own sentence.
void endsentence(FILE* stream);
// Full form of stack entries first..last inclusive, each on a line of its
// own, and the line ".\n". Into a file (eachsentence) the line ".\n" follows
// every entry, so that an entry that does not read back loses only itself; on
// the screen it follows the last (an empty stack: ".\n" alone either way).
void dumpstack(FILE* stream, DataElement* first, DataElement* last, bool eachsentence);
// The timing line.
void writetime(int recordkind, int instruction);  // instruction -1: the line alone, without the record's kind
