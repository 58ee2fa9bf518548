// LOGARITHM: the logarithm of L to the base R, ln L / ln R, element by
// element. Reals stay real (a negative one gives NaN); a complex member makes
// the quotient of the principal logarithms, in forms that fix the rounding.
#include <cmath>
#include <cstdint>

#include "../scalar/carrier.h"
#include "../scalar/principal.h"
#include "dyadic_frame.h"

namespace {

using namespace scalar;

// ln of a complex cell: ln |z| and the principal angle.
inline void complexlog(const Cell& z, double& m, double& phi) {
    double re, im;
    complexparts(z, re, im);
    logpolar(re, im, m, phi);
}

struct LogarithmOp : ComplexDomainRule {
    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& ctx, uint64_t& flops) {
        const Cell& carrier = ctx.carrierright ? y : x;
        if constexpr (KL != KCOMPLEX && KR != KCOMPLEX) {
            flops += 3;
            putrealover(out, std::log(realvalue<KL>(x)) / std::log(realvalue<KR>(y)), carrier);
            return HASREAL;
        } else if constexpr (KR != KCOMPLEX) {
            double a, b;
            complexlog(x, a, b);
            const double c = std::log(realvalue<KR>(y));
            const double den = c * c;
            flops += 15;
            putcomplexover(out, (a * c) / den, (b * c) / den, carrier);
            return HASCOMPLEX;
        } else if constexpr (KL != KCOMPLEX) {
            const double a = std::log(realvalue<KL>(x));
            double c, d;
            complexlog(y, c, d);
            const double den = std::fma(c, c, d * d);
            flops += 13;
            putcomplexover(out, (c * a) / den, -(d * a) / den, carrier);
            return HASCOMPLEX;
        } else {
            double a, b, c, d;
            complexlog(x, a, b);
            complexlog(y, c, d);
            const double den = std::fma(c, c, d * d);
            flops += 25;
            putcomplexover(out, std::fma(c, a, d * b) / den, std::fma(c, b, -(a * d)) / den, carrier);
            return HASCOMPLEX;
        }
    }
};

}  // namespace

DYADIC_FUNCTION(logarithm, LogarithmOp)
