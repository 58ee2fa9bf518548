// Numeric helpers of the arithmetic functions: norms, the tolerance as a
// weight in [0, 1], whole numbers as integer cells, and hypercomplex results
// written over an argument cell of the same or of another kind.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "cells.h"
#include "kinds.h"
#include "rules.h"

namespace scalar {

// 2^63: the magnitude bound of the integer cells.
constexpr double TWO63 = 9223372036854775808.0;

// floor, ceil and trunc without a library call: below 2^52 through a 64-bit
// integer (the sign of a zero kept); from there on (and for infinities and
// NaN) every double is already whole.
constexpr double TWO52 = 4503599627370496.0;
inline double floorof(double x) {
    if (!(std::fabs(x) < TWO52)) return x;
    const double t = static_cast<double>(static_cast<int64_t>(x));
    return t > x ? t - 1 : std::copysign(t, x);
}
inline double ceilof(double x) {
    if (!(std::fabs(x) < TWO52)) return x;
    const double t = static_cast<double>(static_cast<int64_t>(x));
    return t < x ? t + 1 : std::copysign(t, x);
}
inline double truncof(double x) {
    if (!(std::fabs(x) < TWO52)) return x;
    return std::copysign(static_cast<double>(static_cast<int64_t>(x)), x);
}

// Sum of the squares of n components.
inline double sumofsquares(const double* a, int n) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += a[k] * a[k];
    return s;
}

// The norm of n components: the root of their sum of squares, scaled where
// that sum left the range (runtime/numbers.h).
inline double normof(const double* a, int n) { return normfromsquares(a, n, sumofsquares(a, n)); }

// The second run of an element rule whose plain formula left the range (its
// sum of squares or its numerator): f forms the result again by the scaled
// formulas, reading the argument cells or the operands anew. Out of line, so
// that the loop of the plain formula stays as it was: none of its values has
// to be kept in memory for the rare second run.
template <class F>
[[gnu::noinline, gnu::cold]] auto rescaled(F f) {
    return f();
}

// The norm of the cartesian components a of the cell x (kind K, not stored
// in polar form): the root of their sum of squares, or where that sum left
// the range the scaled norm, formed out of line from x's components.
template <int K>
inline double cellnorm(const Cell& x, const double* a) {
    constexpr int n = components(K);
    const double s = sumofsquares(a, n);
    if (squaresoutofrange(s)) [[unlikely]]
        return rescaled([&x] {
            double v[8];
            stored<K>(x, v);
            return normof(v, n);
        });
    return rootinrange(s);
}

// The plain norm m of the cartesian components a of a cell of kind K: false
// (m untouched) where their sum of squares left the range (NaN among them),
// a cell for cellnorm. The sum is that of sumofsquares wherever it is not NaN;
// of two or four squares it is formed from the first (0 + a0² is a0², never
// -0), those of four in pairs: an addition and a shuffle fewer.
template <int K>
[[gnu::always_inline]] inline bool plainnorm(const double* a, double& m) {
    double s;
    if constexpr (K == KCOMPLEX) {
        s = a[0] * a[0] + a[1] * a[1];
    } else if constexpr (K == KQUATERNION) {
        typedef double pair __attribute__((vector_size(16)));
        pair lo, hi;
        std::memcpy(&lo, a, sizeof lo);
        std::memcpy(&hi, a + 2, sizeof hi);
        lo = lo * lo;
        hi = hi * hi;
        s = ((lo[0] + lo[1]) + hi[0]) + hi[1];
    } else {
        s = sumofsquares(a, components(K));
    }
    if (rangeplace(s) > INRANGE) [[unlikely]]
        return false;
    m = rootinrange(s);
    return true;
}

// The parts of a complex quotient.
struct QuotientParts {
    double re, im;
};

template <int = 0>
[[gnu::noinline, gnu::cold]] QuotientParts rescaledcartesianquotient(double a, double b, double c, double d,
                                                                      QuotientParts plain);

// The cartesian quotient q of a + bi by c + di, each part divided on its
// own; zero imaginary parts take shortcuts. Adds its operations to flops.
// Where the divisor's sum of squares or the numerator left the range, the
// same formulas run again on operands scaled by powers of two (SCALED: that
// second run, which cannot leave it). PLAIN: the plain formulas alone, false
// (q untouched, flops counted all the same) for a quotient that may have
// left the range, where a real dividend (b = 0) is looked at by the cheaper
// test of its own (realquotientsuspect); every other run gives true.
template <bool SCALED = false, bool PLAIN = false>
[[gnu::always_inline]] inline bool cartesianquotient(double a, double b, double c, double d, double* q, uint64_t& flops) {
    // Each case divides on its own, and the parts stay apart until the end:
    // a pair divided at once would go through memory on its way to the cell.
    double n, n0, n1, q0, q1;
    if (b == 0.0) {
        if (d == 0.0) {
            q[0] = a / c;
            q[1] = 0.0;
            flops += 1;
            return true;
        }
        n = c * c + d * d;
        n0 = a * c;
        n1 = -(a * d);
        q0 = n0 / n;
        q1 = n1 / n;
        flops += 7;
        if constexpr (PLAIN) {
            if (realquotientsuspect(a, n)) [[unlikely]]
                return false;
            q[0] = q0;
            q[1] = q1;
            return true;
        }
    } else if (d == 0.0) {
        n = c * c;
        n0 = a * c;
        n1 = b * c;
        q0 = n0 / n;
        q1 = n1 / n;
        flops += 5;
    } else {
        n = c * c + d * d;
        n0 = a * c + b * d;
        n1 = b * c - a * d;
        q0 = n0 / n;
        q1 = n1 / n;
        flops += 11;
    }
    if constexpr (!SCALED) {
        const double num[2] = {n0, n1};
        if (quotientoutofrange(n, num, 2)) [[unlikely]] {
            if constexpr (PLAIN) return false;
            const QuotientParts p = rescaledcartesianquotient(a, b, c, d, {q0, q1});
            q[0] = p.re;
            q[1] = p.im;
            return true;
        }
    }
    q[0] = q0;
    q[1] = q1;
    return true;
}

// The cartesian quotient formed again from scaled operands, out of line (the
// plain one stays small where it is inlined); `plain` when they cannot be
// scaled.
// (A template, so that it can be declared before cartesianquotient and be
// defined once in every program without being inline.)
template <int>
[[gnu::noinline, gnu::cold]] QuotientParts rescaledcartesianquotient(double a, double b, double c, double d,
                                                                      QuotientParts plain) {
    const double L[2] = {a, b}, R[2] = {c, d};
    double q[2];
    if (!rescaledquotient(L, 2, R, 2, q, 2, [](const double* l, const double* r, double* p) {
            uint64_t again = 0;
            cartesianquotient<true>(l[0], l[1], r[0], r[1], p, again);
        }))
        return plain;
    return {q[0], q[1]};
}

template <int = 0>
[[gnu::noinline, gnu::cold]] QuotientParts rescaledrealbycomplexquotient(double a, double c, double d,
                                                                          QuotientParts plain);

// The quotient q of the real a by c + di as (a·c, -(a·d)) / (c² + d²), every
// part divided on its own (no shortcut for d = 0; no operations counted);
// formed again from scaled operands where the divisor's sum of squares or the
// numerator left the range (SCALED: that second run). PLAIN: the plain
// formula alone, false (q untouched) for a quotient that the cheaper test of
// a real dividend (realquotientsuspect) holds back; every other run gives
// true.
template <bool SCALED = false, bool PLAIN = false>
[[gnu::always_inline]] inline bool realbycomplexquotient(double a, double c, double d, double* q) {
    const double n = c * c + d * d;
    const double num[2] = {a * c, -(a * d)};
    QuotientParts p{num[0] / n, num[1] / n};
    if constexpr (PLAIN) {
        if (realquotientsuspect(a, n)) [[unlikely]]
            return false;
    } else if constexpr (!SCALED) {
        if (quotientoutofrange(n, num, 2)) [[unlikely]]
            p = rescaledrealbycomplexquotient(a, c, d, p);
    }
    q[0] = p.re;
    q[1] = p.im;
    return true;
}

template <int>
[[gnu::noinline, gnu::cold]] QuotientParts rescaledrealbycomplexquotient(double a, double c, double d,
                                                                          QuotientParts plain) {
    const double R[2] = {c, d};
    double q[2];
    if (!rescaledquotient(&a, 1, R, 2, q, 2, [](const double* l, const double* r, double* p) {
            realbycomplexquotient<true>(l[0], r[0], r[1], p);
        }))
        return plain;
    return {q[0], q[1]};
}

// #CT as a weight in [0, 1] (a value outside is clamped; NaN stays NaN).
inline double clampedtolerance(double ct) { return ct < 0 ? 0.0 : ct > 1 ? 1.0 : ct; }

// A whole number r as a cell: an integer when |r| <= 2^63 (2^63 itself
// saturates to the largest integer), otherwise (huge, infinite or NaN) the
// real r. Returns the has-flag of the kind written.
inline uint32_t putwhole(Cell& out, double r, uint16_t rep, uint16_t marks) {
    if (std::fabs(r) <= TWO63) {
        putinteger(out, r >= TWO63 ? INT64_MAX : static_cast<int64_t>(r), rep, marks);
        return HASINTEGER;
    }
    putreal(out, r, rep, marks);
    return HASREAL;
}

// An octonion argument cell x whose result is of another kind: when the frame
// works in place its component block and name are given up here (in copy
// mode the argument's old hold gives them up). Call after the last read of
// x's components.
inline void leaveoctonion(const Cell& x, const RuleCtx& c) {
    if (c.fresh) return;
    double* block = static_cast<double*>(x.value.p[0]);
    release(block);
    char* name = x.name;
    release(name);
}

// A hypercomplex result of kind R with the components a (as they are to be
// stored) over the argument cell x of kind K: an octonion over an octonion
// keeps (or gets) x's block; an octonion argument with a smaller result gives
// its block up. Returns the has-flag of R.
template <int R, int K>
inline uint32_t puthyper(Cell& out, const Cell& x, const double* a, uint16_t rep, uint16_t marks, const RuleCtx& c) {
    static_assert(ishyperkind(R) && R <= K, "a hypercomplex result no wider than its argument");
    if constexpr (K == KOCTONION && R != KOCTONION) leaveoctonion(x, c);
    if constexpr (R == KCOMPLEX) putcomplex(out, a[0], a[1], rep, marks);
    else if constexpr (R == KQUATERNION) putquaternion(out, a, rep, marks);
    else putoctonionover(out, x, a, rep, marks, c);
    return kindbit(R);
}

// A result of x's own hypercomplex kind K whose stored components are f of
// x's, one after the other in storage order.
template <int K, class F>
inline void mapstored(Cell& out, const Cell& x, uint16_t rep, uint16_t marks, const RuleCtx& c, F&& f) {
    double a[8];
    stored<K>(x, a);
    for (int k = 0; k < components(K); ++k) a[k] = f(a[k]);
    puthyper<K, K>(out, x, a, rep, marks, c);
}

}  // namespace scalar
