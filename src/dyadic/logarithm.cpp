// LOGARITHM: the logarithm of L to the base R, ln L / ln R, element by
// element. Reals stay real (a negative one gives NaN); a complex member makes
// the quotient of the principal logarithms, in forms that fix the rounding.
#include <cmath>
#include <cstdint>

#include "dyadic.h"
#include "dyadic_frame.h"
#include "principal.h"

namespace {

using namespace dyadicframe;

// ln of a complex cell: ln |z| and the principal angle.
inline void complexlog(const Cell& z, double& m, double& phi) {
    double re, im;
    complexof(z, re, im);
    m = std::log(modulus(re, im));
    phi = angle(re, im);
}

struct LogarithmOp {
    static constexpr uint16_t opcode = op::LOGARITHM;
    static constexpr uint32_t refuse = ISADDRESS | HASASCII | HASUNICODE;
    static constexpr bool tolerant = false;
    static constexpr bool scalarfirst = false;

    static constexpr int16_t partner(int k) { return numberrule(k) ? 0 : hypercomplex(k) ? 994 : 162; }
    template <int KL, int KR>
    static constexpr bool defined() { return numberrule(KL) && numberrule(KR); }
    template <int KL, int KR>
    static constexpr bool canfail() { return false; }
    template <int KL, int KR>
    static constexpr int16_t norule() { return numberrule994<KL, KR>(); }

    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& ctx, uint64_t& flops) {
        const Cell& carrier = ctx.carrierright ? y : x;
        if constexpr (KL != KCOMPLEX && KR != KCOMPLEX) {
            flops += 3;
            putrealover(out, std::log(realof<KL>(x)) / std::log(realof<KR>(y)), carrier);
            return HASREAL;
        } else if constexpr (KR != KCOMPLEX) {
            double a, b;
            complexlog(x, a, b);
            const double c = std::log(realof<KR>(y));
            const double den = c * c;
            flops += 15;
            putcomplexover(out, (a * c) / den, (b * c) / den, carrier);
            return HASCOMPLEX;
        } else if constexpr (KL != KCOMPLEX) {
            const double a = std::log(realof<KL>(x));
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

constexpr DyadicOp logarithmop = makeop<LogarithmOp>(&logarithm);

}  // namespace

void logarithm(DataElement** psp, DataElement* record, DataElement* quads, int nested) {
    dyadicframe::run(logarithmop, psp, record, quads, nested);
}

void vec_logarithm(DataElement** element, DataElement* record, DataElement* quads, int t) {
    dyadicframe::work(element, record, quads, t);
}
