// RESIDUE: L modulo R (R the modulus), L − R × ⌊L ÷ R⌋ without tolerance. A
// non-zero result has the modulus's sign; a zero integer or real modulus
// leaves L as it is. Complex values use the complex floor.
#include <bit>
#include <cmath>
#include <cstdint>

#include "../scalar/carrier.h"
#include "../scalar/numeric.h"
#include "../scalar/principal.h"
#include "dyadic_frame.h"

namespace {

using namespace scalar;

// The floored residue of two integers, exact for every sign (the most
// negative integer modulo -1 is 0).
inline int64_t integerresidue(int64_t l, int64_t r) {
    if (r == 0) return l;
    if (r == -1) return 0;
    const int64_t t = l % r;
    return (t != 0 && ((t < 0) != (r < 0))) ? t + r : t;
}

// The floored residue of two reals, r not 0: l − r × ⌊l ÷ r⌋ rounded once,
// as std::fma gives it. The library call is needed only where the product is
// not a double: a finite r's significand has at most 53 − z significant bits
// (z its trailing zero bits, subnormal r included) and a whole f with
// |f| < 2^z at most z, so their product is exact (it cannot overflow: it is
// at most |l| and a rounding of the quotient), and the plain subtraction
// rounds the same value once.
inline double realresidue(double l, double r) {
    const double f = std::floor(l / r);
    const int z = __builtin_ctzll(bitsof(r) | (uint64_t(1) << 52));
    const double twotoz = std::bit_cast<double>(uint64_t(1023 + z) << 52);
    if (std::fabs(f) < twotoz && std::isfinite(r)) return l - r * f;
    return std::fma(-r, f, l);
}

// The complex floor of q (McDonnell), no tolerance.
inline void complexfloor(double qre, double qim, double& fr, double& fi, uint64_t& flops) {
    fr = std::floor(qre);
    fi = std::floor(qim);
    const double x = qre - fr, y = qim - fi;
    flops += 5;
    if (x + y >= 1) {
        flops += 7;
        if (x >= y) fr += 1;
        else fi += 1;
    }
}

// L complex or real (a + bi, b = 0 for a real L), R complex (c + di). The
// quotient L / R is DIVIDE's, scaled where its squares leave the range.
inline void residuebycomplex(double a, double b, bool lcomplex, double c, double d, double& re, double& im,
                             uint64_t& flops) {
    double q[2];
    if (!lcomplex) {
        realbycomplexquotient(a, c, d, q);
        flops += 8;
    } else {
        cartesianquotient(a, b, c, d, q, flops);
    }
    const double qre = q[0], qim = q[1];
    double fr, fi;
    complexfloor(qre, qim, fr, fi, flops);
    double pre, pim;
    if (d == 0 && fi == 0) {
        pre = c * fr;
        pim = 0.0;
        flops += 1;
    } else if (d == 0) {
        pre = c * fr;
        pim = c * fi;
        flops += 2;
    } else if (fi == 0) {
        pre = c * fr;
        pim = d * fr;
        flops += 2;
    } else {
        pre = std::fma(-d, fi, c * fr);
        pim = std::fma(c, fi, d * fr);
        if (std::isnan(pre)) pre = INFINITY;
        if (std::isnan(pim)) pim = INFINITY;
        flops += 6;
    }
    if (lcomplex) {
        re = a - pre;
        im = b - pim;
        flops += 2;
    } else {
        re = a - pre;
        im = -pim;
        flops += 1;
    }
}

struct ResidueOp : ComplexDomainRule {
    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& ctx, uint64_t& flops) {
        const Cell& carrier = ctx.carrierright ? y : x;
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            putintegerover(out, integerresidue(x.value.i[0], y.value.i[0]), carrier);
            return HASINTEGER;
        } else if constexpr (KL != KCOMPLEX && KR != KCOMPLEX) {
            const double r = realvalue<KR>(y);
            if (r == 0) {
                // L unchanged, in its own kind.
                if constexpr (KL == KINTEGER) {
                    putintegerover(out, x.value.i[0], carrier);
                    return HASINTEGER;
                } else {
                    putrealover(out, x.value.d[0], carrier);
                    return HASREAL;
                }
            }
            const double l = realvalue<KL>(x);
            putrealover(out, realresidue(l, r), carrier);
            return HASREAL;
        } else if constexpr (KR != KCOMPLEX) {
            // A complex value by a real modulus: each part fused with its product.
            double a, b;
            complexparts(x, a, b);
            const double c = realvalue<KR>(y);
            double fr, fi;
            flops += 2;
            complexfloor(a / c, b / c, fr, fi, flops);
            flops += 4;
            putcomplexover(out, std::fma(-c, fr, a), std::fma(-c, fi, b), carrier);
            return HASCOMPLEX;
        } else {
            double a, b = 0.0, c, d, re, im;
            if constexpr (KL == KCOMPLEX) complexparts(x, a, b);
            else a = realvalue<KL>(x);
            complexparts(y, c, d);
            residuebycomplex(a, b, KL == KCOMPLEX, c, d, re, im, flops);
            putcomplexover(out, re, im, carrier);
            return HASCOMPLEX;
        }
    }
};

}  // namespace

DYADIC_FUNCTION(residue, ResidueOp)
