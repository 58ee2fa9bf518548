// CIRCULAR: the trigonometric and hyperbolic functions, their inverses and
// the three root forms, chosen by an integer code from -7 to 7 (the right
// operand) and applied to the values (the left operand). Integers and reals
// give reals (out-of-domain values NaN, no error); complex values give their
// principal values; quaternions and octonions are computed on their real part
// and first imaginary part, the other components kept.
//
// One evaluator serves every code and kind: evalreal for integers and reals,
// evalpair for the two leading components of the wider kinds. The code is
// read before the result cell is written, since the result may overwrite the
// codes' own cells.
#include <cmath>
#include <cstdint>

#include "../scalar/principal.h"
#include "dyadic_frame.h"

namespace {

using namespace scalar;

constexpr int BADCODE = 85;
constexpr double INF = HUGE_VAL;

inline bool tiny(double t) { return t + 1.0 == 1.0; }
inline double nanasinf(double t) { return std::isnan(t) ? INF : t; }

// The function of an integer or real x under code k (valid).
inline double evalreal(int k, double x, uint64_t& flops) {
    switch (k) {
        case 0: return std::sqrt(std::fma(-x, x, 1.0));
        case 1: flops += 1; return flush(std::sin(x));
        case 2: flops += 1; return flush(std::cos(x));
        case 3: return std::tan(x);
        case 4: return std::sqrt(std::fma(x, x, 1.0));
        case 5: return std::sinh(x);
        case 6: return std::cosh(x);
        case 7: return std::tanh(x);
        case -1: return std::asin(x);
        case -2: return std::acos(x);
        case -3: return std::atan(x);
        case -4: return std::sqrt(std::fma(x, x, -1.0));
        case -5: return std::asinh(x);
        case -6: return std::acosh(x);
        default: return std::atanh(x);
    }
}

// Flops of a complex value, and of the octonion's own counts: each step says
// what it adds under both.
struct Count {
    uint64_t& flops;
    bool octonion;
    void both(uint64_t n) { flops += n; }
    void complexonly(uint64_t n) {
        if (!octonion) flops += n;
    }
};

// The root of the pure imaginary rule: sqrt(iy).
inline void imaginaryroot(double y, double& g, double& h) {
    if (y > 0) {
        const double v = std::sqrt(y * 0.5);
        g = v, h = v;
    } else {
        const double v = std::sqrt(y * -0.5);
        g = v, h = -v;
    }
}

// Principal square root of x + iy into (g, h).
inline void principalroot(double x, double y, double& g, double& h, Count& n) {
    if (tiny(y)) {
        if (x > 0) {
            g = std::sqrt(x), h = 0.0;
            n.both(3);
        } else {
            g = 0.0, h = std::sqrt(-x);
            n.both(4);
        }
    } else if (!tiny(x)) {
        const double s = std::sqrt(modulus(x, y));
        fromangle(s, std::atan2(y, x) * 0.5, g, h);
        n.both(14);
    } else {
        imaginaryroot(y, g, h);
        n.both(5);
    }
}

// The root of 1 - z² (sign -1), z² + 1 (sign 1) or z² - 1 (sign 0) for
// z = a + bi, into (g, h).
inline void rootofsquare(int form, double a, double b, double& g, double& h, Count& n) {
    if (b == 0) {
        const double aa = a * a;
        const double x = form < 0 ? 1.0 - aa : form > 0 ? aa + 1.0 : aa - 1.0;
        n.both(1);
        principalroot(x, 0.0, g, h, n);
        return;
    }
    const double p = nanasinf(std::fma(-b, b, a * a));
    const double q = nanasinf((b * a) * 2.0);
    n.both(6);
    if (form < 0) principalroot(1.0 - p, -q, g, h, n);
    else if (form > 0) principalroot(p + 1.0, q, g, h, n);
    else principalroot(p - 1.0, q, g, h, n);
}

// (nr + i ni) / (dr + i di); `base` is the code's count of the first case.
inline void divide(double nr, double ni, double dr, double di, double& re, double& im, uint64_t base, Count& n) {
    if (di == 0) {
        if (ni == 0) {
            re = nr / dr, im = 0.0;
            n.complexonly(base - 1), n.both(1);
        } else {
            const double dd = dr * dr;
            re = nr * dr / dd, im = ni * dr / dd;
            n.complexonly(base - 1), n.both(5);
        }
    } else {
        const double q = std::fma(di, di, dr * dr);
        re = std::fma(di, ni, nr * dr) / q;
        im = std::fma(-di, nr, ni * dr) / q;
        n.complexonly(base - 1), n.both(11);
    }
}

// Arctangent of a + bi: -i times the log of the root of (1 + iz) / (1 - iz).
inline void arctangent(double a, double b, double& re, double& im, Count& n) {
    const double c = 1.0 + b, d = 1.0 - b;
    double wr, wi = 0.0;
    double g, h;
    if (a == 0) {
        wr = d / c;
        n.both(1);
    } else {
        const double aa = a * a;
        const double q = std::fma(c, c, aa);
        wr = std::fma(d, c, -aa) / q;
        wi = std::fma(a, c, a * d) / q;
        n.both(11);
    }
    if (a == 0 || tiny(wi)) {
        if (wr > 0) {
            const double s = std::sqrt(wr);
            re = 0.0, im = -std::log(std::sqrt(std::fma(s, s, 0.0)));
            n.both(10), n.complexonly(4);
            return;
        }
        g = 0.0, h = std::sqrt(-wr);
        n.both(4);
    } else if (!tiny(wr)) {
        principalroot(wr, wi, g, h, n);
    } else {
        imaginaryroot(wi, g, h);
        n.both(5);
    }
    const double l = std::log(std::sqrt(g * g + h * h));
    re = angle(g, h), im = -l;
    n.both(7), n.complexonly(4);
}

// Root of z² - 1 for z = a + bi, as (z + 1)·sqrt((z - 1)/(z + 1)).
inline void rootsquareminusone(double a, double b, double& re, double& im, Count& n) {
    const double c = a + 1.0;
    n.both(3);
    if (c * c + b * b + 1.0 == 1.0) {
        re = 0.0, im = 0.0;
        n.complexonly(2);
        return;
    }
    const double d = a - 1.0;
    double g, h;
    if (b == 0) {
        const double w = d / c;
        n.both(1);
        principalroot(w, 0.0, g, h, n);
    } else {
        const double q = std::fma(b, b, c * c);
        n.both(11);
        principalroot(std::fma(c, d, b * b) / q, std::fma(b, c, -(b * d)) / q, g, h, n);
    }
    if (b != 0) {
        if (h == 0) {
            re = g * c, im = g * b;
            n.both(2);
        } else {
            re = nanasinf(std::fma(-h, b, g * c)), im = nanasinf(std::fma(h, c, g * b));
            n.both(6);
        }
    } else if (h == 0) {
        re = g * c, im = 0.0;
        n.both(1);
    } else {
        re = g * c, im = h * c;
        n.both(2);
    }
    n.complexonly(3);
}

// The function of a + bi under code k (valid) into (re, im). Every part is
// computed from a and b alone.
inline void evalpair(int k, double a, double b, double& re, double& im, bool quaternion, Count& n) {
    switch (k) {
        case 0: {
            rootofsquare(-1, a, b, re, im, n);
            n.complexonly(2);
            return;
        }
        case 4: {
            rootofsquare(1, a, b, re, im, n);
            n.complexonly(1);
            return;
        }
        case 1: {
            double s, c;
            ::sincos(a, &s, &c);
            re = s * std::cosh(b), im = c * std::sinh(b);
            n.complexonly(6);
            return;
        }
        case 2: {
            double s, c;
            ::sincos(a, &s, &c);
            re = c * std::cosh(b), im = -(s * std::sinh(b));
            n.complexonly(7);
            return;
        }
        case 3: {
            double s, c;
            ::sincos(a, &s, &c);
            const double sh = std::sinh(b), ch = std::cosh(b);
            divide(s * ch, c * sh, c * ch, -(s * sh), re, im, 10, n);
            return;
        }
        case 5: {
            double s, c;
            ::sincos(b, &s, &c);
            re = c * std::sinh(a), im = s * std::cosh(a);
            n.complexonly(6);
            return;
        }
        case 6: {
            double s, c;
            ::sincos(b, &s, &c);
            re = c * std::cosh(a), im = s * std::sinh(a);
            n.complexonly(6);
            return;
        }
        case 7: {
            double s, c;
            ::sincos(b, &s, &c);
            const double sh = std::sinh(a), ch = std::cosh(a);
            divide(sh * c, ch * s, ch * c, sh * s, re, im, 9, n);
            return;
        }
        case -1: {
            double g, h;
            rootofsquare(-1, a, b, g, h, n);
            const double u = g - b, v = h + a;
            re = angle(u, v), im = -std::log(modulus(u, v));
            n.both(7), n.complexonly(5);
            return;
        }
        case -2: {
            double g, h;
            rootofsquare(0, a, b, g, h, n);
            const double u = g + a, v = h + b;
            const double l = std::log(modulus(u, v)), t = angle(u, v);
            n.both(7);
            if (t < 0) {
                re = -t, im = l;
                n.complexonly(7);
            } else if (tiny(t)) {
                re = 0.0, im = std::fabs(l);
                n.complexonly(7);
            } else {
                re = t, im = -l;
            }
            n.complexonly(quaternion ? 7 : 6);
            return;
        }
        case -3: arctangent(a, b, re, im, n); return;
        case -4: rootsquareminusone(a, b, re, im, n); return;
        case -5: {
            double g, h;
            rootofsquare(1, a, b, g, h, n);
            const double u = g + a, v = h + b;
            re = std::log(modulus(u, v)), im = angle(u, v);
            n.both(7), n.complexonly(3);
            return;
        }
        case -6: {
            double g, h;
            rootofsquare(0, a, b, g, h, n);
            const double u = g + a, v = h + b;
            const double l = std::log(modulus(u, v)), t = angle(u, v);
            n.both(7);
            if (l < 0) {
                re = -l, im = -t;
                n.complexonly(6);
            } else if (tiny(l)) {
                re = 0.0, im = std::fabs(t);
                n.complexonly(6);
            } else {
                re = l, im = t;
            }
            n.complexonly(5);
            return;
        }
        default: {
            const double p = 1.0 + a, m = 1.0 - a;
            const double l1 = std::log(modulus(p, b)), a1 = angle(p, b);
            const double l2 = std::log(modulus(m, b));
            const double a2 = 1.0 - b == 1.0 ? (m < 0 ? PI : 0.0) : std::atan2(-b, m);
            re = (l1 - l2) * 0.5, im = (a1 - a2) * 0.5;
            n.both(14), n.complexonly(7);
            return;
        }
    }
}

struct Circular : DyadicRule {
    template <int KL, int KR>
    static constexpr bool defined() { return isnumber(KL) && KR == KINTEGER; }
    // A code that is not an integer is refused before the values are looked at.
    template <int KL, int KR>
    static constexpr int norule() { return KR != KINTEGER ? BADCODE : 994; }
    // A code outside -7..7 is only seen while computing.
    template <int, int>
    static constexpr bool canfail() { return true; }
    // Values of one kind take integer codes only: a nested code is no code
    // (under values of several kinds, or nested ones, it is applied to the value).
    static constexpr int16_t nestedrightofonekind = BADCODE;

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        const int64_t code = y.value.i[0];
        if (code < -7 || code > 7) ruleerror(BADCODE, c);
        const int k = static_cast<int>(code);
        const uint16_t rep = x.representation, marks = x.marks & MARKSNONAMED;
        if constexpr (isrealkind(KL)) {
            putreal(out, evalreal(k, realvalue<KL>(x), flops), rep, marks);
            return HASREAL;
        } else {
            double a[8];
            Count n{flops, KL == KOCTONION};
            roundtrip<KL>(x, a, [&](double* v) {
                double re, im;
                evalpair(k, v[0], v[1], re, im, KL == KQUATERNION, n);
                v[0] = re, v[1] = im;
            });
            if constexpr (KL == KCOMPLEX) putcomplex(out, a[0], a[1], rep, marks);
            else if constexpr (KL == KQUATERNION) putquaternion(out, a, rep, marks);
            else putoctonionover(out, x, a, rep, marks, c);
            return kindbit(KL);
        }
    }
};

}  // namespace

DYADIC_FUNCTION(circular, Circular)
