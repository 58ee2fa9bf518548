// DIVIDE: the element rules of the quotient L / R. Division by zero is no
// error: the IEEE infinities and NaNs are the results. Quaternion and
// octonion quotients in hypercomplex.h.
#include <cmath>
#include <cstdint>

#include "../scalar/hypercomplex.h"
#include "../scalar/numeric.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// Truncated toward zero into 64 bits, saturating; a NaN gives 0.
inline int64_t truncated(double q) {
    if (std::isnan(q)) return 0;
    if (q >= 0x1p63) return INT64_MAX;
    if (q <= -0x1p63) return INT64_MIN;
    return static_cast<int64_t>(q);
}

// Complex by complex in L's representation: magnitudes divided and angles
// subtracted when L is polar (a cartesian R brought to polar form first),
// else in parts (a polar R made cartesian first). PLAIN: false, nothing
// written, for a cartesian quotient of two cartesian operands that may have
// left the range (a polar R's conversion has counted its operations: that
// quotient is completed here).
template <bool PLAIN>
[[gnu::always_inline]] inline bool complexquotient(Cell& out, const Cell& x, const Cell& y, uint64_t& flops) {
    double l[2], r[2], q[2];
    complexpair(x, y, l, r);
    if (storedpolar(x)) {
        q[0] = l[0] / r[0];
        q[1] = l[1] - r[1];
        flops += 2;
    } else if (PLAIN && !storedpolar(y)) {
        uint64_t f = 0;
        if (!cartesianquotient<false, true>(l[0], l[1], r[0], r[1], q, f)) [[unlikely]]
            return false;
        flops += f;
    } else {
        cartesianquotient(l[0], l[1], r[0], r[1], q, flops);
    }
    putcomplex<PLAIN>(out, q[0], q[1], x.representation, x.marks & MARKSKEPT);
    return true;
}

struct Divide : DyadicRule {
    template <int KL, int KR>
    static constexpr bool defined() { return isnumber(KL) && isnumber(KR); }

    // A quotient by a complex number, a quaternion or an octonion tests its
    // range: the loop of a dividend of the divisor's kind or a real one runs
    // the plain formulas first.
    template <int KL, int KR>
    static constexpr bool plainfirst() { return ishyperkind(KR) && (isrealkind(KL) || KL == KR); }

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        return quotient<KL, KR, false>(out, x, y, c, flops);
    }

    template <int KL, int KR>
    [[gnu::always_inline]] static uint32_t plain(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c,
                                                 uint64_t& flops) {
        return quotient<KL, KR, true>(out, x, y, c, flops);
    }

    // The rule (PLAIN: its plain formulas, 0 where they may not hold).
    template <int KL, int KR, bool PLAIN>
    [[gnu::always_inline]] static uint32_t quotient(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c,
                                                    uint64_t& flops) {
        if constexpr (isrealkind(KL) && isrealkind(KR)) {
            // The overwritten cell's representation and marks stay.
            const Cell& carrier = c.carrierright ? y : x;
            const uint16_t rep = carrier.representation, marks = carrier.marks & MARKSNONAMED;
            const double a = realvalue<KL>(x), b = realvalue<KR>(y);
            if constexpr (KL == KINTEGER && KR == KINTEGER) {
                // An integer only for an exact quotient that is not negative.
                const double q = a / b;
                const int64_t t = truncated(q);
                if (q == static_cast<double>(t & INT64_MAX)) {
                    putinteger(out, t, rep, marks);
                    return HASINTEGER;
                }
                flops += 1;
                putreal(out, q, rep, marks);
                return HASREAL;
            } else {
                // A NaN by a NaN is 1 unless the divisor is the extended one.
                const bool nanpair = KL == KREAL && KR == KREAL && !c.rightextended && std::isnan(a) && std::isnan(b);
                const double q = nanpair ? 1.0 : a / b;
                flops += 1;
                putreal(out, q, rep, marks);
                return HASREAL;
            }
        } else if constexpr (KL == KCOMPLEX && isrealkind(KR)) {
            const double b = realvalue<KR>(y);
            double l[2];
            stored<KCOMPLEX>(x, l);
            if (storedpolar(x)) {
                l[0] = l[0] / b;
                flops += 1;
            } else {
                l[0] = l[0] / b;
                l[1] = l[1] / b;
                flops += 2;
            }
            putcomplex(out, l[0], l[1], x.representation, x.marks & MARKSNONAMED);
            return HASCOMPLEX;
        } else if constexpr (isrealkind(KL) && KR == KCOMPLEX) {
            const double a = realvalue<KL>(x);
            double r[2], q[2];
            stored<KCOMPLEX>(y, r);
            if (storedpolar(y)) {
                q[0] = a / r[0];
                q[1] = -r[1];
                flops += 2;
            } else {
                if (!realbycomplexquotient<false, PLAIN>(a, r[0], r[1], q)) [[unlikely]]
                    return 0;
                flops += 8;
            }
            putcomplex<PLAIN>(out, q[0], q[1], y.representation, y.marks & MARKSNONAMED);
            return HASCOMPLEX;
        } else if constexpr (KL == KCOMPLEX && KR == KCOMPLEX) {
            return complexquotient<PLAIN>(out, x, y, flops) ? uint32_t{HASCOMPLEX} : 0;
        } else {
            // A polar operand's conversion counts its operations: its
            // quotient is completed by the rule itself.
            if constexpr (PLAIN) {
                if ((ishyperkind(KL) && storedpolar(x)) || (ishyperkind(KR) && storedpolar(y))) [[unlikely]]
                    return quotient<KL, KR, false>(out, x, y, c, flops);
            }
            if constexpr (PLAIN && KL == KQUATERNION && KR == KQUATERNION)
                return hyperrule<KL, KR, true>(out, x, y, c, flops, &hypercomplex::plainquaternionquotient);
            else if constexpr (PLAIN && KL == KOCTONION && KR == KOCTONION)
                return hyperrule<KL, KR, true>(out, x, y, c, flops, &hypercomplex::plainoctonionquotient);
            else
                return hyperrule<KL, KR, PLAIN>(out, x, y, c, flops,
                                                &hypercomplex::quotient<components(KL), components(KR), false, PLAIN>);
        }
    }
};

}  // namespace

DYADIC_FUNCTION(divide, Divide)
