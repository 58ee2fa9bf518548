// The translator: programme text to programme records.
#pragma once
#include <cstdio>
#include "../runtime/value.h"

struct Scope;

constexpr int TRANSLATIONRECORDS = 1024;  // one translation's buffer, END included

// Translates one sentence into storage; returns the number of records written
// (END included), or 0 when the translation was abandoned.
// mode 0: newline is a blank; 1 (INPUT): newline ends; 2 (Inspect): see stepping.
// With texts, *texts is the block of the texts of the sentence's own polar
// literals (runtime/literaltexts.h; null when it has none), for the caller
// to give back or to hand to a body made of the sentence's records.
int fill(DataElement* storage, Scope* scope, DataElement* quads, FILE* stream, const char** cursor,
         int mode, void** texts = nullptr);
// Set by the last call of fill when its input ended inside an array literal
// (or its shape), a string or a comment: what was complete before it was
// translated, the open construct abandoned. The terminal's end of input lets
// it go silently; READ and LOAD of a file report it (error 71). Per thread.
extern thread_local bool fillendedopen;
