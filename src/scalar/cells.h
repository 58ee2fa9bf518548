// The cell writers: every scalar function, both frames and the structural
// words write result cells through these. Each writes every field of the cell
// (kind, representation, marks, name word, the three value words), so a cell
// never keeps bits of what was there before.
#pragma once

#include <cstdint>
#include <cstring>

#include "../runtime/value.h"

namespace scalar {

using ::bitsof;
using ::putcell;

// The representation of a number result. A BOOLEAN cell holds 0 or 1 (a
// hypercomplex one 0 or 1 in every component): a result given the
// representation BOOLEAN that holds anything else gets NUMBER. The number
// writers below apply this rule themselves, so that no function decides it
// on its own (or forgets it).
constexpr bool istruth(double v) { return v == 0.0 || v == 1.0; }
constexpr uint16_t resultrep(uint16_t rep, bool truth) { return rep == BOOLEAN && !truth ? uint16_t{NUMBER} : rep; }
inline uint16_t resultrep(uint16_t rep, const double* a, int n) {
    if (rep != BOOLEAN) return rep;
    for (int k = 0; k < n; ++k)
        if (!istruth(a[k])) return NUMBER;
    return rep;
}

inline void putinteger(Cell& out, int64_t v, uint16_t rep = NUMBER, uint16_t marks = 0) {
    putcell(out, KINTEGER, resultrep(rep, static_cast<uint64_t>(v) <= 1), marks, 0, v, 0, 0);
}
inline void putreal(Cell& out, double v, uint16_t rep = NUMBER, uint16_t marks = 0) {
    putcell(out, KREAL, resultrep(rep, istruth(v)), marks, 0, bitsof(v), 0, 0);
}
// REPFIRST: the truth of the parts is looked at only for a BOOLEAN
// representation (the same cell), where otherwise it is formed for every
// cell, a dozen instructions.
template <bool REPFIRST = false>
[[gnu::always_inline]] inline void putcomplex(Cell& out, double re, double im, uint16_t rep = NUMBER, uint16_t marks = 0) {
    if constexpr (REPFIRST) {
        if (__builtin_expect(rep == BOOLEAN, 0)) rep = resultrep(rep, istruth(re) && istruth(im));
        putcell(out, KCOMPLEX, rep, marks, 0, bitsof(re), bitsof(im), 0);
    } else {
        putcell(out, KCOMPLEX, resultrep(rep, istruth(re) && istruth(im)), marks, 0, bitsof(re), bitsof(im), 0);
    }
}
// A BOOLEAN 0 or 1.
inline void putboolean(Cell& out, bool v, uint16_t marks = 0) { putcell(out, KINTEGER, BOOLEAN, marks, 0, v ? 1 : 0, 0, 0); }
// q: the four components (as stored: cartesian, or magnitude then angles).
// REPFIRST: as putcomplex's.
template <bool REPFIRST = false>
inline void putquaternion(Cell& out, const double* q, uint16_t rep = NUMBER, uint16_t marks = 0) {
    if constexpr (REPFIRST) {
        if (__builtin_expect(rep == BOOLEAN, 0)) rep = resultrep(rep, q, 4);
        putcell(out, KQUATERNION, rep, marks, bitsof(q[0]), bitsof(q[1]), bitsof(q[2]), bitsof(q[3]));
    } else {
        putcell(out, KQUATERNION, resultrep(rep, q, 4), marks, bitsof(q[0]), bitsof(q[1]), bitsof(q[2]), bitsof(q[3]));
    }
}
// A character cell (ASCII: code in the low byte; 16-bit: the low 16 bits).
inline void putcharacter(Cell& out, int32_t kind, int64_t code, uint16_t rep = 0, uint16_t marks = 0) {
    putcell(out, kind, rep, marks, 0, code, 0, 0);
}
// A cell of the given kind holding a block: a nested value's record or octonion
// components (putoctonion and putoctonionover apply the BOOLEAN rule).
inline void putblockcell(Cell& out, int32_t kind, void* block, uint16_t rep = NUMBER, uint16_t marks = 0) {
    putcell(out, kind, rep, marks, 0, reinterpret_cast<int64_t>(block), 0, 0);
}
// A new octonion block (error 27 when there is none) holding the eight
// components o; the cell has no name.
void putoctonion(Cell& out, const double* o, uint16_t rep = NUMBER, uint16_t marks = 0);
// A nested cell holding a new holder block (error 27 when there is none) that
// takes over the value record v.
void putnested(Cell& out, const DataElement& v, uint16_t rep = NUMBER, uint16_t marks = 0);

// Kind bits of values whose cells own blocks.
constexpr uint32_t OWNINGKINDS = STRUCTURED | HASOCTONION | HASFILE;

// Release a fresh block of n cells, every one of them valid (deeply). With
// `operands`, the flags of the values it was computed from: when none of them
// owns blocks through its cells, neither do the results, and the block goes
// without a walk (its cells need not be valid then).
void discardcells(Cell* cells, size_t n, uint32_t operands = OWNINGKINDS);
// Give up what a holder owns through its data (cells' blocks, a scalar's
// NAMED name, the data block), not its shape.
void releasedata(const DataElement& holder);

// Cells [lo, end) become integer zeros: a fresh block stays fully valid when
// a computation stops on an error. (Not needed when the operands own nothing:
// see discardcells.)
void fillinert(Cell* cells, size_t lo, size_t end);

// Whether splitting an operation over cells with nested values can gain. A
// nested cell's result is made value by value, block by block, and blocks are
// made one at a time whatever the number of threads: a split pays only when
// the nested values carry enough simple cells per value. The first cells of
// each operand (a few, and a bounded walk into their nested values) are taken
// as the sample. Simple cells alone always pay.
struct SplitSample {
    uint64_t simple = 0;  // simple cells met
    uint64_t values = 0;  // nested values met
    void add(const Cell* cells, uint32_t n);
    bool pays() const;
};

}  // namespace scalar
