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
#include <complex>
#include <cstdint>

#include "../scalar/principal.h"
#include "dyadic_frame.h"

namespace {

using namespace scalar;

constexpr int BADCODE = 85;

inline bool tiny(double t) { return t + 1.0 == 1.0; }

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

// The flops of the tangent and the hyperbolic tangent, counted as for the
// quotient (nr + i ni) / (dr + i di) of sines and cosines that they once
// were: 1 step for a real quotient, 5 for a real divisor, 11 for a complex
// one; `base` is the code's count of the first case.
inline void dividecount(double ni, double di, uint64_t base, Count& n) {
    n.complexonly(base - 1), n.both(di != 0 ? 11 : ni != 0 ? 5 : 1);
}

// ---------------------------------------------------------------------------
// Large parts in the forward functions.
//
// cosh t and sinh t pass the largest double beyond |t| = 710.5, where a
// product with a sine or cosine below 1 may still be finite (and a zero
// sine must give 0, not 0 times infinity); there the product is formed from
// e^|t| / 2, the exponential taken as two factors e^(|t|/2), or four
// e^(|t|/4), applied to f in turn (halving and quartering |t| are exact, so
// only the products' own roundings add up).
inline double timeshalfexp(double f, double t) {
    if (f == 0) return f;
    const double u = std::fabs(t);
    if (u <= 1400) {
        const double h = std::exp(u * 0.5);
        return (f * h) * (h * 0.5);
    }
    const double h = std::exp(u * 0.25);
    return (((f * h) * h) * h) * (h * 0.5);
}

// f·cosh t and f·sinh t, given ch = cosh t or sh = sinh t.
inline double timescosh(double f, double t, double ch) {
    return std::isinf(ch) && std::isfinite(t) ? timeshalfexp(f, t) : f * ch;
}
inline double timessinh(double f, double t, double sh) {
    return std::isinf(sh) && std::isfinite(t) ? std::copysign(1.0, t) * timeshalfexp(f, t) : f * sh;
}

// The tangent of t + hi is the pair (sin t cos t, sinh h cosh h) divided by
// cos² t + sinh² h, and the hyperbolic tangent of h + ti the same pair in the
// other order: `trig` gets the first part, `hyp` the second. The divisor is a
// sum of two squares (and cos t is never 0 for a double t), so nothing
// cancels for any t and h and every part keeps its digits. (A quotient of
// sines and cosines over the complex divisor cos t cosh h - i sin t sinh h
// loses the small part as cosh² h grows: cosh² h - sinh² h = 1 cancels in it.)
//
// From |h| = FAR on (sinh² h overflows from 355 on) the pair is (4 sin t
// cos t e^-2|h|, ±1), good to the last place: the neglected terms are below
// 2 e^-2|h|. e^-2|h| is taken as the square of e^-|h|, so that only the last
// product can underflow. An infinite h gives the limit (±0, ±1); a zero t or
// h gives the real functions. s and c are sin t and cos t, sh and ch sinh h
// and cosh h.
constexpr double FAR = 20;

inline void tangentpair(double t, double h, double s, double c, double sh, double ch, double& trig, double& hyp) {
    if (h == 0 && !std::isnan(t)) {
        trig = std::tan(t), hyp = h;
        return;
    }
    if (t == 0 && !std::isnan(h)) {
        trig = t, hyp = std::tanh(h);
        return;
    }
    if (std::fabs(h) >= FAR && std::isfinite(t)) {
        const double e = std::exp(-std::fabs(h));
        trig = (((4.0 * s) * c) * e) * e;
        hyp = std::copysign(1.0, h);
        return;
    }
    const double d = std::fma(c, c, sh * sh);
    trig = (s * c) / d, hyp = (sh * ch) / d;
}

// ---------------------------------------------------------------------------
// The roots and inverse functions of a complex a + bi.
//
// Their values come from the standard library's complex square root and
// inverse functions, which give the principal value with full accuracy next
// to the axes, near the branch points and for tiny and huge parts: no test of
// a part against 1 decides a branch or drops a part. On a branch cut a zero
// part stands for one side whatever its sign (the side each function below
// names), so that +0 and -0 give one result. The flops are those of the
// closed formulas these functions replace, counted from the few quantities
// that choose their steps.

using cplx = std::complex<double>;

// The root of a real radicand x: (sqrt x, 0), or (0, sqrt(-x)) on the
// positive imaginary side (x = +0 gives (0, -0)).
inline cplx realroot(double x) { return x > 0 ? cplx(std::sqrt(x), 0.0) : cplx(0.0, std::sqrt(-x)); }

// Beyond this size 1 is lost beside z² (and the squares of the parts would
// overflow): the roots below are then ±iz or z.
constexpr double HUGEPART = 0x1p500;

inline bool huge(double a, double b) {
    return (std::fabs(a) > HUGEPART || std::fabs(b) > HUGEPART) && !std::isnan(a) && !std::isnan(b);
}

// The principal root of 1 - z². A real z takes the positive imaginary side
// beyond ±1. Otherwise the radicand ((1 - a)(1 + a) + b², -2ab) keeps its
// digits next to ±1; a huge z gives ±iz, the sign making the real part
// positive.
inline cplx rootoneminussquare(double a, double b) {
    if (b == 0) {
        if (huge(a, b)) return {0.0, std::fabs(a)};
        return realroot(std::fma(-a, a, 1.0));
    }
    if (huge(a, b)) return b > 0 ? cplx(b, -a) : cplx(-b, a);
    const double x = std::fma(b, b, (1.0 - a) * (1.0 + a)), y = (b * a) * -2.0;
    if (y == 0) return realroot(x);
    return std::sqrt(cplx(x, y));
}

// The root of z² - 1 as (z + 1)·sqrt((z - 1)/(z + 1)), that is the product of
// the principal roots of z - 1 and z + 1: its only cut is [-1, 1], taken from
// above. It is the principal root of the radicand ((a - 1)(a + 1) - b², 2ab)
// for a positive real part and its negative for a negative one (-sqrt(a² - 1)
// for a real a below -1); i·sqrt(1 + b²) on the imaginary axis, the sign of
// b's; z itself for a huge z.
inline cplx rootsquareminusone(double a, double b) {
    if (b == 0) {
        const double c = a + 1.0;
        if (c == 0) return {0.0, 0.0};
        const double w = (a - 1.0) / c;
        if (w > 0) return {std::sqrt(w) * c, 0.0};
        const double h = std::sqrt(-w);
        return {0.0 * c, h == 0 ? 0.0 : h * c};
    }
    if (huge(a, b)) return {a, b};
    if (a == 0) return {0.0, std::copysign(std::sqrt(std::fma(b, b, 1.0)), b)};
    // The sign of a product that underflows to 0 still names the side.
    const cplx g = std::sqrt(cplx(std::fma(-b, b, (a - 1.0) * (a + 1.0)), (b * a) * 2.0));
    return a > 0 ? g : -g;
}

// A zero part is made +0, except where a function takes a cut from the other
// side: below = the real axis' cut from below, left = the imaginary axis' cut
// from the left.
inline cplx onside(double a, double b, bool below, bool left) {
    return {a == 0 ? (left ? -0.0 : 0.0) : a, b == 0 ? (below ? -0.0 : 0.0) : b};
}

// The inverse function of code k (-1, -2, -3, -5, -6, -7) at a + bi. The
// cuts and their sides: arcsine and inverse hyperbolic tangent on the real
// axis beyond ±1, beyond 1 from below and beyond -1 from above; arccosine
// there from below on both sides; inverse hyperbolic cosine below 1, from
// below beyond -1 and from above on [-1, 1); arctangent on the imaginary axis
// beyond ±i from the right on both sides; inverse hyperbolic sine there, from
// the right above i and from the left below -i.
inline cplx inverse(int k, double a, double b) {
    switch (k) {
        case -1: return std::asin(onside(a, b, a > 1, false));
        case -2: return std::acos(onside(a, b, std::fabs(a) > 1, false));
        case -3: return std::atan(onside(a, b, false, false));
        case -5: return std::asinh(onside(a, b, false, b < -1));
        case -6: return std::acosh(onside(a, b, a < -1, false));
        default: return std::atanh(onside(a, b, a > 1, false));
    }
}

// Flops of the principal root step of a radicand x + iy: the real rule 3 or
// 4, the polar rule 14, the pure imaginary rule 5.
inline uint64_t rootflops(double x, double y) {
    if (y == 0) return x > 0 ? 3 : 4;
    return tiny(x) ? 5 : 14;
}

// Flops of forming and rooting 1 - z² (form -1), z² + 1 (form 1) or z² - 1
// (form 0): the zero-imaginary shortcut, or the square step and the root.
inline uint64_t squarerootflops(int form, double a, double b) {
    if (b == 0) {
        const double aa = a * a;
        const double x = form < 0 ? 1.0 - aa : form > 0 ? aa + 1.0 : aa - 1.0;
        return 1 + (x > 0 ? 3 : 4);
    }
    const double p = std::fma(-b, b, a * a), q = (b * a) * 2.0;
    if (form < 0) return 6 + rootflops(1.0 - p, -q);
    return 6 + rootflops(form > 0 ? p + 1.0 : p - 1.0, q);
}

// Flops of the arctangent: the quotient (1 + iz)/(1 - iz), its root and its
// logarithm.
inline void arctangentflops(double a, double b, Count& n) {
    const double c = 1.0 + b, d = 1.0 - b;
    double wr, wi = 0.0;
    if (a == 0) {
        wr = d / c;
        n.both(1);
    } else {
        const double q = std::fma(c, c, a * a);
        wr = std::fma(d, c, -(a * a)) / q;
        wi = std::fma(a, c, a * d) / q;
        n.both(11);
    }
    if (wi == 0 && wr > 0) {
        n.both(10);
    } else {
        n.both((wi == 0 ? 4 : rootflops(wr, wi)) + 7);
    }
    n.complexonly(4);
}

// Flops of the root of z² - 1 as (z + 1)·sqrt((z - 1)/(z + 1)).
inline void rootsquareminusoneflops(double a, double b, Count& n) {
    const double c = a + 1.0, d = a - 1.0;
    n.both(3);
    if (c == 0 && b == 0) {
        n.complexonly(2);
        return;
    }
    // The product with z + 1 costs less when the root's imaginary part is 0.
    if (b == 0) {
        const double w = d / c;
        n.both(1 + rootflops(w, 0.0) + (w >= 0 ? 1 : 2));
    } else {
        const double q = std::fma(b, b, c * c);
        const double wr = std::fma(c, d, b * b) / q, wi = std::fma(b, c, -(b * d)) / q;
        n.both(11 + rootflops(wr, wi) + (wi == 0 && wr >= 0 ? 2 : 6));
    }
    n.complexonly(3);
}

// The arccosine is formed as ±i times the logarithm of w = z + sqrt(z² - 1);
// the sign is turned, at 7 flops, when the angle of w is negative or 0: for a
// real z from 1 on, and otherwise when a and b have opposite signs.
inline bool turnedarccosine(double a, double b) {
    if (b == 0) return a >= 1;
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}

// The inverse hyperbolic cosine is the logarithm of the same w, turned at 6
// flops when |w| <= 1: for a real z up to 1, for z = bi below the real axis,
// and otherwise for a negative real part.
inline bool turnedinversecosh(double a, double b) {
    if (b == 0) return a <= 1;
    if (a == 0) return b < 0;
    return a < 0;
}

// The function of a + bi under code k (valid) into (re, im). Every part is
// computed from a and b alone.
inline void evalpair(int k, double a, double b, double& re, double& im, bool quaternion, Count& n) {
    switch (k) {
        case 0: {
            const cplx r = rootoneminussquare(a, b);
            re = r.real(), im = r.imag();
            n.both(squarerootflops(-1, a, b)), n.complexonly(2);
            return;
        }
        case 4: {
            // 1 + z² = 1 - (iz)²
            const cplx r = rootoneminussquare(-b, a);
            re = r.real(), im = r.imag();
            n.both(squarerootflops(1, a, b)), n.complexonly(1);
            return;
        }
        case 1: {
            double s, c;
            ::sincos(a, &s, &c);
            re = timescosh(s, b, std::cosh(b)), im = timessinh(c, b, std::sinh(b));
            n.complexonly(6);
            return;
        }
        case 2: {
            double s, c;
            ::sincos(a, &s, &c);
            re = timescosh(c, b, std::cosh(b)), im = -timessinh(s, b, std::sinh(b));
            n.complexonly(7);
            return;
        }
        case 3: {
            double s, c;
            ::sincos(a, &s, &c);
            const double sh = std::sinh(b), ch = std::cosh(b);
            dividecount(c * sh, -(s * sh), 10, n);
            tangentpair(a, b, s, c, sh, ch, re, im);
            return;
        }
        case 5: {
            double s, c;
            ::sincos(b, &s, &c);
            re = timessinh(c, a, std::sinh(a)), im = timescosh(s, a, std::cosh(a));
            n.complexonly(6);
            return;
        }
        case 6: {
            double s, c;
            ::sincos(b, &s, &c);
            re = timescosh(c, a, std::cosh(a)), im = timessinh(s, a, std::sinh(a));
            n.complexonly(6);
            return;
        }
        case 7: {
            double s, c;
            ::sincos(b, &s, &c);
            const double sh = std::sinh(a), ch = std::cosh(a);
            dividecount(ch * s, sh * s, 9, n);
            tangentpair(b, a, s, c, sh, ch, im, re);
            return;
        }
        case -3: {
            const cplx r = inverse(k, a, b);
            re = r.real(), im = r.imag();
            arctangentflops(a, b, n);
            return;
        }
        case -4: {
            const cplx r = rootsquareminusone(a, b);
            re = r.real(), im = r.imag();
            rootsquareminusoneflops(a, b, n);
            return;
        }
        case -7: {
            const cplx r = inverse(k, a, b);
            re = r.real(), im = r.imag();
            n.both(14), n.complexonly(7);
            return;
        }
        default: {
            // Arcsine, arccosine and the inverse hyperbolic sine and cosine:
            // a root of the square, a sum and its logarithm.
            const cplx r = inverse(k, a, b);
            re = r.real(), im = r.imag();
            n.both(squarerootflops(k == -1 ? -1 : k == -5 ? 1 : 0, a, b) + 7);
            if (k == -1) n.complexonly(5);
            else if (k == -5) n.complexonly(3);
            else if (k == -2) n.complexonly((turnedarccosine(a, b) ? 7 : 0) + (quaternion ? 7 : 6));
            else n.complexonly((turnedinversecosh(a, b) ? 6 : 0) + 5);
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
