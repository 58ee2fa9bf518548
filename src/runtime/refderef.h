// Deep reference counting, copying and release of values and records.
//
// Who owns what: a holder of a DataElement owns one count on its shape/name,
// data and link blocks. An array (rank 1 or more) whose flags have STRUCTURED,
// HASOCTONION or HASFILE: each holder also owns one count on every block its
// cells reach. A scalar: each holder owns one count on the name of a NAMED
// cell; the other blocks behind its one cell (nested value, octonion block,
// file stream, counted pointer and operand) belong to its data block, are
// counted when a data block is made by copying the cell (copiedcells) and
// released when the data block dies (dereferencepoint, dereferencedata). A
// scalar and an array must therefore never share a data block whose cell
// holds such blocks: copy the cells (copiedcells) instead.
#pragma once
#include "value.h"

// A new holder of e's blocks takes its counts / an old holder gives them back (deep, by the rules above).
void referencepoint(DataElement* e);
void dereferencepoint(DataElement* e);
// One count more / less on every block that n cells reach (an array's cells).
// Cells of a run holding the same nested value are walked once for all of them.
void referencedataelems(Cell* cells, size_t n);
void dereferencedataelems(Cell* cells, size_t n);
// The same as referencedataelems, but octonion cells are left alone (a copy
// gives them component blocks of their own).
void referencenonoctonion(Cell* cells, size_t n);
// One count more on a function body and every record in it.
void referencefun(DataElement* body);
// Release every record of a translated programme up to the record whose flags word is 0.
void cleanup(DataElement* programme);
// A private copy of a function's body (count 1), every record referenced anew.
DataElement* copyfun(DataElement* f);
// Payload of n bytes with the old contents: resized in place for a sole holder,
// otherwise a new unshared block (the old one untouched).
void* Reallocate(void* payload, size_t n);

// Drop what a holder owns through its data (its cells' blocks by the rules
// above, a scalar's NAMED name, the data block) but not its shape block.
void dereferencedata(DataElement* e);
// A new data block (count 1) holding copies of n cells, each counted for the
// new block: as referencedataelems for an array's cells, as the one cell of a
// scalar (scalar = true: a NAMED name is left to the holders).
Cell* copiedcells(const Cell* cells, size_t n, bool scalar);
// What the symbol tables do with the Scope link of the FUNCTIONEND record of
// a function body: `release` gives back the body's one count on it when the
// body dies, `retain` takes one for a private copy of the body. Installed by
// the symbol tables at start-up (installfunctionscopehooks, called by
// installhooks); a null hook does nothing.
struct FunctionScopeHooks {
    void (*release)(void* scope);
    void (*retain)(void* scope);
};
extern FunctionScopeHooks functionscopehooks;
// Closes a file cell's stream once for every copy of the cell (CLOSE).
void closefilecell(Cell* c);
