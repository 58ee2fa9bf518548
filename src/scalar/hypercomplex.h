// Products and quotients of hypercomplex numbers given as their cartesian
// components (1 for a real, 2 for a complex, 4 for a quaternion, 8 for an
// octonion; component 0 is the real part).
//
// Everything derives from one multiplication table of the eight octonion
// units, `UNITS`. Component k of a product L x R is the sum, in ascending
// order of the left index i, of the terms sign * Li * Rj for which ei * ej is
// +ek or -ek; a right quotient L / R is L x conj(R) with every component
// divided once by the squared norm of R (never multiplied by a reciprocal).
// Terms whose factor one operand lacks are not formed at all: a narrower
// operand is never widened with zero components (0 x inf stays out).
//
// Every sum is one fixed chain of fused multiply-adds, the same on every
// thread: the second term's product, rounded, starts the sum; the first term's
// product is fused onto it; every further term is fused on in turn. The term
// lists are built at compile time, so each kind pair gets its own straight
// formulas and no table is looked at while running.
//
// The functions return the floating-point operations they count.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "../runtime/numbers.h"
#include "cells.h"
#include "kinds.h"
#include "rules.h"

namespace hypercomplex {

// ei x ej for the row i (left factor) and the column j (right factor): the
// unit k as k + 1, negative for -ek.
inline constexpr int8_t UNITS[8][8] = {
    {+1, +2, +3, +4, +5, +6, +7, +8},
    {+2, -1, +4, -3, +6, -5, -8, +7},
    {+3, -4, -1, +2, +7, +8, -5, -6},
    {+4, +3, -2, -1, +8, -7, +6, -5},
    {+5, -6, -7, -8, -1, +2, +3, +4},
    {+6, +5, -8, +7, -2, -1, -4, +3},
    {+7, +8, +5, -6, -3, +4, -1, -2},
    {+8, -7, +6, +5, -4, -3, +2, -1},
};

// One signed term of a sum: sign * L[i] * R[j].
struct Term {
    int8_t i, j, sign;
};

// The terms of component k of L x R (or of L x conj(R)) for operands of nl
// and nr components, in the order in which they are summed.
struct Terms {
    std::array<Term, 8> t{};
    int n = 0;
};

constexpr Terms terms(int k, int nl, int nr, bool conj) {
    Terms out;
    for (int i = 0; i < nl; ++i)
        for (int j = 0; j < nr; ++j) {
            const int u = UNITS[i][j];
            if ((u < 0 ? -u : u) != k + 1) continue;
            int sign = u < 0 ? -1 : 1;
            if (conj && j > 0) sign = -sign;
            out.t[out.n++] = Term{static_cast<int8_t>(i), static_cast<int8_t>(j), static_cast<int8_t>(sign)};
        }
    // A quaternion with a complex on its right sums its last component with
    // the term of its own last component first.
    if (nl == 4 && nr == 2 && k == 3 && out.n == 2) std::swap(out.t[0], out.t[1]);
    return out;
}

template <int K, int NL, int NR, bool CONJ, size_t... I>
inline double chain(const double* L, const double* R, std::index_sequence<I...>) {
    constexpr Terms T = terms(K, NL, NR, CONJ);
    static_assert(T.n >= 1);
    if constexpr (T.n == 1) {
        return (T.t[0].sign * L[T.t[0].i]) * R[T.t[0].j];
    } else {
        double v = (T.t[1].sign * L[T.t[1].i]) * R[T.t[1].j];
        v = std::fma(T.t[0].sign * L[T.t[0].i], R[T.t[0].j], v);
        ((v = std::fma(T.t[I + 2].sign * L[T.t[I + 2].i], R[T.t[I + 2].j], v)), ...);
        return v;
    }
}

// Component K of L x R (CONJ: of L x conj(R)) as one fused chain.
template <int K, int NL, int NR, bool CONJ>
inline double component(const double* L, const double* R) {
    constexpr int n = terms(K, NL, NR, CONJ).n;
    return chain<K, NL, NR, CONJ>(L, R, std::make_index_sequence<(n > 2 ? n - 2 : 0)>{});
}

template <int NL, int NR>
inline constexpr int WIDTH = NL > NR ? NL : NR;

// The squared norm of n components: the square of component 1 rounded, those
// of 0, 2, 3, ... fused on in turn.
template <int N>
inline double norm2(const double* w) {
    if constexpr (N == 1) {
        return w[0] * w[0];
    } else {
        double v = w[1] * w[1];
        v = std::fma(w[0], w[0], v);
        for (int k = 2; k < N; ++k) v = std::fma(w[k], w[k], v);
        return v;
    }
}

// ---------------------------------------------------------------------------
// Products.

// The Hamilton product of two quaternions. The terms of a last component that
// is zero (+0 or -0; a NaN is not zero) are not formed.
inline int quaternionproduct(const double* L, const double* R, double* P) {
    const bool l3 = L[3] != 0.0, r3 = R[3] != 0.0;
    double p0 = -L[1] * R[1];
    p0 = std::fma(L[0], R[0], p0);
    p0 = std::fma(-L[2], R[2], p0);
    double p1 = L[1] * R[0];
    p1 = std::fma(L[0], R[1], p1);
    double p2 = L[2] * R[0];
    p2 = std::fma(L[0], R[2], p2);
    double p3;
    if (l3 && r3) {
        p0 = std::fma(-L[3], R[3], p0);
        p1 = std::fma(L[2], R[3], p1);
        p1 = p1 - L[3] * R[2];
        p2 = std::fma(L[3], R[1], p2);
        p2 = std::fma(-L[1], R[3], p2);
        p3 = L[3] * R[0];
        p3 = std::fma(L[0], R[3], p3);
        p3 = p3 + L[1] * R[2];
        p3 = p3 - L[2] * R[1];
    } else if (l3) {
        p1 = p1 - L[3] * R[2];
        p2 = std::fma(L[3], R[1], p2);
        p3 = L[3] * R[0];
        p3 = p3 + L[1] * R[2];
        p3 = p3 - L[2] * R[1];
    } else if (r3) {
        p1 = std::fma(L[2], R[3], p1);
        p2 = std::fma(-L[1], R[3], p2);
        p3 = L[1] * R[2];
        p3 = std::fma(L[0], R[3], p3);
        p3 = p3 - L[2] * R[1];
    } else {
        p3 = L[1] * R[2];
        p3 = p3 - L[2] * R[1];
    }
    P[0] = p0;
    P[1] = p1;
    P[2] = p2;
    P[3] = p3;
    return l3 && r3 ? 28 : (l3 || r3) ? 20 : 14;
}

// Operations counted for a product of NL by NR components (quaternion by
// quaternion: see quaternionproduct).
template <int NL, int NR>
constexpr int productflops() {
    if constexpr (NL == 1 || NR == 1) return WIDTH<NL, NR>;
    else if constexpr (NL == 2 || NR == 2) return NL == 8 ? 26 : 12 * (WIDTH<NL, NR> / 4);
    else if constexpr (NL == 8 && NR == 8) return 120;
    else return NL == 8 ? 59 : 56;
}

template <int NL, int NR, size_t... K>
inline void productcomponents(const double* L, const double* R, double* P, std::index_sequence<K...>) {
    double v[sizeof...(K)] = {component<static_cast<int>(K), NL, NR, false>(L, R)...};
    for (size_t k = 0; k < sizeof...(K); ++k) P[k] = v[k];
}

// P = L x R, with WIDTH<NL, NR> components; at least one operand is a
// quaternion or an octonion. P may be L or R.
template <int NL, int NR>
inline int product(const double* L, const double* R, double* P) {
    static_assert(WIDTH<NL, NR> >= 4);
    if constexpr (NL == 4 && NR == 4) {
        return quaternionproduct(L, R, P);
    } else {
        productcomponents<NL, NR>(L, R, P, std::make_index_sequence<WIDTH<NL, NR>>{});
        return productflops<NL, NR>();
    }
}

// The plain product: component K of L x R for two operands of N components,
// its terms in the order of `terms` (ascending left index), each product
// rounded and added to or subtracted from the sum in turn, nothing fused.
template <int K, int N>
inline double plaincomponent(const double* L, const double* R) {
    constexpr Terms T = terms(K, N, N, false);
    double v = L[T.t[0].i] * R[T.t[0].j];
    if constexpr (T.t[0].sign < 0) v = -v;
    for (int t = 1; t < T.n; ++t) {
        const double p = L[T.t[t].i] * R[T.t[t].j];
        v = T.t[t].sign < 0 ? v - p : v + p;
    }
    return v;
}

template <int N, size_t... K>
inline void plaincomponents(const double* L, const double* R, double* P, std::index_sequence<K...>) {
    double v[N] = {plaincomponent<static_cast<int>(K), N>(L, R)...};
    for (int k = 0; k < N; ++k) P[k] = v[k];
}

// P = L x R, both of N components (4: the Hamilton product, 8: the octonion
// product), as plain sums; P may be L or R.
template <int N>
inline void plainproduct(const double* L, const double* R, double* P) {
    static_assert(N == 4 || N == 8);
    plaincomponents<N>(L, R, P, std::make_index_sequence<N>{});
}

// ---------------------------------------------------------------------------
// Quotients.

// The quotient Q = num / s of n numerator components by the squared norm s.
// Unless SCALED (or the range is known), false (Q untouched) where they left
// the range (runtime/numbers.h).
template <bool SCALED, int N>
[[gnu::always_inline]] inline bool dividedby(const double* num, double s, double* Q) {
    if constexpr (!SCALED)
        if (quotientoutofrange(s, num, N)) return false;
    for (int k = 0; k < N; ++k) Q[k] = num[k] / s;
    return true;
}

// Quaternion by quaternion. A zero last component of the dividend drops the
// terms it multiplies; one of the divisor also drops its square from the norm.
// Gives the operations counted, negated (and Q untouched) where the quotient
// left the range (PLAIN: 0).
template <bool SCALED, bool PLAIN = false>
inline int quaternionquotient(const double* L, const double* R, double* Q) {
    const double a = L[0], b = L[1], c = L[2], d = L[3];
    const double p = R[0], q = R[1], r = R[2], s = R[3];
    double t0 = b * q;
    t0 = std::fma(a, p, t0);
    t0 = std::fma(c, r, t0);
    double S = q * q;
    S = std::fma(p, p, S);
    S = std::fma(r, r, S);
    double t1 = b * p;
    t1 = std::fma(-a, q, t1);
    double t2 = c * p;
    t2 = std::fma(-a, r, t2);
    const double m = c * q;
    double N = S;  // the whole squared norm
    N = std::fma(s, s, N);
    double t3 = t1;
    t3 = std::fma(-c, s, t3);
    const bool dz = d == 0.0, sz = s == 0.0;
    if (!dz) {
        double t4 = t2;
        t4 = std::fma(-d, q, t4);
        if (!sz) {
            double re = t0;
            re = std::fma(d, s, re);
            const double i = t3 + d * r;
            double j = t4;
            j = std::fma(b, s, j);
            double k = d * p;
            k = std::fma(-a, s, k);
            k = (k - b * r) + m;
            const double num[4] = {re, i, j, k};
            return dividedby<SCALED, 4>(num, N, Q) ? 42 : (PLAIN ? 0 : -42);
        }
        const double i = d * r + t1;
        const double k = (d * p - b * r) + m;
        const double num[4] = {t0, i, t4, k};
        return dividedby<SCALED, 4>(num, S, Q) ? 31 : (PLAIN ? 0 : -31);
    }
    if (!sz) {
        double j = t2;
        j = std::fma(b, s, j);
        double k = -b * r;
        k = std::fma(-a, s, k);
        k = k + m;
        const double num[4] = {t0, t3, j, k};
        return dividedby<SCALED, 4>(num, N, Q) ? 34 : (PLAIN ? 0 : -34);
    }
    double k = c * q;
    k = std::fma(-b, r, k);
    const double num[4] = {t0, t1, t2, k};
    return dividedby<SCALED, 4>(num, S, Q) ? 26 : (PLAIN ? 0 : -26);
}

// Operations counted for a quotient of NL by NR components.
template <int NL, int NR>
constexpr int quotientflops() {
    if constexpr (NR == 1) return NL;
    else if constexpr (NL == 1) return NR == 4 ? 18 : 38;
    else if constexpr (NL == 4 && NR == 2) return 20;
    else if constexpr (NL == 2 && NR == 4) return 26;
    else if constexpr (NL == 8 && NR == 2) return 37;
    else if constexpr (NL == 2 && NR == 8) return 54;
    else if constexpr (NL == 8 && NR == 4) return 74;
    else if constexpr (NL == 4 && NR == 8) return 86;
    else return 150;
}

// PLAIN: a real dividend is looked at by the cheaper test of its own
// (realquotientsuspect), which needs no numerator.
template <bool SCALED, bool PLAIN, int NL, int NR, size_t... K>
inline bool quotientcomponents(const double* L, const double* R, double* Q, std::index_sequence<K...>) {
    const double n = norm2<NR>(R);
    const double v[sizeof...(K)] = {component<static_cast<int>(K), NL, NR, true>(L, R)...};
    if constexpr (PLAIN && NL == 1) {
        if (realquotientsuspect(L[0], n)) [[unlikely]]
            return false;
        return dividedby<true, sizeof...(K)>(v, n, Q);
    } else {
        return dividedby<SCALED, sizeof...(K)>(v, n, Q);
    }
}

template <int NL, int NR>
[[gnu::noinline, gnu::cold]] void rescaledhyperquotient(const double* L, const double* R, double* Q);

// Q = L / R (the right quotient L x conj(R) / |R|^2), with WIDTH<NL, NR>
// components; at least one operand is a quaternion or an octonion. A divisor
// of norm zero gives the IEEE quotients of the numerators. Where the squared
// norm or the numerator left the range, the same formulas run again on
// operands scaled by powers of two (SCALED: that second run, or the first one
// again for operands that cannot be scaled). PLAIN: the plain formulas alone,
// 0 (Q untouched) for a quotient that may have left the range. Q may be L or
// R.
template <int NL, int NR, bool SCALED = false, bool PLAIN = false>
inline int quotient(const double* L, const double* R, double* Q) {
    static_assert(WIDTH<NL, NR> >= 4);
    constexpr int n = WIDTH<NL, NR>;
    bool done = true;
    int f = 0;
    if constexpr (NR == 1) {
        const double y = R[0];
        for (int k = 0; k < NL; ++k) Q[k] = L[k] / y;
        return NL;
    } else if constexpr (NL == 4 && NR == 4) {
        f = quaternionquotient<SCALED>(L, R, Q);
        done = f > 0;
        if (!done) f = -f;
    } else {
        done = quotientcomponents<SCALED, PLAIN, NL, NR>(L, R, Q, std::make_index_sequence<n>{});
        f = quotientflops<NL, NR>();
    }
    if constexpr (PLAIN) {
        if (!done) [[unlikely]]
            return 0;
    } else if constexpr (!SCALED) {
        if (!done) [[unlikely]]
            rescaledhyperquotient<NL, NR>(L, R, Q);
    }
    return f;
}

// The plain quotients of two quaternions and of two octonions, compiled
// apart from the full ones: the first into its caller, the second as one
// function, with no call in it but those of the fused multiply-adds. They
// finish only quotients in range, never a NaN: which of two NaN operands the
// compiled code keeps, which these choices may change, shows in the full
// quotients alone, compiled as they were.
[[gnu::always_inline, gnu::flatten]] inline int plainquaternionquotient(const double* L, const double* R, double* Q) {
    return quaternionquotient<false, true>(L, R, Q);
}
[[gnu::flatten]] inline int plainoctonionquotient(const double* L, const double* R, double* Q) {
    return quotient<8, 8, false, true>(L, R, Q);
}

// The quotient formed again from scaled operands, or, where they cannot be
// scaled, by the first run's formulas again; out of line.
template <int NL, int NR>
[[gnu::noinline, gnu::cold]] void rescaledhyperquotient(const double* L, const double* R, double* Q) {
    if (!rescaledquotient(L, NL, R, NR, Q, WIDTH<NL, NR>, quotient<NL, NR, true>)) quotient<NL, NR, true>(L, R, Q);
}

}  // namespace hypercomplex

namespace scalar {

// A quaternion (n = 4) or octonion (n = 8) result cell of the components p;
// gives its kind's has-flag (REPFIRST: see putcomplex).
template <int N, bool REPFIRST = false>
inline uint32_t puthyper(Cell& out, const double* p, uint16_t rep = NUMBER, uint16_t marks = 0) {
    static_assert(N == 4 || N == 8);
    if constexpr (N == 8) putoctonion(out, p, rep, marks);
    else putquaternion<REPFIRST>(out, p, rep, marks);
    return kindbit(kindofcomponents(N));
}

// The cartesian components of the numeric cells x and y (kinds KL, KR)
// combined one by one over the wider kind into s: both(a, b) where both have
// the component, a component only x has carried over, one only y has given as
// onlyright(b). Gives the number of components.
template <int KL, int KR, class Both, class OnlyRight>
inline int componentwise(const Cell& x, const Cell& y, double* s, Both both, OnlyRight onlyright) {
    constexpr int nl = components(KL), nr = components(KR);
    constexpr int n = nl > nr ? nl : nr, common = nl < nr ? nl : nr;
    double a[8], b[8];
    cartesian<KL>(x, a);
    cartesian<KR>(y, b);
    for (int k = 0; k < common; ++k) s[k] = both(a[k], b[k]);
    for (int k = common; k < n; ++k) s[k] = nl > nr ? a[k] : onlyright(b[k]);
    return n;
}

// The element rule of a product or quotient (`op`: hypercomplex::product or
// quotient of the components' widths) of two numeric cells at least one of
// which is a quaternion or an octonion. Both are taken in cartesian form. A
// quaternion by a quaternion is a plain NUMBER without marks; any other pair
// keeps the representation and marks (NAMED dropped) of the cell it
// overwrites, in that representation's form. PLAIN: an op that gives 0
// leaves its cell to the full rule, and so does the rule (nothing written).
template <int KL, int KR, bool PLAIN = false, class Op>
inline uint32_t hyperrule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops, Op op) {
    constexpr int n = hypercomplex::WIDTH<components(KL), components(KR)>;
    double a[8], b[8], p[8];
    cartesian<KL>(x, a);
    cartesian<KR>(y, b);
    if constexpr (PLAIN) {
        const int f = op(a, b, p);
        if (f == 0) [[unlikely]]
            return 0;
        flops += static_cast<uint64_t>(f);
    } else {
        flops += static_cast<uint64_t>(op(a, b, p));
    }
    uint16_t rep = NUMBER, marks = 0;
    if constexpr (KL != KQUATERNION || KR != KQUATERNION) {
        const Cell& carrier = c.carrierright ? y : x;
        rep = carrier.representation;
        marks = carrier.marks & MARKSNONAMED;
        if constexpr (PLAIN) {
            if (storedpolar(rep)) [[unlikely]]
                topolar(p, n);
        } else {
            informof(p, n, rep);
        }
    }
    return puthyper<n, PLAIN>(out, p, rep, marks);
}

}  // namespace scalar
