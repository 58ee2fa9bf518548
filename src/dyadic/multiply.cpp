// MULTIPLY: the element rules of the product L x R; characters times the
// booleans 0 and 1; quaternion and octonion products in hypercomplex.h.
#include <cmath>
#include <cstdint>

#include "../scalar/hypercomplex.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// The marks of an integer or real product: the scalar-like right operand's,
// else the left operand's, without RADIANS, NAMED and IMPLICIT.
inline uint16_t realmarks(const Cell& x, const Cell& y, const RuleCtx& c) {
    return (c.rightextended ? y.marks : x.marks) & MARKSKEPTNORADIANS;
}

// A real value r with a complex cell z: its magnitude scaled in polar form,
// both parts otherwise. z's representation and marks.
inline void realcomplex(Cell& out, double r, const Cell& z, uint64_t& flops) {
    double a[2];
    stored<KCOMPLEX>(z, a);
    if (storedpolar(z)) {
        a[0] = r * a[0];
        flops += 1;
    } else {
        a[0] = r * a[0];
        a[1] = r * a[1];
        flops += 2;
    }
    putcomplex(out, a[0], a[1], z.representation, z.marks & MARKSNONAMED);
}

// Complex times complex in L's representation: magnitudes multiplied and
// angles added when L is polar (a cartesian R brought to polar form first),
// else in parts (a polar R made cartesian first), with shortcuts for zero
// imaginary parts and a NaN part of the full product taken as +inf.
inline void complexproduct(Cell& out, const Cell& x, const Cell& y, uint64_t& flops) {
    double l[2], r[2], p[2];
    complexpair(x, y, l, r);
    if (storedpolar(x)) {
        p[0] = l[0] * r[0];
        p[1] = l[1] + r[1];
        flops += 2;
    } else {
        const double a = l[0], b = l[1], c = r[0], d = r[1];
        if (b == 0.0) {
            p[0] = a * c;
            p[1] = d != 0.0 ? a * d : 0.0;
            flops += d != 0.0 ? 2 : 1;
        } else if (d == 0.0) {
            p[0] = a * c;
            p[1] = b * c;
            flops += 2;
        } else {
            p[0] = std::fma(a, c, -(b * d));
            p[1] = std::fma(a, d, b * c);
            if (std::isnan(p[0])) p[0] = INFINITY;
            if (std::isnan(p[1])) p[1] = INFINITY;
            flops += 6;
        }
    }
    putcomplex(out, p[0], p[1], x.representation, x.marks & MARKSKEPT);
}

struct Multiply : DyadicRule {
    static constexpr uint32_t refuse = ISADDRESS | HASUNICODE;

    // A character times the integer 0 or 1; every pair of numbers.
    template <int KL, int KR>
    static constexpr bool charpair() {
        return (KL == KASCII && KR == KINTEGER) || (KL == KINTEGER && KR == KASCII);
    }
    template <int KL, int KR>
    static constexpr bool defined() { return (isnumber(KL) && isnumber(KR)) || charpair<KL, KR>(); }
    template <int KL, int KR>
    static constexpr bool canfail() { return charpair<KL, KR>() || DyadicRule::canfail<KL, KR>(); }
    template <int KL, int KR>
    static constexpr int norule() { return KL == KUNICODE || KR == KUNICODE ? 994 : 162; }
    // Characters may meet a nested cell too.
    static constexpr int16_t partner(int k) { return isnumber(k) || k == KASCII ? 0 : k == KUNICODE ? 994 : 162; }

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            // In double; an integer while the magnitude is at most 2^63 (2^63
            // itself saturates), else a real.
            const uint16_t marks = realmarks(x, y, c);
            const double p = static_cast<double>(x.value.i[0]) * static_cast<double>(y.value.i[0]);
            if (std::fabs(p) <= 0x1p63) {
                putinteger(out, p >= 0x1p63 ? INT64_MAX : static_cast<int64_t>(p), NUMBER, marks);
                return HASINTEGER;
            }
            flops += 1;
            putreal(out, p, NUMBER, marks);
            return HASREAL;
        } else if constexpr (isrealkind(KL) && isrealkind(KR)) {
            // A zero factor gives +0 whatever the other is (infinity, NaN).
            const double a = realvalue<KL>(x), b = realvalue<KR>(y);
            const uint16_t marks = realmarks(x, y, c);
            flops += 1;
            putreal(out, a == 0.0 || b == 0.0 ? 0.0 : a * b, NUMBER, marks);
            return HASREAL;
        } else if constexpr (isrealkind(KL) && KR == KCOMPLEX) {
            realcomplex(out, realvalue<KL>(x), y, flops);
            return HASCOMPLEX;
        } else if constexpr (KL == KCOMPLEX && isrealkind(KR)) {
            realcomplex(out, realvalue<KR>(y), x, flops);
            return HASCOMPLEX;
        } else if constexpr (KL == KCOMPLEX && KR == KCOMPLEX) {
            complexproduct(out, x, y, flops);
            return HASCOMPLEX;
        } else if constexpr (charpair<KL, KR>()) {
            // 0 blanks the character, 1 keeps it; the overwritten cell's
            // representation and marks stay.
            const Cell& ch = KL == KASCII ? x : y;
            const int64_t v = KL == KASCII ? y.value.i[0] : x.value.i[0];
            if (v != 0 && v != 1) ruleerror(149, c);
            const Cell& carrier = c.carrierright ? y : x;
            putcharacter(out, KASCII, v ? (ch.value.i[0] & 0xFF) : ' ', carrier.representation,
                         carrier.marks & MARKSNONAMED);
            return HASASCII;
        } else {
            return hyperrule<KL, KR>(out, x, y, c, flops, &hypercomplex::product<components(KL), components(KR)>);
        }
    }
};

}  // namespace

DYADIC_FUNCTION(multiply, Multiply)
