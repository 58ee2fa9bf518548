// Numeric kind traits and the masks shared by every scalar function: which
// kinds are numbers, how many components they have, their flag bits, the
// cartesian components of any numeric cell whatever its stored form, and the
// way back into a cell's form (the polar round trip, done here once).
#pragma once

#include <cstdint>

#include "../runtime/numbers.h"
#include "../runtime/value.h"

namespace scalar {

// ---------------------------------------------------------------------------
// Kinds.

// Integer, real, complex, quaternion or octonion.
constexpr bool isnumber(int k) { return k >= KINTEGER && k <= KOCTONION; }
// Integer or real: one component.
constexpr bool isrealkind(int k) { return k == KINTEGER || k == KREAL; }
// Integer or real, with a complex or more (two or more components).
constexpr bool ishyperkind(int k) { return k >= KCOMPLEX && k <= KOCTONION; }
// ASCII or 16-bit character.
constexpr bool ischaracter(int k) { return k == KASCII || k == KUNICODE; }
// Number of components of a numeric kind (1, 2, 4 or 8).
constexpr int components(int k) { return k == KOCTONION ? 8 : k == KQUATERNION ? 4 : k == KCOMPLEX ? 2 : 1; }
// The numeric kind with n components (1 gives real).
constexpr int kindofcomponents(int n) { return n >= 8 ? KOCTONION : n >= 4 ? KQUATERNION : n >= 2 ? KCOMPLEX : KREAL; }
// The larger of two numeric kinds (integer below real below complex ...).
constexpr int widerkind(int a, int b) { return a > b ? a : b; }
// The has-flag of a cell kind (0 for kinds without one); kindflag of value.h.
constexpr uint32_t kindbit(int k) { return kindflag(k); }
// The has-flags of every number kind.
constexpr uint32_t NUMBERKINDS = HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION;
// The has-flags of the character kinds.
constexpr uint32_t CHARACTERKINDS = HASASCII | HASUNICODE;

// ---------------------------------------------------------------------------
// Marks a computed cell keeps of its argument's.

// Every mark but NAMED (a computed cell is not named).
constexpr uint16_t MARKSNONAMED = static_cast<uint16_t>(~NAMED);
// Every mark but NAMED and IMPLICIT.
constexpr uint16_t MARKSKEPT = static_cast<uint16_t>(~(NAMED | IMPLICIT));
// Every mark but NAMED, IMPLICIT and RADIANS.
constexpr uint16_t MARKSKEPTNORADIANS = static_cast<uint16_t>(~(NAMED | IMPLICIT | RADIANS));

// ---------------------------------------------------------------------------
// Representations.

// A cell whose representation has the POLAR bit stores magnitude then angles
// (POLAR alone, or POLAR with NUMBER as the POLAR instruction leaves it).
inline bool storedpolar(uint16_t rep) { return (rep & POLAR) != 0; }
inline bool storedpolar(const Cell& c) { return storedpolar(c.representation); }
// BINARY stays BINARY, every other representation becomes NUMBER.
inline uint16_t keepbinary(uint16_t rep) { return rep == BINARY ? uint16_t{BINARY} : uint16_t{NUMBER}; }
// CARTESIAN and the polar forms stay, every other representation becomes NUMBER.
inline uint16_t keepform(uint16_t rep) { return rep == CARTESIAN || storedpolar(rep) ? rep : uint16_t{NUMBER}; }

// ---------------------------------------------------------------------------
// Components.

// The value of an integer or real cell as a real.
template <int K>
inline double realvalue(const Cell& c) {
    static_assert(isrealkind(K), "an integer or real kind");
    if constexpr (K == KINTEGER) return static_cast<double>(c.value.i[0]);
    else return c.value.d[0];
}
// The same for a kind known only at run time.
inline double realvalue(const Cell& c) {
    return c.kind == KINTEGER ? static_cast<double>(c.value.i[0]) : c.value.d[0];
}

// The octonion component block of an octonion cell.
inline const double* octonionof(const Cell& c) { return static_cast<const double*>(c.value.p[0]); }

// The components of a numeric cell of kind K as stored (polar cells: magnitude
// then angles); components(K) of them go into a.
template <int K>
inline void stored(const Cell& c, double* a) {
    static_assert(isnumber(K), "a number kind");
    if constexpr (isrealkind(K)) {
        a[0] = realvalue<K>(c);
    } else if constexpr (K == KCOMPLEX) {
        a[0] = c.value.d[0];
        a[1] = c.value.d[1];
    } else if constexpr (K == KQUATERNION) {
        a[0] = c.re;
        a[1] = c.value.d[0];
        a[2] = c.value.d[1];
        a[3] = c.value.d[2];
    } else {
        const double* o = octonionof(c);
        for (int k = 0; k < 8; ++k) a[k] = o[k];
    }
}

// Cartesian components a of n (2, 4 or 8) from the polar form, in place.
inline void topolar(double* a, int n) {
    if (n == 2) polarcomplex(a, a);
    else if (n == 4) polarquat(a, a);
    else if (n == 8) polarocto(a, a);
}
// Polar components a of n (2, 4 or 8) into cartesian form, in place.
inline void frompolar(double* a, int n) {
    if (n == 2) cartesiancomplex(a, a);
    else if (n == 4) cartesianquat(a, a);
    else if (n == 8) cartesianocto(a, a);
}

// The cartesian components of a numeric cell of kind K, whatever its form
// (a cell stored in polar form is converted).
template <int K>
inline void cartesian(const Cell& c, double* a) {
    stored<K>(c, a);
    if constexpr (ishyperkind(K))
        if (storedpolar(c)) frompolar(a, components(K));
}
// The same for a kind known only at run time; returns the number of components
// (0 for a cell that is no number or an octonion cell without its block).
int cartesian(const Cell& c, double* a);

// Cartesian components a of a result of n components put into the form of a
// cell of representation rep: polar when rep has the POLAR bit, else as they are.
inline void informof(double* a, int n, uint16_t rep) {
    if (n > 1 && storedpolar(rep)) topolar(a, n);
}

// The stored components a and b of two complex cells x and y, with y's
// brought into x's form (made polar beside a polar x, cartesian beside a
// cartesian one).
inline void complexpair(const Cell& x, const Cell& y, double* a, double* b) {
    stored<KCOMPLEX>(x, a);
    stored<KCOMPLEX>(y, b);
    if (storedpolar(x) && !storedpolar(y)) topolar(b, 2);
    else if (!storedpolar(x) && storedpolar(y)) frompolar(b, 2);
}
// The cartesian components of two complex cells for a sum or a difference
// that stays in x's form: beside a polar x, a cartesian y makes the round
// trip through the polar form first.
inline void cartesiancomplexpair(const Cell& x, const Cell& y, double* a, double* b) {
    complexpair(x, y, a, b);
    if (storedpolar(x)) {
        frompolar(a, 2);
        frompolar(b, 2);
    }
}

// The polar round trip: the components of x (kind K) made cartesian, changed
// by f(a) (a holds components(K) values), and put back into x's form.
template <int K, class F>
inline void roundtrip(const Cell& x, double* a, F&& f) {
    cartesian<K>(x, a);
    f(a);
    informof(a, components(K), x.representation);
}

}  // namespace scalar
