// Writers of result cells shared by the monadic functions that work on the
// components of hypercomplex cells one by one (truth values, representations,
// random draws), and the masks of the marks they keep.
#pragma once

#include <cmath>
#include <cstdint>

#include "monadic_frame.h"

namespace monadic {

// Marks kept by a computed cell: without NAMED and IMPLICIT ...
constexpr uint16_t MARKSKEPT = 0x3FFF;
// ... and without RADIANS as well.
constexpr uint16_t MARKSKEPTNORADIANS = 0x3EFF;

inline bool truthrep(uint16_t rep) { return rep == BOOLEAN || rep == LOGICAL; }

// A whole integer, real or character result cell (no name).
inline uint32_t putinteger(Cell& out, int64_t v, uint16_t rep, uint16_t marks) {
    put(out, KINTEGER, rep, marks, 0, v, 0, 0);
    return HASINTEGER;
}
inline uint32_t putreal(Cell& out, double v, uint16_t rep, uint16_t marks) {
    put(out, KREAL, rep, marks, 0, bitsof(v), 0, 0);
    return HASREAL;
}
inline uint32_t putascii(Cell& out, int64_t code, uint16_t rep, uint16_t marks) {
    put(out, KASCII, rep, marks, 0, code, 0, 0);
    return HASASCII;
}

// The stored components of a complex, quaternion or octonion cell; their number.
inline int components(const Cell& a, double y[8]) { return hypercomponents(&a, y); }

// A result of the argument cell's own hypercomplex kind with the components y.
// An octonion goes into the argument's block in place, else into a new block.
inline uint32_t puthyper(const Cell& a, Cell& out, const double* y, uint16_t rep, uint16_t marks,
                         const Context& ctx) {
    switch (a.kind) {
        case KCOMPLEX:
            put(out, KCOMPLEX, rep, marks, 0, bitsof(y[0]), bitsof(y[1]), 0);
            return HASCOMPLEX;
        case KQUATERNION:
            put(out, KQUATERNION, rep, marks, bitsof(y[0]), bitsof(y[1]), bitsof(y[2]), bitsof(y[3]));
            return HASQUATERNION;
        default: {
            const Cell c = a;
            Cell r = c;
            putocto(c, r, y, ctx);
            r.representation = rep;
            r.marks = marks;
            out = r;
            return HASOCTONION;
        }
    }
}

// An octonion cell replaced in place by a cell of another kind gives up what
// it held (its component block and its name); in copy mode the argument's
// hold is given up with the rest of it.
inline void dropoctonion(const Cell& a, const Context& ctx) {
    if (ctx.fresh || a.kind != KOCTONION) return;
    double* block = static_cast<double*>(a.value.p[0]);
    char* name = a.name;
    release(block);
    release(name);
}

// y rounded toward zero to a 64-bit integer, saturating at both ends; NaN gives 0.
inline int64_t truncsat(double y) {
    if (!(y == y)) return 0;
    if (y >= 9223372036854775807.0) return INT64_MAX;
    if (y <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(y);
}

// The kinds a function that takes every character and number meets on the
// homogeneous path: 991 for a nested first cell, 994 for the rest.
inline int numbersandcharacters(int kind) {
    switch (kind) {
        case KASCII: case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION:
            return RUN;
        case KSUBARRAY: return 991;
        default: return 994;
    }
}
// The same per cell; a 16-bit character is passed over.
inline int numbersandcharacterscell(const Cell& c) {
    switch (c.kind) {
        case KUNICODE: return PASSOVER;
        case KASCII: case KSUBARRAY: case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION:
            return RUN;
        default: return 994;
    }
}

// The driver and the slice worker of a rule; the functions that draw take the
// calling thread's generator state.
template <class R>
void driver(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    drive<R>(top, (copy & 0xFF) ? Mode::Borrowed : Mode::Inplace, record, quads, 0, prngstate(), 0.0);
}
template <class R>
void worker(int t) {
    work<R>(t, prngstate());
}

}  // namespace monadic

// Defines the driver and the slice worker of a rule.
#define MONADIC_PAIR(driver_, worker_, Rule)                                             \
    void driver_(DataElement* top, DataElement* record, DataElement* quads, int copy) { \
        monadic::driver<monadic::Rule>(top, record, quads, copy);                       \
    }                                                                                    \
    void worker_(DataElement*, DataElement*, DataElement*, int t) { monadic::worker<monadic::Rule>(t); }
