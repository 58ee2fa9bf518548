// Cell ownership helpers shared by the structural words (shape and nesting
// words, RESHAPE, ENLIST, MATCH, INTERVAL).
//
// Ownership of the blocks behind a cell (the rules of refderef.h): a value of
// rank 1 or more whose flags have STRUCTURED, HASOCTONION or HASFILE holds one
// count per holder on the blocks its cells reach (the deep walk); a scalar's
// one cell lends its nested, octonion or file blocks to its DataBlock (one
// count, whoever holds the scalar) and the name of a NAMED cell to each holder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "../runtime/exception.h"
#include "../runtime/refderef.h"
#include "../runtime/value.h"
#include "../scalar/cells.h"

namespace structural {

// A block obtained but not yet handed to a holder: given back when an error
// unwinds before the hand-over.
struct Pending {
    void* p = nullptr;
    explicit Pending(void* q = nullptr) : p(q) {}
    ~Pending() {
        if (p) release(p);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    template <typename T>
    T* take() {
        T* q = static_cast<T*>(p);
        p = nullptr;
        return q;
    }
};

// Kind bits recomputed from the cells (COMPLEXED included).
constexpr uint32_t CELLKINDBITS = KINDFLAGS | COMPLEXED;
// The bits that follow the shape of a value (ISSTRUCTURE included).
constexpr uint32_t SHAPEBITS = SHAPEFLAGS | ISSTRUCTURE;

// True when holders of e walk its cells (rank not 0, nested or octonion cells).
inline bool walks(const DataElement* e) {
    return e->rank != 0 && (e->flags & (STRUCTURED | HASOCTONION | HASFILE)) != 0;
}

// True when the cell's name is held by each holder of a scalar and by nothing
// else: a NAMED cell whose name slot is not part of the cell itself
// (quaternions keep a component there; octonion and file cells count their
// name with the cell's other blocks).
inline bool namedcell(const Cell* c) {
    return (c->marks & NAMED) && c->kind != KQUATERNION && c->kind != KOCTONION &&
           c->kind != KFILE && c->name;
}

// True when a NAMED cell's name can be copied freely: a permanent string
// (the names of named constants and of the system variables are), which no
// holder counts.
inline bool sharedname(const Cell* c) { return c->name && blockheader(c->name)->refcount < 0; }

// A cell copied out of a scalar into a value of rank 1 or more keeps its
// name when nobody counts it; a counted name stays with the scalar's holders
// (the cell then loses the mark). A file cell keeps its path.
inline void vectorcell(Cell* c) {
    if (namedcell(c) && sharedname(c)) return;
    if (namedcell(c)) c->name = nullptr;
    if (c->kind != KFILE) c->marks &= static_cast<uint16_t>(~NAMED);
}

// Kind bits of n cells, COMPLEXED when more than one kind is present.
inline uint32_t kindbits(const Cell* cells, size_t n) {
    uint32_t f = 0;
    for (size_t i = 0; i < n; i++) f |= kindflag(cells[i].kind);
    if (__builtin_popcount(f & KINDFLAGS) > 1) f |= COMPLEXED;
    return f;
}

// Depth of a value of rank 1 or more made of these cells: 1 + the greatest depth
// of their nested values, 1 when none is nested.
inline int16_t celldepth(const Cell* cells, size_t n) {
    int d = 0;
    for (size_t i = 0; i < n; i++)
        if (cells[i].kind == KSUBARRAY) {
            const DataElement* s = static_cast<const DataElement*>(cells[i].value.p[0]);
            int sd = s->rank >= 0 ? s->depth : 0;
            if (sd > d) d = sd;
        }
    return static_cast<int16_t>(d >= INT16_MAX ? INT16_MAX : d + 1);
}

// Releases what e holds through its data pointer (the cells and their blocks,
// the name of a NAMED scalar cell, the DataBlock), not its ShapeBlock.
inline void releasedata(const DataElement* e) { scalar::releasedata(*e); }

// A fresh OctonionBlock holding the eight components of the given one.
inline double* octonioncopy(const void* components) {
    double* o = newoctonion();
    std::memcpy(o, components, 8 * sizeof(double));
    return o;
}

// Gives a cell that was copied bit for bit its own references on the blocks
// behind it: a nested value is shared with a reference, an octonion gets a
// fresh component block (its name a reference), a file cell its references.
inline void owncell(Cell* c) {
    switch (c->kind) {
        case KSUBARRAY: referencedataelems(c, 1); break;
        case KOCTONION:
            c->value.p[0] = octonioncopy(c->value.p[0]);
            increment(c->name);
            break;
        case KFILE: referencedataelems(c, 1); break;
        default: break;
    }
}

// Copies n cells bit for bit and gives each copy its own references.
// The nested values and file cells of the run are counted together, so a
// nested value repeated along the run is walked once.
inline void copycells(Cell* dst, const Cell* src, size_t n, bool deep) {
    std::memcpy(static_cast<void*>(dst), src, n * sizeof(Cell));
    if (!deep) return;
    for (size_t i = 0; i < n; i++)
        if (dst[i].kind == KOCTONION) owncell(dst + i);
    referencenonoctonion(dst, n);
}

// Copies n cells bit for bit (no references taken), polling for an interrupt
// between runs of POLLCELLS: a stop leaves dst holding nothing of its own.
inline void movecells(Cell* dst, const Cell* src, size_t n) {
    for (size_t done = 0; done < n;) {
        if (done) pollwork();
        size_t run = n - done < POLLCELLS ? n - done : POLLCELLS;
        std::memcpy(static_cast<void*>(dst + done), src + done, run * sizeof(Cell));
        done += run;
    }
}

// Makes the DataBlock of the scalar e fit to be held as the block of a value of
// rank 1 or more: the NAMED mark goes (the holder's count on the name is given
// back), and a block shared with other scalar holders is replaced by a copy
// whose nested or octonion blocks carry this holder's own count.
void scalartovector(DataElement* e);

// Error codes a copy of cells would meet: 0, or 991 for a simple value whose
// first cell cannot be copied, or 994 for a mixed or nested value holding a
// cell that cannot be copied (file, filler, record).
int copyproblem(const DataElement* e, size_t n);

// Pushes a cell at slot dst as a value of its own: a nested value shared with
// references, any other cell boxed in a one-cell block that holds its own.
// Error 27 unwinds with dst owning nothing.
void pushcell(DataElement* dst, const Cell& c);

// Moves the value at p into the cell out of a value of rank 1 or more: a
// scalar's one cell is copied (its block given back), any other value is held
// by a nested cell. p owns nothing after (its fields zero). Returns p's flags.
// Error 27 unwinds with p as it was and out not written.
uint32_t takecell(Cell& out, DataElement* p);

// Report the error code for the executing record; with psp null no top of
// stack is shown.
void reporterror(int code, DataElement** psp, DataElement* record);

}  // namespace structural
