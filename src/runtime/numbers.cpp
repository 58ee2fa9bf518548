// Number-system helpers: polar and cartesian forms of hypercomplex values,
// ordering signs, contradiction measures, factorial and gamma, and the
// pseudo-random generator (the binomial coefficients: binomialcoefficients.cpp).
#include "numbers.h"

#include <cmath>
#include <math.h>  // lgamma_r: the sign without the shared signgam
#include <ctime>
#include <limits>

#include "exception.h"
#include "numbers_internal.h"

using namespace numberparts;

// The main thread's generator state. Start-up seeds it from the clock.
int64_t prngs_seed = 123456789;

namespace {

double& ownflops() {
    thread_local double counted = 0;
    return counted;
}

}  // namespace

double& (*threadflops)() = ownflops;

namespace {

constexpr double FLUSH = 1e-15;  // sines and cosines below this count as 0

inline double flushed(double v) { return std::fabs(v) < FLUSH ? 0.0 : v; }

// A counted component of a truth value, clamped to [0, 1]; a NaN counts as 0.
inline double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1.0) : 0.0; }

// Every double at or beyond 2^52 in magnitude is a whole number.
constexpr double WHOLE = 4503599627370496.0;

}  // namespace

// ---------------------------------------------------------------------------
// Norms and quotients scaled by a power of two.

namespace {

// The binary exponent e of the largest of n components: 1 when found, 0 when
// they are all 0, -1 when one of them is infinite or NaN.
int largestexponent(const double* v, int n, int& e) {
    double m = 0;
    for (int k = 0; k < n; ++k) {
        const double a = std::fabs(v[k]);
        if (!(a <= std::numeric_limits<double>::max())) return -1;
        if (a > m) m = a;
    }
    if (m == 0) return 0;
    e = std::ilogb(m);
    return 1;
}

void scaledcopy(const double* v, int n, int e, double* w) {
    for (int k = 0; k < n; ++k) w[k] = std::ldexp(v[k], -e);
}

}  // namespace

bool scaledcomponents(const double* v, int n, double* w, int& e) {
    if (largestexponent(v, n, e) != 1) return false;
    scaledcopy(v, n, e, w);
    return true;
}

double scaledlog(double m, int e) {
    // ln 2 in two parts, the first with trailing zeros so that e times it is exact.
    constexpr double LN2HI = 6.93147180369123816490e-01, LN2LO = 1.90821492927058770002e-10;
    return e * LN2HI + (std::log(m) + e * LN2LO);
}

namespace {

// The sum of the squares of n components, in order.
double sumofsquares(const double* w, int n) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += w[k] * w[k];
    return s;
}

}  // namespace

double scalednorm(const double* v, int n, double plain) {
    double w[8];
    int e;
    if (!scaledcomponents(v, n, w, e)) return plain;
    return std::ldexp(std::sqrt(sumofsquares(w, n)), e);
}

bool scaledreciprocal(double* v, int n) {
    double w[8];
    int e;
    if (!scaledcomponents(v, n, w, e)) return false;
    const double s = sumofsquares(w, n);
    v[0] = std::ldexp(w[0] / s, -e);
    for (int k = 1; k < n; ++k) v[k] = std::ldexp(-w[k] / s, -e);
    return true;
}

bool scaledoperands(const double* L, int nl, const double* R, int nr, double* l, double* r, int& shift) {
    // The divisor's largest component is brought between 1 and 2, the
    // dividend's between 2^999 and 2^1000: the products and their sums stay
    // below the largest double, and the parts of the quotient, which lie as
    // far above the subnormals as can be, keep as many of their small parts
    // as they can. A dividend of zeros stays as it is: its quotient is a
    // signed 0.
    int el = 0, er = 0;
    const int lk = largestexponent(L, nl, el);
    if (lk < 0 || largestexponent(R, nr, er) != 1) return false;
    el = lk == 0 ? 0 : el - 999;
    scaledcopy(L, nl, el, l);
    scaledcopy(R, nr, er, r);
    shift = el - er;
    return true;
}

void scaledback(double* q, int n, int shift) {
    for (int k = 0; k < n; ++k) q[k] = std::ldexp(q[k], shift);
}

// ---------------------------------------------------------------------------
// Polar and cartesian forms.

namespace {

// The polar form of n components whose squares underflowed (their sum s is
// below the range), taken from the components scaled up: the angles are
// theirs, a part negligible next to 1 then one negligible next to them.
// False for any other components; huge ones keep their angles and have their
// norms scaled.
bool scaledpolar(double* out, const double* in, int n, double s, void (*polar)(double*, const double*)) {
    double w[8];
    int e;
    if (!squaresoutofrange(s) || !scaledcomponents(in, n, w, e) || e >= 0) return false;
    polar(out, w);
    out[0] = std::ldexp(out[0], e);
    return true;
}

}  // namespace

void polarcomplex(double* out, const double* in) {
    double re = in[0], im = in[1];
    if (scaledpolar(out, in, 2, re * re + im * im, polarcomplex)) return;
    double r = normfromsquares(in, 2, re * re + im * im);
    double theta = pairangle(im, re);
    out[0] = r;
    out[1] = theta;
    flops(6);
}

void cartesiancomplex(double* out, const double* in) {
    double r = in[0], theta = in[1];
    double c = flushed(std::cos(theta)), s = flushed(std::sin(theta));
    out[0] = r * c;
    out[1] = r * s;
    flops(4);
}

void polarquat(double* out, const double* in) {
    double x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3];
    if (scaledpolar(out, in, 4, x0 * x0 + x1 * x1 + x2 * x2 + x3 * x3, polarquat)) return;
    double r = normfromsquares(in, 4, x0 * x0 + x1 * x1 + x2 * x2 + x3 * x3);
    double p1 = pairangle(x1, x0);
    double rho = normfromsquares(in, 3, x0 * x0 + x1 * x1 + x2 * x2);
    double p2 = rho == 0 ? 0.0 : std::asin(x2 / rho);
    double p3 = x3 != 0 ? std::asin(x3 / r) : 0.0;
    out[0] = r;
    out[1] = p1;
    out[2] = p2;
    out[3] = p3;
    flops(x3 != 0 ? 16 : 14);
}

void cartesianquat(double* out, const double* in) {
    double r = in[0], p1 = in[1], p2 = in[2], p3 = in[3];
    double c1 = flushed(std::cos(p1)), s1 = flushed(std::sin(p1));
    double c2 = flushed(std::cos(p2)), s2 = flushed(std::sin(p2));
    if (p3 == 0) {
        out[0] = r * c1 * c2;
        out[1] = r * s1 * c2;
        out[2] = r * s2;
        out[3] = 0.0;
        flops(10);
        return;
    }
    double c3 = flushed(std::cos(p3)), s3 = flushed(std::sin(p3));
    out[0] = r * c1 * c2 * c3;
    out[1] = r * s1 * c2 * c3;
    out[2] = r * s2 * c3;
    out[3] = r * s3;
    flops(16);
}

void polarocto(double* out, const double* in) {
    double x[8];
    for (int j = 0; j < 8; ++j) x[j] = in[j];
    int d = x[7] != 0 ? 8 : x[6] != 0 ? 7 : x[5] != 0 ? 6 : 5;
    double sum = 0;
    for (int j = 0; j < d; ++j) sum += x[j] * x[j];
    if (scaledpolar(out, in, 8, sum, polarocto)) return;
    double phi[8] = {normfromsquares(x, d, sum), 0, 0, 0, 0, 0, 0, 0};
    for (int k = 1; k <= d - 2; ++k) {
        double t = 0;
        for (int j = k; j < d; ++j) t += x[j] * x[j];
        phi[k] = pairangle(normfromsquares(x + k, d - k, t), x[k - 1]);
    }
    phi[d - 1] = pairangle(x[d - 1], x[d - 2]);
    for (int j = 0; j < 8; ++j) out[j] = phi[j];
    flops(2 * d + 3 * (d - 1));
}

void cartesianocto(double* out, const double* in) {
    double r = in[0];
    double c[8], s[8];
    for (int k = 1; k < 8; ++k) {
        if (in[k] == 0) {
            c[k] = 1;
            s[k] = 0;
        } else {
            c[k] = flushed(std::cos(in[k]));
            s[k] = flushed(std::sin(in[k]));
        }
    }
    double x[8];
    double p = r;
    for (int k = 1; k < 8; ++k) {
        x[k - 1] = p * c[k];
        p = p * s[k];
    }
    x[7] = p;
    for (int j = 0; j < 8; ++j) out[j] = x[j];
    flops(29);
}

// ---------------------------------------------------------------------------
// Ordering signs: the sign of the first non-zero component (a NaN counts as
// positive). The k-th component costs 2k - 1 when negative, 2k otherwise.

namespace {

double firstsign(const double* v, int n) {
    for (int k = 0; k < n; ++k) {
        if (v[k] < 0) {
            flops(2 * k + 1);
            return -1.0;
        }
        if (v[k] != 0) {
            flops(2 * k + 2);
            return 1.0;
        }
    }
    flops(2 * n);
    return 0.0;
}

}  // namespace

double csgnquat(double a, double b, double c, double d) {
    const double v[4] = {a, b, c, d};
    return firstsign(v, 4);
}

double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h) {
    const double v[8] = {a, b, c, d, e, f, g, h};
    return firstsign(v, 8);
}

// ---------------------------------------------------------------------------
// Contradiction measures: |s - n/2| / (n/2) over the n counted components.

double contradict_c(const Cell* c) {
    double s = clamp01(c->value.d[0]) + clamp01(c->value.d[1]);
    flops(5);
    return std::fabs(s - 1.0);
}

double contradict_q(const Cell* c) {
    double x0 = c->re, x1 = c->value.d[0], x2 = c->value.d[1], x3 = c->value.d[2];
    if (std::isnan(x3)) {
        double s = clamp01(x0) + clamp01(x1) + clamp01(x2);
        flops(8);
        return std::fabs(s - 1.5) / 1.5;
    }
    double s = clamp01(x0) + clamp01(x1) + clamp01(x2) + clamp01(x3);
    flops(11);
    return std::fabs(s - 2.0) * 0.5;
}

double contradict_o(const Cell* c) {
    const double* e = static_cast<const double*>(c->value.p[0]);
    if (!e) return 0.0;
    int n = !std::isnan(e[7]) ? 8 : !std::isnan(e[6]) ? 7 : !std::isnan(e[5]) ? 6 : 5;
    double s = 0;
    for (int j = 0; j < n; ++j) s += clamp01(e[j]);
    switch (n) {
        case 8: flops(18); return std::fabs(s - 4.0) * 0.25;
        case 7: flops(16); return std::fabs(s - 3.5) / 3.5;
        case 6: flops(14); return std::fabs(s - 3.0) / 3.0;
        default: flops(12); return std::fabs(s - 2.5) / 2.5;
    }
}

double contradictionmeasure(const double* x, int n, bool clamp) {
    if (n == 4 && std::isnan(x[3])) n = 3;
    if (n == 8) n = !std::isnan(x[7]) ? 8 : !std::isnan(x[6]) ? 7 : !std::isnan(x[5]) ? 6 : 5;
    double s = 0;
    for (int j = 0; j < n; ++j) s += clamp ? clamp01(x[j]) : x[j];
    switch (n) {
        case 2: return std::fabs(s - 1.0);
        case 4: return std::fabs(s - 2.0) * 0.5;
        case 8: return std::fabs(s - 4.0) * 0.25;
        default: return std::fabs(s - n / 2.0) / (n / 2.0);
    }
}

double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

// ---------------------------------------------------------------------------
// Factorial x! = gamma(x + 1) of a real.

namespace {

// gamma(a + 1) for 0 <= a <= 1 by a rational approximation in t = a - 0.5,
// good to about one unit in the last place over that range and no further.
double gammanear1(double a) {
    double t = a - 0.5;
    double P = t * (((((-0.7567002385928 * t + 11.2029121505218) * t + 5.2381653641874) * t -
                       62.7275543027149) * t + 1089.094443338165) * t + 3132.869061049572) +
               232.6453044878145;
    double Q = ((((((t - 10.3125739380508) * t + 14.3853048828456) * t + 201.4965441739693) * t -
                  629.3447351061687) * t - 1421.6453534644902) * t + 4597.142440656356) * t +
               7194.088849193596;
    return t * P / Q + 0.886226925452758;
}

// A running product kept as a head and a tail: the tail collects the rounding
// error of every step (Dekker's exact product, on halves of 26 bits), so that
// a product of a hundred factors is still rounded once, not once per factor.
// A head next to overflow is split after scaling by 2^-60, where its halves
// cannot overflow. A product that would pass the largest double is carried
// on scaled by 2^-512 (exactly: head and tail are far from the subnormals),
// the scaling counted in `exponent`, so that a last factor below 1, or the
// division the product serves, can still bring the value back into range.
struct longproduct {
    static constexpr int STEP = 512;
    double hi = 1, lo = 0;
    int exponent = 0;  // the product is (hi + lo) * 2^exponent
    static void halves(double v, double& h, double& l) {
        double c = 134217729.0 * v;  // 2^27 + 1
        h = c - (c - v);
        l = v - h;
    }
    void times(double f) {
        double h = hi * f;
        if (std::isinf(h) && std::isfinite(hi) && std::isfinite(f)) {
            hi = std::ldexp(hi, -STEP);
            lo = std::ldexp(lo, -STEP);
            exponent += STEP;
            h = hi * f;
        }
        if (std::fabs(f) < 0x1p995 && !std::isinf(h)) {
            double scale = std::fabs(hi) < 0x1p995 ? 1.0 : 0x1p-60;
            double hs = hi * scale, ah, al, fh, fl;
            halves(hs, ah, al);
            halves(f, fh, fl);
            double e = ((ah * fh - hs * f) + ah * fl + al * fh) + al * fl;
            lo = lo * f + e / scale;
        } else {
            lo = lo * f;
        }
        hi = h;
    }
    double value() const { return hi + lo; }
    // The binary exponent of the product.
    int magnitude() const { return exponent + std::ilogb(hi); }
    // g times the product, and g divided by it, each rounded once into range
    // (a subnormal result is rounded twice, the second time by the scaling).
    double multiplied(double g) const { return std::ldexp(g * value(), exponent); }
    double divided(double g) const { return std::ldexp(g / value(), -exponent); }
};

}  // namespace

double factor(double x) { return factorial(x); }

// The factors are stepped down (x, x - 1, ...) or up (x + 1, x + 2, ...) to
// an a between 0 and 1, where the approximation holds; gamma(a + 1) is then
// multiplied or divided by their product.
double numberparts::factorproduct(double x) {
    longproduct p;
    if (x > 0) {
        if (x >= 171) return INFINITY;  // 171! is beyond the largest double
        double a = x;
        while (a > 1) {
            p.times(a);
            a = a - 1;
        }
        if (a == 1) return p.multiplied(1.0);
        return p.multiplied(gammanear1(a));
    }
    if (x <= -WHOLE) {  // a negative whole number: a pole
        aplerr = 36;
        return -0.0;
    }
    // Past 2^BEYOND the divisor leaves nothing of the result, even with the
    // remaining factors, whose product is at least 2^-53 (the factor nearest
    // to 0 is at least 2^-52, as |x| > 1 then), and gamma near 1 below 1.
    constexpr int BEYOND = 1074 + 53 + 16;
    do {
        x = x + 1;
        p.times(x);
        if (p.magnitude() > BEYOND) break;
    } while (x < 0);
    if (p.magnitude() > BEYOND && x < 0) {
        // The divisor has grown too large with factors still to come: the result is
        // a zero whose sign follows the remaining factors, or a pole.
        if (std::floor(x) == x) {
            aplerr = 36;
            return -0.0;
        }
        double left = std::ceil(-x);  // remaining factors, the last one positive
        bool negative = std::signbit(p.hi) != (std::fmod(left - 1, 2.0) == 1.0);
        return negative ? -0.0 : 0.0;
    }
    if (x == 0) {
        aplerr = 36;
        return -0.0;
    }
    return p.divided(gammanear1(x));
}

// ---------------------------------------------------------------------------
// Complex gamma: out = gamma(z + 1) (mode 1) or its logarithm (mode 0).

// The sum of Stirling's series (numbers_internal.h).
cx numberparts::stirlingsum(cx w) {
    cx iw = cdiv({1, 0}, w);
    cx z2 = cmul(iw, iw);
    cx s = {COEF2[0], 0};
    for (int j = 1; j < 7; ++j) s = cadd(cmul(s, z2), {COEF2[j], 0});
    return cmul(s, iw);
}

void gammax(const double* z, double* out, int mode, double tolerance) {
    const double x = z[0], y = z[1];
    aplerr = 0;
    if (std::fabs(y) < tolerance) {
        if (mode != 1) {
            // ln |x!|, and pi as the imaginary part where x! is negative.
            int sign = 1;
            out[0] = ::lgamma_r(x + 1, &sign);
            out[1] = sign < 0 ? PI : 0.0;
            if (x < 0 && std::floor(x) == x) aplerr = 36;
            return;
        }
        double f = factor(x);
        out[0] = f;
        out[1] = 0.0;
        return;
    }
    const double ay = std::fabs(y);
    double u = x + 1;
    const double u0 = u;
    bool reflected = false;
    double E = 0, S = 0, D = 0;
    if (u < 0) {
        double a = -2 * PI * ay;
        if (a >= -0.1054) {
            double s = a * a;
            double h = -a * (20.0012308218942 * s + 840.0738529605262);
            E = 1 - 2 * h / (s * s + 180.01477047052043 * s + 1680.1477059210524 + h);
        } else if (a <= -39.15) {
            E = 0;
        } else {
            E = std::exp(a);
        }
        double f = u - std::trunc(u - 0.5);
        S = E * std::sin(2 * PI * f);
        double sf = std::sin(PI * f);
        D = 2 * E * (sf * sf) + (1 - E);
        if (std::fabs(S) + D <= 2 * PI * E * tolerance) {
            aplerr = 130;
            out[0] = 0.0;
            out[1] = 0.0;
            return;
        }
        reflected = true;
        u = 1 - u;
    }
    const cx v = {u, ay};
    double T = 14.142 - ay;
    if (T < 0.1) T = 0.1;
    if (T > 10) T = 10;
    cx w = v, P = {1, 0};
    if (u < T) {
        double m = std::trunc(T - u) + 1;
        w = {u + m, ay};
        double k = std::trunc(6 - 0.6 * ay - u);
        for (double j = 0; j < m; j += 1) {
            cx factor_ = j < k ? cdiv({v.re + j, v.im}, w) : csub({1, 0}, cdiv({m - j, 0}, w));
            P = cmul(P, factor_);
        }
        if (P.re * P.re + P.im * P.im == 0 || (k > 0 && u + ay <= tolerance)) {
            aplerr = 130;
            out[0] = 0.0;
            out[1] = 0.0;
            return;
        }
    }
    // Stirling's series for ln gamma(w), shifted back to v.
    cx lnw = {std::log(std::hypot(w.re, w.im)), pairangle(w.im, w.re)};
    cx L = csub(cmul({v.re - 0.5, v.im}, lnw), w);
    L.re += 0.9189385332046728;  // ln(2 pi) / 2
    if (!(w.re * w.re + w.im * w.im > 1e18)) L = cadd(L, stirlingsum(w));
    cx result;
    if (!reflected) {
        if (mode == 1) {
            double m = std::exp(L.re);
            if (outofrange(m)) {
                const double h = std::exp(L.re * 0.5);
                if (std::isinf(h)) {
                    // Even e^(x/2) passes the largest double, and so does
                    // each part (|P| is about 1 at most): signed infinities
                    // by the angle of e^L / P, where the factors would give
                    // infinity times 0.
                    const double phi = L.im - (P.im == 0 && P.re > 0 ? 0.0 : std::atan2(P.im, P.re));
                    result = {std::copysign(INFINITY, std::cos(phi)), std::copysign(INFINITY, std::sin(phi))};
                } else {
                    result = scaled(cdiv({h * std::cos(L.im), h * std::sin(L.im)}, P), h);
                }
            } else {
                result = cdiv({m * std::cos(L.im), m * std::sin(L.im)}, P);
            }
        } else {
            result = csub(L, clog(P));
        }
    } else {
        // gamma(v) = pi / (sin(pi v) gamma(1 - v)), from E, S, D and the terms of 1 - v.
        double psi = (0.5 - u0) * PI - L.im;
        const double lnm = 1.8378770664093453 - PI * ay - L.re;
        double m = std::exp(lnm);
        cx q;
        if (mode != 1) {
            // The logarithm of the same quotient, taken term by term: e^lnm
            // may lie beyond the doubles where its logarithm does not.
            q = csub(cadd({lnm, psi}, clog(P)), clog({D, S}));
        } else if (outofrange(m)) {
            const double h = std::exp(lnm * 0.5);
            q = scaled(cdiv(cmul({h * std::cos(psi), h * std::sin(psi)}, P), {D, S}), h);
        } else {
            q = cdiv(cmul({m * std::cos(psi), m * std::sin(psi)}, P), {D, S});
        }
        // The quotient is formed for the conjugate side; turn it to the upper half-plane.
        result = {q.re, -q.im};
    }
    if (y < 0) result.im = -result.im;
    out[0] = result.re;
    out[1] = result.im;
}

// ---------------------------------------------------------------------------
// The MINSTD generator (multiplier 48271, modulus 2^31 - 1, Schrage's method).

int64_t PRNGS(int64_t* state) {
    int64_t s = *state;
    s = 48271 * (s % 44488) - 3399 * (s / 44488);
    if (s <= 0) s += 2147483647;
    *state = s;
    return s;
}

void SEED_PRNGS(uint32_t t, int64_t* state, int64_t seed) {
    uint32_t base = 22925u * t;
    int64_t part;
    if (seed > 0) part = seed % 2147483647;
    else if (seed < 0) part = static_cast<int64_t>(std::time(nullptr)) % 2147483647;
    else part = 123456789;
    *state = static_cast<int64_t>(base) + part;
}

void GetSeed(int64_t* destination, const int64_t* source) { *destination = *source; }
