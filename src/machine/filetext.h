// Text from files and the terminal, shared by the input, output and editing words.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../translator/fill.h"
#include "dispatch.h"

// The bytes of a file read to its end, kept in pieces that never move: the
// reading of a long or endless file copies nothing it has read, and an
// interrupt stops it between any two reads (what was read is released).
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    // Reads f to its end (or its first failed read: see ferror). More bytes
    // than a value can count is error 27, as no storage would hold them.
    // Joins first the threads that give back the storage of the readings
    // abandoned before it; an interrupt stops the wait for them.
    void readall(FILE* f);
    // Where the reading is abandoned (an interrupt, an error): the pieces
    // read are handed to a thread of their own to give back, so that the
    // prompt does not wait for them; this holds none after it.
    void giveaside();
    size_t size() const { return total; }
    // Calls f(bytes, count) for each piece, in order.
    template <typename F>
    void each(F f) const {
        for (size_t k = 0; k < pieces.size(); ++k) f(pieces[k].get(), k + 1 < pieces.size() ? room(k) : last);
    }

private:
    // A first piece for a short file, then pieces that fill blocks of 2 MiB
    // (the allocator keeps a word in front of each block).
    static constexpr size_t FIRSTPIECE = (size_t{1} << 16) - 8;
    static constexpr size_t PIECE = (size_t{1} << 21) - 8;
    static size_t room(size_t k) { return k == 0 ? FIRSTPIECE : PIECE; }
    std::vector<std::unique_ptr<char[]>> pieces;
    size_t last = 0;   // bytes in the last piece
    size_t total = 0;  // bytes in all of them
};

// Waits for the threads that give back the storage of abandoned readings
// (FileBytes::giveaside, charactervalue) and joins them: the session's end
// does, and each reading before it starts. The session's thread only.
void joinaside();

// The characters read, shaped: the empty character vector, a character scalar
// for one byte, a character vector otherwise. An interrupt stops the filling
// of a long one (nothing made is kept; its cells are given back by a thread
// of their own, as the pieces of an interrupted reading are).
void charactervalue(DataElement* e, const std::string& bytes);
void charactervalue(DataElement* e, const FileBytes& bytes);

// Appends the characters of the text value e up to its first NUL byte, which
// ends the text. An interrupt stops the gathering of a long one.
void gathertext(const DataElement* e, std::string& text);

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
    // written, 0), and the interrupt stops the work here. With texts, the
    // texts of the sentence's own polar literals (see fill).
    int translateheld(Level& L, FILE* stream, const char** cursor, void** texts = nullptr) {
        int written;
        {
            HeldInterrupts held;
            written = fill(records.get(), L.scope, L.quads, stream, cursor, 0, texts);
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
