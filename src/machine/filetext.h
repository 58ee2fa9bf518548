// Text from files and the terminal, shared by the input, output and editing words.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "dispatch.h"
#include "startup.h"

// The characters read, shaped: the empty character vector, a character scalar
// for one byte, a character vector otherwise.
void charactervalue(DataElement* e, const std::string& bytes);

// Runs the sentences of file one by one at level + 1 in the caller's frame, up
// to the file's end or its first NUL byte (a NUL with bytes after it is
// reported as a warning naming the file); an error in a sentence leaves.
Outcome runfile(Level& L, DataElement* record, FILE* file, const std::string& name);

// Terminal interrupts are ignored while the translator waits for text.
struct QuietSignals {
    QuietSignals() {
        handle(SIGINT, SIG_IGN);
        handle(SIGQUIT, SIG_IGN);
        handle(SIGBUS, SIG_DFL);
    }
    ~QuietSignals() {
        for (int sig : {SIGINT, SIGQUIT, SIGBUS, SIGFPE}) handle(sig, signalexception);
    }
};

// A programme buffer of one translation, its records released after each run.
struct Programme {
    std::unique_ptr<DataElement[]> records{new DataElement[TRANSLATIONRECORDS]};
    Programme() { std::memset(static_cast<void*>(records.get()), 0, sizeof(DataElement) * TRANSLATIONRECORDS); }
    // Standard input (INPUT): interrupts are ignored while it is read.
    int translate(Level& L, FILE* stream, int mode) {
        QuietSignals quiet;
        return fill(records.get(), L.scope, L.quads, stream, nullptr, mode);
    }
    // A file (READ, LOAD, the text EDIT ran) or a text at *cursor (EXECUTE of
    // a text, ASSEMBLE): an interrupt that comes while the sentence is read
    // is held; the translation is abandoned at its next token (nothing
    // written, 0), and the interrupt stops the work here.
    int translateheld(Level& L, FILE* stream, const char** cursor) {
        int written;
        {
            HeldInterrupts held;
            written = fill(records.get(), L.scope, L.quads, stream, cursor, 0);
        }
        actonheldinterrupt();
        return written;
    }
    // Releases the records of the last translation (once: the buffer then reads empty).
    void clean() {
        cleanup(records.get());
        records[0].flags = 0;
    }
    ~Programme() { clean(); }
};
