// POWER: L to the power R, element by element. Results are reals or complex
// numbers, never integers; a negative base with a non-integral exponent gives
// the complex principal value.
#include <cmath>
#include <cstdint>

#include "dyadic.h"
#include "dyadic_frame.h"
#include "principal.h"

namespace {

using namespace dyadicframe;

// The exponents the translator writes for CBRT and SQRT.
constexpr double THIRD = 0.3333333333333333;
constexpr double HALF = 0.5;
// Marks a result takes from its base: all but NAMED, IMPLICIT and RADIANS.
constexpr uint16_t BASEMARKS = 0x3eff;

// An integer or real base to a real exponent: a real, or the complex
// principal value of a negative base.
inline uint32_t realpower(Cell& out, double b, double e, uint16_t marks, uint64_t& flops) {
    if (e == THIRD) {
        putreal(out, std::cbrt(b), NUMBER, marks);
    } else if (b < 0 && e != std::floor(e)) {
        double re, im;
        fromangle(std::exp(e * std::log(-b)), e * PI, re, im);
        flops += 9;
        putcomplex(out, re, im, NUMBER, marks);
        return HASCOMPLEX;
    } else if (e != HALF) {
        putreal(out, std::pow(b, e), NUMBER, marks);
    } else {
        putreal(out, std::sqrt(b), NUMBER, marks);
    }
    flops += 1;
    return HASREAL;
}

struct PowerOp {
    static constexpr uint16_t opcode = op::POWER;
    static constexpr uint32_t refuse = ISADDRESS | HASASCII | HASUNICODE;
    static constexpr bool tolerant = false;
    // A recursion pushes L's part below R's, whichever side is extended.
    static constexpr bool scalarfirst = false;

    static constexpr int16_t partner(int k) { return numberrule(k) ? 0 : hypercomplex(k) ? 994 : 162; }
    template <int KL, int KR>
    static constexpr bool defined() { return numberrule(KL) && numberrule(KR); }
    template <int KL, int KR>
    static constexpr bool canfail() { return false; }
    template <int KL, int KR>
    static constexpr int16_t norule() { return numberrule994<KL, KR>(); }

    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx&, uint64_t& flops) {
        const uint16_t marks = x.marks & BASEMARKS;
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            const int64_t b = x.value.i[0], e = y.value.i[0];
            if (b == 2 && e >= 1 && e <= 62) {
                putreal(out, static_cast<double>(int64_t{2} << (e - 1)), NUMBER, marks);
                return HASREAL;
            }
            flops += 1;
            putreal(out, std::pow(static_cast<double>(b), static_cast<double>(e)), NUMBER, marks);
            return HASREAL;
        } else if constexpr (KL == KREAL && KR == KINTEGER) {
            flops += 1;
            putreal(out, std::pow(x.value.d[0], static_cast<double>(y.value.i[0])), NUMBER, marks);
            return HASREAL;
        } else if constexpr (KR == KREAL && KL != KCOMPLEX) {
            return realpower(out, realof<KL>(x), y.value.d[0], marks, flops);
        } else if constexpr (KL != KCOMPLEX) {
            // A real base to a complex exponent: no promotion of a negative base.
            double c, d, re, im;
            complexof(y, c, d);
            const double l = std::log(realof<KL>(x));
            fromangle(std::exp(l * c), l * d, re, im);
            flops += 8;
            putcomplex(out, re, im, NUMBER, marks);
            return HASCOMPLEX;
        } else if constexpr (KR != KCOMPLEX) {
            double a, b, re, im;
            complexof(x, a, b);
            const double e = realof<KR>(y);
            fromangle(std::exp(std::log(modulus(a, b)) * e), angle(a, b) * e, re, im);
            flops += 14;
            putcomplex(out, re, im, NUMBER, marks);
            return HASCOMPLEX;
        } else {
            double a, b, c, d, re, im;
            complexof(x, a, b);
            complexof(y, c, d);
            const double rho = std::log(modulus(a, b)), theta = angle(a, b);
            fromangle(std::exp(std::fma(c, rho, -(d * theta))), std::fma(d, rho, c * theta), re, im);
            flops += 18;
            putcomplex(out, re, im, NUMBER, marks);
            return HASCOMPLEX;
        }
    }
};

constexpr DyadicOp powerop = makeop<PowerOp>(&power);

}  // namespace

void power(DataElement** psp, DataElement* record, DataElement* quads, int nested) {
    dyadicframe::run(powerop, psp, record, quads, nested);
}

void vec_power(DataElement** element, DataElement* record, DataElement* quads, int t) {
    dyadicframe::work(element, record, quads, t);
}
