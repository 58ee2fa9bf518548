// POWER: L to the power R, element by element. Results are reals or complex
// numbers, never integers; a negative base with a non-integral exponent gives
// the complex principal value.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "../scalar/principal.h"
#include "dyadic_frame.h"

namespace {

using namespace scalar;

// The exponents the translator writes for CBRT and SQRT.
constexpr double THIRD = 0.3333333333333333;
constexpr double HALF = 0.5;

// The largest odd significand m with m^n below 2^53, for n = 2, 3, 4.
constexpr uint64_t EXACTSIGNIFICAND[5] = {0, 0, 94906265, 208063, 9741};
constexpr int MAXEXACT = 4;

// x to the whole power n (2 to 4) by multiplication, when that product is
// exact: the odd part of x's significand raised to n stays below 2^53 and the
// result is a normal number (then every step is exact too). An exact power is
// what pow gives, bit for bit, for the cost of a product; any other base (a
// product that would round, overflow or underflow, a zero, an infinity, a
// NaN) goes to pow.
inline bool exactpower(double x, int n, double& r) {
    uint64_t m = (bitsof(x) & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    m >>= std::countr_zero(m);
    if (m > EXACTSIGNIFICAND[n]) return false;
    double p = x * x;
    if (n == 3) p = p * x;
    else if (n == 4) p = p * p;
    if (!(std::fabs(p) >= DBL_MIN && std::fabs(p) <= DBL_MAX)) return false;
    r = p;
    return true;
}

// pow(b, e) for a whole exponent e.
inline double wholepower(double b, int64_t e) {
    double r;
    if (e >= 2 && e <= MAXEXACT && exactpower(b, static_cast<int>(e), r)) return r;
    return std::pow(b, static_cast<double>(e));
}

// An integer or real base to a real exponent: a real, or the complex
// principal value of a negative base.
inline uint32_t realpower(Cell& out, double b, double e, uint16_t marks, uint64_t& flops) {
    double r;
    if ((e == 2.0 || e == 3.0 || e == 4.0) && exactpower(b, static_cast<int>(e), r)) {
        putreal(out, r, NUMBER, marks);
    } else if (e == THIRD) {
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

struct PowerOp : ComplexDomainRule {
    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx&, uint64_t& flops) {
        const uint16_t marks = x.marks & MARKSKEPTNORADIANS;  // the base's marks
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            const int64_t b = x.value.i[0], e = y.value.i[0];
            if (b == 2 && e >= 1 && e <= 62) {
                putreal(out, static_cast<double>(int64_t{2} << (e - 1)), NUMBER, marks);
                return HASREAL;
            }
            flops += 1;
            putreal(out, wholepower(static_cast<double>(b), e), NUMBER, marks);
            return HASREAL;
        } else if constexpr (KL == KREAL && KR == KINTEGER) {
            flops += 1;
            putreal(out, wholepower(x.value.d[0], y.value.i[0]), NUMBER, marks);
            return HASREAL;
        } else if constexpr (KR == KREAL && KL != KCOMPLEX) {
            return realpower(out, realvalue<KL>(x), y.value.d[0], marks, flops);
        } else if constexpr (KL != KCOMPLEX) {
            // A real base to a complex exponent: no promotion of a negative base.
            double c, d, re, im;
            complexparts(y, c, d);
            const double l = std::log(realvalue<KL>(x));
            fromangle(std::exp(l * c), l * d, re, im);
            flops += 8;
            putcomplex(out, re, im, NUMBER, marks);
            return HASCOMPLEX;
        } else if constexpr (KR != KCOMPLEX) {
            double a, b, re, im;
            complexparts(x, a, b);
            const double e = realvalue<KR>(y);
            double rho, theta;
            logpolar(a, b, rho, theta);
            fromangle(std::exp(rho * e), theta * e, re, im);
            flops += 14;
            putcomplex(out, re, im, NUMBER, marks);
            return HASCOMPLEX;
        } else {
            double a, b, c, d, re, im;
            complexparts(x, a, b);
            complexparts(y, c, d);
            double rho, theta;
            logpolar(a, b, rho, theta);
            fromangle(std::exp(std::fma(c, rho, -(d * theta))), std::fma(d, rho, c * theta), re, im);
            flops += 18;
            putcomplex(out, re, im, NUMBER, marks);
            return HASCOMPLEX;
        }
    }
};

}  // namespace

DYADIC_FUNCTION(power, PowerOp)
