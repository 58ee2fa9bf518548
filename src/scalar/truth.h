// Many-valued truth, shared by the logical connectives: the truth value of a
// cell or component, the lesser and greater of two truth values with their
// exact tie and NaN behaviour, the order of the two cells of a pair, and the
// typing of a connective's result cell.
//
// A truth value is a double in [0, 1] or NaN. An integer is true above 0; a
// real, and each component of a complex, quaternion or octonion taken as it
// is stored, is clamped into [0, 1] (NaN and -0.0 pass unchanged, the value
// is never snapped to 0 or 1). A character counts only against another
// character and is true above blank. Hypercomplex cells are combined
// component by component over the components both have; the result has the
// wider kind and its other components are 0.
#pragma once

#include <cstdint>

#include "../runtime/value.h"
#include "cells.h"
#include "kinds.h"
#include "rules.h"

namespace scalar {

// The truth value of one real component.
inline double truth(double v) { return v > 1 ? 1.0 : v < 0 ? 0.0 : v; }
// An integer is true when above 0 (signed).
inline bool istrue(int64_t v) { return v > 0; }
// A character (against a character only) is true when its byte, unsigned, is above blank.
inline bool chartrue(const Cell& c) { return static_cast<uint8_t>(c.value.i[0] & 0xFF) > 0x20; }

// The truth values of the components(K) components of a numeric cell of kind K.
template <int K>
inline void truths(const Cell& c, double* t) {
    if constexpr (K == KINTEGER) {
        t[0] = istrue(c.value.i[0]) ? 1.0 : 0.0;
    } else {
        stored<K>(c, t);
        for (int k = 0; k < components(K); ++k) t[k] = truth(t[k]);
    }
}

// The two truth values p (of the pair's first cell) and q (of its second),
// each by one comparison and a selection, exactly: the lesser gives p on a
// tie or when q is NaN, and NaN when p is; the greater gives q on a tie or
// when p is NaN, and NaN when q is.
inline double lesser(double p, double q) { return q < p ? q : p; }
inline double greater(double p, double q) { return p > q ? p : q; }

// The first cell of a pair is the extended operand's (scalar-like) cell, or
// the left one when both operands have the same shape.
inline bool rightisfirst(const RuleCtx& c) { return c.rightextended; }

// Components that two numeric kinds both have (1 for an integer or a real).
constexpr int pairedcomponents(int kl, int kr) {
    return components(kl) < components(kr) ? components(kl) : components(kr);
}

// A connective's result: an integer or character pair gives a BOOLEAN
// integer; every other result is LOGICAL; no result carries marks or a name.
inline uint32_t putlogicalboolean(Cell& out, bool v) {
    putboolean(out, v);
    return HASINTEGER;
}
// The result of kind R from its components r (those beyond the paired ones
// are 0). An octonion result gets a block of its own (the frames never write
// a pair with an octonion in place).
template <int R>
inline uint32_t putlogical(Cell& out, const double* r) {
    if constexpr (R == KREAL) putreal(out, r[0], LOGICAL);
    else if constexpr (R == KCOMPLEX) putcomplex(out, r[0], r[1], LOGICAL);
    else if constexpr (R == KQUATERNION) putquaternion(out, r, LOGICAL);
    else putoctonion(out, r, LOGICAL);
    return kindbit(R);
}

// A numeric pair other than two integers, combined component by component by
// Op::apply(p, q) on the truth values in pair order. Every component of both
// cells is read before the result is written (out may be x or y).
template <class Op, int KL, int KR>
inline uint32_t combinetruths(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c) {
    static_assert(isnumber(KL) && isnumber(KR) && !(KL == KINTEGER && KR == KINTEGER), "a numeric pair");
    constexpr int R = widerkind(widerkind(KL, KR), KREAL);
    constexpr int m = pairedcomponents(KL, KR);
    double a[8], b[8];
    truths<KL>(x, a);
    truths<KR>(y, b);
    const bool swap = rightisfirst(c);
    const double* p = swap ? b : a;
    const double* q = swap ? a : b;
    double r[8];
    for (int k = 0; k < m; ++k) r[k] = Op::apply(p[k], q[k]);
    for (int k = m; k < components(R); ++k) r[k] = 0.0;
    return putlogical<R>(out, r);
}

}  // namespace scalar
