// Cell helpers shared by the monadic arithmetic functions (sign and size,
// rounding, exponential and logarithm, factorial): the numeric kinds they
// take, representation rules, and hypercomplex cells read and written in
// cartesian or polar form.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "../runtime/numbers.h"
#include "monadic_frame.h"

namespace monadic::arith {

constexpr uint16_t KEPT = 0x3FFF;           // marks without NAMED and IMPLICIT
constexpr uint16_t KEPTNORADIANS = 0x3EFF;  // ... and without RADIANS
constexpr double PI = 3.141592653589793;
constexpr double TWO63 = 9223372036854775808.0;

// A cell whose representation has the POLAR bit stores magnitude then angles.
inline bool storedpolar(uint16_t r) { return (r & POLAR) != 0; }
// CARTESIAN and the polar forms stay, every other representation becomes NUMBER.
inline uint16_t cartesiankept(uint16_t r) { return r == CARTESIAN || storedpolar(r) ? r : uint16_t{NUMBER}; }
// A representation with the CARTESIAN or POLAR bit stays, every other becomes NUMBER.
inline uint16_t tagkept(uint16_t r) { return (r & (CARTESIAN | POLAR)) ? r : uint16_t{NUMBER}; }
// A kept representation for the number v: a truth value's representation
// only while v is one (BOOLEAN 0 or 1, LOGICAL within [0, 1]), else NUMBER.
inline uint16_t truthkept(uint16_t r, double v) {
    if (r == BOOLEAN && !(v == 0 || v == 1)) return NUMBER;
    if (r == LOGICAL && !(v >= 0 && v <= 1)) return NUMBER;
    return r;
}
// Magnitudes below 1e-15 taken as 0 (sines and cosines of whole turns).
inline double flush(double v) { return std::fabs(v) < 1e-15 ? 0.0 : v; }
// #CT as a tolerance in [0, 1].
inline double tolerance(double ct) { return ct < 0 ? 0.0 : ct > 1 ? 1.0 : ct; }

// Components of a complex (2), quaternion (4) or octonion (8) cell.
inline int componentcount(int kind) { return kind == KCOMPLEX ? 2 : kind == KQUATERNION ? 4 : 8; }

// The components of a hypercomplex cell as stored (an octonion without its
// block reads as 0): their number.
inline int storedof(const Cell& c, double* x) {
    std::memset(x, 0, 8 * sizeof(double));
    hypercomponents(&c, x);
    return componentcount(c.kind);
}

// Polar (magnitude, angles) to cartesian components of a kind, and back; x and
// y may be the same storage.
inline void tocartesian(int kind, double* y, const double* x) {
    if (kind == KCOMPLEX) cartesiancomplex(y, x);
    else if (kind == KQUATERNION) cartesianquat(y, x);
    else cartesianocto(y, x);
}
inline void topolar(int kind, double* y, const double* x) {
    if (kind == KCOMPLEX) polarcomplex(y, x);
    else if (kind == KQUATERNION) polarquat(y, x);
    else polarocto(y, x);
}

// The cartesian components of a hypercomplex cell, a polar one converted: their number.
inline int cartesianof(const Cell& c, double* x) {
    int n = storedof(c, x);
    if (storedpolar(c.representation)) tocartesian(c.kind, x, x);
    return n;
}

// Sum of the squares of n components.
inline double squares(const double* x, int n) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += x[k] * x[k];
    return s;
}

// Scalar result cells: every field written, the name dropped.
inline uint32_t putinteger(Cell& out, int64_t v, uint16_t rep, uint16_t marks) {
    put(out, KINTEGER, rep, marks, 0, v, 0, 0);
    return HASINTEGER;
}
inline uint32_t putreal(Cell& out, double v, uint16_t rep, uint16_t marks) {
    put(out, KREAL, rep, marks, 0, bitsof(v), 0, 0);
    return HASREAL;
}

// An octonion argument cell a whose result is of another kind: in place its
// component block and name are given up (in copy mode the old hold does it).
// Call after the last read of a's components.
inline void leaveocto(const Cell& a, const Context& ctx) {
    if (ctx.fresh || a.kind != KOCTONION) return;
    double* block = static_cast<double*>(a.value.p[0]);
    release(block);
    char* name = a.name;
    release(name);
}

// A hypercomplex result y of the given kind over r (a is the argument cell).
// An octonion argument keeps (or gets) a component block; any other argument
// kind of an octonion result cannot occur. An octonion argument with a result
// of a smaller kind gives up its block.
inline uint32_t puthyper(const Cell& a, Cell& r, int kind, const double* y, uint16_t rep, uint16_t marks,
                         const Context& ctx) {
    switch (kind) {
        case KCOMPLEX:
            leaveocto(a, ctx);
            put(r, KCOMPLEX, rep, marks, 0, bitsof(y[0]), bitsof(y[1]), 0);
            return HASCOMPLEX;
        case KQUATERNION:
            leaveocto(a, ctx);
            put(r, KQUATERNION, rep, marks, bitsof(y[0]), bitsof(y[1]), bitsof(y[2]), bitsof(y[3]));
            return HASQUATERNION;
        default: {
            Cell c = a;
            putocto(a, c, y, ctx);
            c.representation = rep;
            c.marks = marks;
            r = c;
            return HASOCTONION;
        }
    }
}

// A hypercomplex result y computed in cartesian form from the argument a: a
// polar argument gets a polar result (y is converted in place); otherwise
// CARTESIAN stays and every other representation becomes NUMBER.
inline uint32_t putcartesian(const Cell& a, Cell& r, int kind, double* y, uint16_t marks, const Context& ctx) {
    uint16_t rep = a.representation;
    if (storedpolar(rep)) topolar(kind, y, y);
    return puthyper(a, r, kind, y, cartesiankept(rep), marks, ctx);
}

// The numeric kinds: every function of the family takes integers, reals and the
// hypercomplex kinds and follows nested values; characters and the rest are 994.
struct NumericRule : RuleBase {
    static int homogeneous(int kind) {
        switch (kind) {
            case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION: return RUN;
            case KSUBARRAY: return 991;
            default: return 994;
        }
    }
    static int percell(const Cell& c) {
        switch (c.kind) {
            case KSUBARRAY: case KINTEGER: case KREAL: case KCOMPLEX: case KQUATERNION: case KOCTONION:
                return RUN;
            default: return 994;
        }
    }
};

// The public driver of a rule: copy flag 0 works in place when it can.
template <class R>
inline void run(DataElement* top, DataElement* record, DataElement* quads, int copy) {
    drive<R>(top, (copy & 0xFF) ? Mode::Borrowed : Mode::Inplace, record, quads, 0, nullptr, 0.0);
}

}  // namespace monadic::arith
