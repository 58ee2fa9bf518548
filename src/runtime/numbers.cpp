// Number-system helpers: polar and cartesian forms of hypercomplex values,
// ordering signs, contradiction measures, factorial and gamma, binomial
// coefficients and the pseudo-random generator.
#include "numbers.h"

#include <cmath>
#include <math.h>  // lgamma_r: the sign without the shared signgam
#include <ctime>
#include <limits>
#include <utility>

#include "exception.h"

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

constexpr double PI = 3.141592653589793;
constexpr double FLUSH = 1e-15;  // sines and cosines below this count as 0

inline void flops(double n) { threadflops() += n; }

inline double flushed(double v) { return std::fabs(v) < FLUSH ? 0.0 : v; }

// A counted component of a truth value, clamped to [0, 1]; a NaN counts as 0.
inline double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1.0) : 0.0; }

struct cx {
    double re, im;
};
inline cx cmul(cx a, cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline cx cdiv(cx a, cx b) {
    double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline cx cadd(cx a, cx b) { return {a.re + b.re, a.im + b.im}; }
inline cx csub(cx a, cx b) { return {a.re - b.re, a.im - b.im}; }
inline cx clog(cx a) { return {std::log(std::hypot(a.re, a.im)), std::atan2(a.im, a.re)}; }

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

// The factors are stepped down (x, x - 1, ...) or up (x + 1, x + 2, ...) to
// an a between 0 and 1, where the approximation holds; gamma(a + 1) is then
// multiplied or divided by their product.
double factor(double x) {
    aplerr = 0;
    if (x == 0 || x == 1) return 1.0;
    if (std::isnan(x)) return x;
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
// Binomial coefficient C(n, k) of reals.

namespace {

inline bool integral(double v) { return std::floor(v) == v; }

// A magnitude beyond the normal doubles: infinite, below the smallest normal
// double, or not a number.
inline bool outofrange(double m) { return !(m >= std::numeric_limits<double>::min() && m <= DBL_MAX); }

// The running quotient of runningquotient from the factor i on, once its
// value r might pass the largest double: carried on scaled by 2^-512
// (exactly: r is far from the subnormals), so that a coefficient in range is
// still found, and ended as an infinity once it passes 2^1024 (every factor
// is at least 2 there, so within a few steps).
[[gnu::cold]] double scaledrunningquotient(double r, double m, double i, double j) {
    r = std::ldexp(r, -512);
    for (; i <= j; i += 1) {
        r = r * (m + i) / i;
        if (r >= 0x1p512) return INFINITY;  // 2^1024 before the scaling
    }
    return std::ldexp(r, 512);
}

// C(m + j, j) for whole m, j >= 0 as the running quotient of the factors
// (m + i) / i, i = 1 .. j, with j the smaller of the two. Every factor is at
// least 2 once j <= m, so an overflowing result ends the loop within about
// a thousand steps. Below `limit` no product r (m + i) overflows.
double runningquotient(double m, double j) {
    if (j > m) std::swap(j, m);
    const double limit = 0x1p1020 / (m + j);
    double r = 1;
    for (double i = 1; i <= j; i += 1) {
        r = r * (m + i) / i;
        if (r > limit) [[unlikely]]
            return scaledrunningquotient(r, m, i + 1, j);
    }
    return r;
}

// n (n-1) ... (n-k+1) / k!, in double. The factors are counted rather than
// stepped, so that factors of 2^53 and beyond (where subtracting 1 changes
// nothing) still end; the loops stop once a product is infinite. When a
// product overflows, the coefficient is formed as a running quotient instead,
// so that a representable coefficient is not lost to infinity over infinity.
double productrule(double k, double n) {
    double P = n;
    bool overflow = false;
    for (double i = 1; i < k; i += 1) {
        P = P * (n - i);
        if (std::isinf(P)) {
            overflow = true;
            break;
        }
    }
    double Q = k, g = k - 1;
    while (!overflow && g > 1) {
        Q = Q * g;
        g = g - 1;
        if (std::isinf(Q)) overflow = true;
    }
    if (!overflow) return P / Q;
    // n >= k >= 0: C(n, k) = C((n - k) + k, k). n < 0 <= k: C(n, k) is
    // (-1)^k C((-n - 1) + k, k).
    if (n >= 0) return runningquotient(n - k, k);
    double r = runningquotient(-n - 1, k);
    return std::fmod(k, 2.0) == 1.0 ? -r : r;
}

// The rounding error of d = n - k (finite n and k): n - k is exactly d + e.
inline double differenceerror(double n, double k, double d) {
    const double back = d - n;  // -k, up to the rounding of d
    return (n - (d - back)) - (k + back);
}

// sin(pi z) / pi for z = d + e, d the rounded difference n - k, e its
// rounding error (not 0) and d < -1/2, where a pole may lie within reach of
// the rounding: the sine taken at t = (d - r) + e (d - r exact) for the whole
// r nearest to d, as sin(pi z) = (-1)^r sin(pi t). A difference that rounds
// onto a pole, or next to one, keeps its true distance from it.
double nearpolesine(double d, double e) {
    const double r = std::nearbyint(d);
    const double t = (d - r) + e;
    if (integral(t)) return 0.0;  // the exact difference itself whole
    // sin(pi t) / pi, of a tiny t (down to the subnormals) without a rounded pi t.
    const double pt = PI * t;
    double s = std::fabs(t) < 0x1p-26 ? t - t * (pt * pt) / 6 : std::sin(pt) / PI;
    // r odd (every double from 2^53 on is even): the parity from the whole
    // number itself, not from fmod, which steps through the exponent of a far r.
    if (const double ar = std::fabs(r); ar < 0x1p53 && (static_cast<int64_t>(ar) & 1) != 0) s = -s;
    return s;
}

// 1 / z! for z = d + e as nearpolesine takes it, by the reflection
// 1 / z! = -(-z - 1)! sin(pi z) / pi; (-z - 1)!, away from the poles, takes
// e's rounding as every factorial takes its argument's. Exactly 0 at a pole
// (z a negative whole number, of two whole numbers rounded: their
// coefficient as reals never comes here).
double reciprocalfactorial(double d, double e) {
    const double s = nearpolesine(d, e);
    return s == 0 ? 0.0 : -factor(-d - 1) * s;  // -d - 1 exact, as -d > 1/2
}

// ln(k! / m!) of k = m + j, k and m where Stirling's series holds for each
// (beyond about 15), from the difference of their series; NaN where it
// does not hold. Below, beside the complex gamma function.
double lnfactorialquotient(double k, double m, double j);

// C(n, k) next to a pole of (n - k)!, as reciprocalfactorial gives it, where
// k! has passed the largest double and n! = N is in range: k! and (-z - 1)!
// taken together, n! / (k! z!) = -N sin(pi z) / pi (-z - 1)! / k!, their
// quotient from the logarithms' difference (the distance n + 1 between
// them), which stays near the doubles where each factorial does not. NaN
// where the series does not hold for -d - 1.
[[gnu::cold, gnu::noinline]] double farnearpole(double k, double n, double d, double e, double N) {
    const double L = lnfactorialquotient(k, -d - 1, n + 1);
    if (std::isnan(L)) return L;
    const double v = -N * nearpolesine(d, e), f = std::exp(-L);
    if (outofrange(f)) {
        // e^-L alone below the normal doubles (or past the largest one): as
        // two factors, so that a coefficient in range is rounded once into it.
        const double h = std::exp(-L * 0.5);
        return v * h * h;
    }
    return v * f;
}

// C(n, k) of finite k and n away from the poles, d = n - k, from the
// logarithms of the factorials, of reals and of complex numbers (with the
// tolerance of gammax): one route for both, below, beside the complex gamma
// function.
double logcoefficient(double k, double n, double d);
void logcoefficient(const double* k, const double* n, const double* d, double* out, double tolerance);

}  // namespace

double binom(double k, double n) {
    aplerr = 0;
    bool ki = integral(k), ni = integral(n);
    if (ki && ni) {
        if (k == 0 || k == n) return 1.0;
        if (n >= 0) {
            if (k > n || k < 0) return 0.0;
            return productrule(k, n);
        }
        if (k < n) {
            double r = binom(-(n + 1), -(k + 1));
            flops(6);
            return std::fmod(std::fabs(n - k), 2.0) == 1.0 ? -r : r;
        }
        if (k < 0) return 0.0;  // n < k < 0
        return productrule(k, n);
    }
    if (!ki && ni && n < 0) {
        aplerr = 40;
        return 0.0;
    }
    double N = (n == 0 || n == 1) ? 1.0 : factor(n);
    aplerr = 0;
    double K = (k == 0 || k == 1) ? 1.0 : factor(k);
    aplerr = 0;
    double nk = n - k;
    // n - k rounded left of -1/2, where it may have been rounded onto a pole
    // or next to one: 1 / (n - k)! from the exact difference, times n! / k!.
    // (Where either leaves the range, the factorials below take the rounded
    // difference, which is no pole then, to the logarithms.)
    double e = 0;
    if (nk < -0.5 && std::isfinite(nk)) {
        e = differenceerror(n, k, nk);
        if (const double q = N / K; e != 0 && !outofrange(std::fabs(q))) {
            const double R = reciprocalfactorial(nk, e);
            if (std::isfinite(R)) return q * R;
        } else if (e != 0 && std::isinf(K) && !outofrange(std::fabs(N))) {
            // k! past the largest double (k beyond 170), with the
            // difference still next to a pole: both factorials of the
            // divisor together.
            if (const double c = farnearpole(k, n, nk, e, N); !std::isnan(c)) return c;
        }
    }
    double M = (nk == 0 || nk == 1) ? 1.0 : factor(nk);
    double D = K * M;
    // A factorial or the divisor that overflows or falls below the normal
    // doubles (and no pole below): the quotient is formed from the logarithms
    // instead, so that a representable coefficient is not lost to infinity
    // over infinity or to a quotient of zeros.
    const bool pole = (k < 0 && integral(k)) || (nk < 0 && integral(nk) && e == 0);
    if ((outofrange(std::fabs(N)) || outofrange(std::fabs(K)) || outofrange(std::fabs(M)) ||
         outofrange(std::fabs(D))) &&
        !pole && !std::isnan(n) && !std::isnan(k)) {
        // n infinite (k is then finite): n! and (n - k)! both infinite, an
        // infinity with the sign of k!.
        if (std::isinf(n)) return std::signbit(K) ? -INFINITY : INFINITY;
        return logcoefficient(k, n, nk);
    }
    // A pole at finite arguments: the infinity whose sign is that of
    // N / (K M), the pole's factorial -0, also where the numerator has
    // underflowed to a signed zero (not 0 / 0) or the other factorial of the
    // divisor has overflowed (not -0 times infinity).
    if (pole && std::isfinite(k) && std::isfinite(nk) && !std::isnan(N))
        return std::signbit(N) != (std::signbit(K) != std::signbit(M)) ? -INFINITY : INFINITY;
    return N / D;
}

// ---------------------------------------------------------------------------
// Complex gamma: out = gamma(z + 1) (mode 1) or its logarithm (mode 0).

namespace {

// The magnitude e^Re(ln gamma) may pass the largest double, or fall below the
// normal doubles, where the gamma value itself need not: such an e^x is then
// applied as two factors e^(x/2) (x/2 is exact), one before the quotients
// and one after them, so that a part in range is rounded once into it.
inline cx scaled(cx a, double h) { return {a.re == 0 ? a.re : a.re * h, a.im == 0 ? a.im : a.im * h}; }

// sign e^r for a logarithm r and a sign of 1 or -1, rounded once into range
// (as two factors e^(x/2) where e^x alone is beyond it): a part beyond the
// doubles is a signed infinity, never an infinity times 0 (a part of exactly
// 0, that of a real value whose Im r is 0, stays 0).
cx fromlogarithm(cx r, double sign) {
    const cx turn = r.im == 0 ? cx{sign, 0.0} : cx{sign * std::cos(r.im), sign * std::sin(r.im)};
    const double m = std::exp(r.re);
    if (outofrange(m)) {
        const double h = std::exp(r.re * 0.5);
        return scaled(scaled(turn, h), h);
    }
    return {turn.re * m, turn.im * m};
}

// The sum of Stirling's series for ln gamma(w), B(2k) / (2k (2k - 1)) w^(1 - 2k)
// for k = 1 .. 7, by Horner's rule in 1 / w^2 (of a real w in real
// arithmetic by the stirlingsum below).
constexpr double COEF2[7] = {1.0 / 156.0,  -691.0 / 360360.0, 1.0 / 1188.0, -1.0 / 1680.0,
                             1.0 / 1260.0, -1.0 / 360.0,      1.0 / 12.0};
cx stirlingsum(cx w) {
    cx iw = cdiv({1, 0}, w);
    cx z2 = cmul(iw, iw);
    cx s = {COEF2[0], 0};
    for (int j = 1; j < 7; ++j) s = cadd(cmul(s, z2), {COEF2[j], 0});
    return cmul(s, iw);
}

}  // namespace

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

namespace {

// The coefficient g / den of binomC; a divisor whose squares sum to 0 gives
// 0. Where den's sum of squares or the numerator left the range, formed again
// from scaled operands (SCALED: that second run).
template <bool SCALED = false>
void coefficientquotient(const double* g, cx den, double* out) {
    const double dd = den.re * den.re + den.im * den.im;
    const double num[2] = {g[0] * den.re + g[1] * den.im, g[1] * den.re - g[0] * den.im};
    if constexpr (!SCALED) {
        const double d[2] = {den.re, den.im};
        if (quotientoutofrange(dd, num, 2) &&
            rescaledquotient(g, 2, d, 2, out, 2, [](const double* l, const double* r, double* q) {
                coefficientquotient<true>(l, {r[0], r[1]}, q);
            }))
            return;
    }
    if (dd == 0) {
        out[0] = 0.0;
        out[1] = 0.0;
        return;
    }
    out[0] = num[0] / dd;
    out[1] = num[1] / dd;
}

// A number carried as m 2^e, m 0 or of magnitude in [1/2, 1): a part of a
// product that may pass the largest double or fall below the smallest one.
struct scaledpart {
    double m;
    int e;
    explicit scaledpart(double v, int exponent = 0) : m(std::frexp(v, &e)) { e += exponent; }
};
inline scaledpart operator*(scaledpart x, scaledpart y) { return scaledpart(x.m * y.m, x.e + y.e); }
inline scaledpart operator+(scaledpart x, scaledpart y) {
    if (y.m == 0) return x;
    if (x.m == 0) return y;
    if (x.e < y.e) std::swap(x, y);
    // A part 2^1100 times smaller leaves nothing of itself in the sum.
    return x.e - y.e > 1100 ? x : scaledpart(x.m + std::ldexp(y.m, y.e - x.e), x.e);
}
inline scaledpart operator-(scaledpart x) { return scaledpart(-x.m, x.e); }

// Where the coefficient of a whole lower index j is taken as the product
// n (n - 1) ... (n - j + 1) / j!: j real and from 0 to SMALLWHOLE.
constexpr double SMALLWHOLE = 64;
inline bool smallwhole(const double* j) {
    return j[1] == 0 && j[0] >= 0 && j[0] <= SMALLWHOLE && static_cast<double>(static_cast<int>(j[0])) == j[0];
}

// C(n, j) of a complex n and a whole j from 0 to SMALLWHOLE, each part of
// the running product carried with an exponent of its own and rounded once
// into range at the end: a signed infinity where it passes the largest
// double, 0 where it is 0 (the imaginary part of a real n).
//
// With n = a + bi, |a| and |b| within a factor of 2 of each other, the
// factors are taken two at a time, (n - i)(n - i - 1) =
// (|a| - |b|)(|a| + |b|) - (2i + 1) a + i (i + 1) + b (2a - (2i + 1)) i,
// |a| - |b| exact: there a^2 - b^2 cancels, wholly where |a| = |b|, and the
// terms below it, lost to the rounding of the squares (and of a - i, far
// out), are the real part, which must come out finite where it is finite.
// The running product of such pairs cancels no further: near |a| = |b| each
// pair is nearly imaginary, its real part of one sign throughout.
void fallingproduct(const double* n, double j, double* out) {
    scaledpart re(1.0), im(0.0);
    double f = 1;  // j!
    const scaledpart b(n[1]);
    const double aa = std::fabs(n[0]), ab = std::fabs(n[1]);
    double i = 0;
    if (j >= 2 && aa <= 2 * ab && ab <= 2 * aa) {
        const scaledpart a(n[0]), twoa(n[0], 1), squares = scaledpart(aa - ab) * (scaledpart(aa) + scaledpart(ab));
        for (; i + 1 < j; i += 2) {
            const scaledpart c(-(2 * i + 1));
            const scaledpart x = squares + c * a + scaledpart(i * (i + 1));
            const scaledpart y = b * (twoa + c);
            const scaledpart r = re * x + -(im * y), s = re * y + im * x;
            re = r;
            im = s;
            f = f * (i + 1) * (i + 2);
        }
    }
    for (; i < j; i += 1) {
        const scaledpart a(n[0] - i);
        const scaledpart r = re * a + -(im * b), s = re * b + im * a;
        re = r;
        im = s;
        f = f * (i + 1);
    }
    out[0] = std::ldexp(re.m / f, re.e);
    out[1] = std::ldexp(im.m / f, im.e);
}

// A factorial or their product that has passed the largest double or is not
// a number.
inline bool nonfinite(const double* g) { return !(std::isfinite(g[0]) && std::isfinite(g[1])); }
// A complex value beyond the normal doubles: the sum of its parts'
// magnitudes (between the larger one and twice it) out of range. A factorial
// is 0 only at a pole, which gammax reports.
inline bool outofrange(const double* g) { return outofrange(std::fabs(g[0]) + std::fabs(g[1])); }

// The route through the logarithms is written once, for reals (double) and
// complex numbers (cx) alike: the arithmetic on reals below is that of the
// complex forms on their real cases.
inline double cmul(double a, double b) { return a * b; }
inline double cadd(double a, double b) { return a + b; }
inline double csub(double a, double b) { return a - b; }
inline double clog(double a) { return std::log(a); }  // of a positive real
inline double realpart(double v) { return v; }
inline double realpart(cx v) { return v.re; }
inline double imagpart(double) { return 0.0; }
inline double imagpart(cx v) { return v.im; }
inline double squared(double w) { return w * w; }
inline double squared(cx w) { return w.re * w.re + w.im * w.im; }
// -z - 1, the argument of the reflection of z!.
inline double reflected(double z) { return -z - 1; }
inline cx reflected(cx z) { return {-z.re - 1, -z.im}; }
// a + v for a real v.
inline double plusreal(double a, double v) { return a + v; }
inline cx plusreal(cx a, double v) { return {a.re + v, a.im}; }

// ln(1 + w) without losing a small w to the 1.
inline double clog1p(double w) { return std::log1p(w); }
cx clog1p(cx w) { return {0.5 * std::log1p(w.re * (2 + w.re) + w.im * w.im), std::atan2(w.im, 1 + w.re)}; }

// a / b; of complex numbers also where the squares of b overflow (b of 2^500
// or more): then by Smith's rule, which forms no square.
inline double farquotient(double a, double b) { return a / b; }
cx farquotient(cx a, cx b) {
    if (std::fabs(b.re) + std::fabs(b.im) < 0x1p500) return cdiv(a, b);
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        const double t = b.im / b.re, e = b.re + b.im * t;
        return {(a.re + a.im * t) / e, (a.im - a.re * t) / e};
    }
    const double t = b.re / b.im, e = b.im + b.re * t;
    return {(a.re * t + a.im) / e, (a.im * t - a.re) / e};
}

// Stirling's sum (as stirlingsum above) of a real w.
double stirlingsum(double w) {
    const double iw = 1 / w, z2 = iw * iw;
    double s = COEF2[0];
    for (int j = 1; j < 7; ++j) s = s * z2 + COEF2[j];
    return s * iw;
}

// A logarithm's imaginary part of exactly pi (that of a negative real value)
// taken out as the sign -1, so that a real coefficient keeps an imaginary
// part of 0.
inline double signpart(double& im) {
    if (im != PI) return 1.0;
    im = 0.0;
    return -1.0;
}

// ln |z!| of a real, its sign into sign; ln z! of a complex number (gammax,
// mode 0), a sign of -1 taken out of it as signpart does.
inline double lnfactorial(double z, double& sign, double) {
    int s = 1;
    const double l = ::lgamma_r(z + 1, &s);
    if (s < 0) sign = -sign;
    return l;
}
inline cx lnfactorial(cx z, double& sign, double tolerance) {
    const double a[2] = {z.re, z.im};
    double l[2];
    gammax(a, l, 0, tolerance);
    sign *= signpart(l[1]);
    return {l[0], l[1]};
}

// sin(pi z) = e^(pi |y|) / 2 * u for z = x + iy, x reduced exactly by whole
// multiples of 2 to t in [-1, 1]: ln u, whose magnitude is near 1 away from
// the zeros of the sine, so that the growth e^(pi |y|) can be added apart.
// Of a real z, ln |u| with u's sign into sign.
template <class T>
T lnsinpiunit(double t, double y, double& sign);
template <>
double lnsinpiunit<double>(double t, double, double& sign) {
    const double s = std::sin(PI * t);
    if (s < 0) sign = -sign;
    return std::log(2 * std::fabs(s));
}
template <>
cx lnsinpiunit<cx>(double t, double y, double& sign) {
    const double ay = std::fabs(y), e = std::exp(-2 * PI * ay);
    const double s = std::sin(PI * t), c = std::cos(PI * t);
    cx l = clog({s * (1 + e), y == 0 ? 0.0 : c * std::copysign(-std::expm1(-2 * PI * ay), y)});
    sign *= signpart(l.im);
    return l;
}
// x reduced exactly to [-1, 1] by whole multiples of 2, which leave sin(pi x)
// and cos(pi x) as they are.
inline double halfturns(double x) { return x - 2 * std::nearbyint(x * 0.5); }

// Where Stirling's series for ln z! at z, with its seven terms, is good to
// about 1e-19 (the remainder stays below the first term left out times
// sec^16(arg z / 2)): a real part of STIRLING or more, or a magnitude of FAR
// or more within 3 pi / 4 of the positive axis.
constexpr double STIRLING = 15.0, FAR = 40.0;
inline bool stirlingside(double x) { return x >= STIRLING; }
inline bool stirlingside(cx z) {
    return z.re >= STIRLING || (z.re >= -std::fabs(z.im) && z.re * z.re + z.im * z.im >= FAR * FAR);
}
// Where the series holds for the reflection -z - 1 of z.
template <class T>
inline bool reflectedside(T z) { return stirlingside(reflected(z)); }

// Where m and n, complex, lie on either side of the negative axis, ln(m / n)
// turned by a whole turn into ln m - ln n (lnn is ln n).
inline void principalturn(double, double&) {}
inline void principalturn(cx lnn, cx& ratio) {
    const double angle = lnn.im + ratio.im;  // that of m, up to a whole turn
    if (angle > PI) ratio.im -= 2 * PI;
    else if (angle < -PI) ratio.im += 2 * PI;
}

// ln n! - ln m! for n = m + k, n and m both where the series holds, from the
// difference of their Stirling's series,
//   k ln n - k - (m + 1/2) ln(m / n) + sum(n) - sum(m),
// which does not cancel as the two logarithms (each some hundreds, or far
// more) would. ln(m / n) is ln m - ln n of the principal logarithms, as the
// series takes them: ln(1 - k / n) where k / n is small.
template <class T>
T lnfactorialratio(T n, T m, T k) {
    const T lnn = clog(n);
    const T w = csub(T{}, farquotient(k, n));
    T ratio = squared(w) < 0.25 ? clog1p(w) : clog(farquotient(m, n));  // ln(m / n)
    principalturn(lnn, ratio);
    const T diff = csub(csub(cmul(k, lnn), k), cmul(plusreal(m, 0.5), ratio));
    return cadd(diff, csub(stirlingsum(n), stirlingsum(m)));
}

// ln(k! / m!) for k = m + j, NaN where the series does not hold for both.
double lnfactorialquotient(double k, double m, double j) {
    return stirlingside(k) && stirlingside(m) ? lnfactorialratio(k, m, j) : NaN();
}
cx lnfactorialquotient(cx k, cx m, cx j) {
    return stirlingside(k) && stirlingside(m) ? lnfactorialratio(k, m, j) : cx{NaN(), 0.0};
}

// ln C(n, k) = ln n! - ln k! - ln (n - k)! for finite k and n away from the
// poles, d = n - k: of reals ln |C| with C's sign into sign; of complex
// values the logarithm, a sign of -1 taken out of it where signpart finds
// one. The logarithms of two factorials close together would cancel: the
// two closest together whose quotient the series can give come from
// lnfactorialratio, the third alone.
// - n and n - k (distance k), or n and k (distance n - k, as C(n, k) =
//   C(n, n - k)), on one side: n! / b! directly on the right; on the left
//   through the reflection of both,
//     n! / b! = sin(pi b) / sin(pi n) (-b - 1)! / (-n - 1)!;
// - k and n - k on opposite sides (distance n + 1), b on the left and a on
//   the right: a! b! = -pi / sin(pi b) a! / (-b - 1)!.
// Otherwise the three logarithms are taken one by one (gammax, mode 0, for
// complex values). The sines are taken from k and n themselves, their real
// parts reduced exactly and the growth of a quotient of sines as the exact
// difference of the imaginary parts: n - k is rounded, and so far out its
// rounding can turn the quotient round.
template <class T>
T lncoefficient(T k, T n, T d, double& sign, double tolerance) {
    const auto turns = [&](double& tn, double& tk, double& td) {
        tn = halfturns(realpart(n));
        tk = halfturns(realpart(k));
        td = tn - tk;  // in [-2, 2]
        td = td > 1 ? td - 2 : td < -1 ? td + 2 : td;
    };
    const bool nright = stirlingside(n);
    const auto pairing = [&](T b) {
        return nright && stirlingside(b) ? 1 : reflectedside(n) && reflectedside(b) ? -1 : 0;
    };
    // n! / (n - k)! (side 1 or -1, the distance k), n! / k! (swapped, the
    // distance n - k) or a! / (-b - 1)! (opposite, the distance n + 1),
    // compared by their squares. A k within half of n (which is far out) is
    // the closest.
    int side = pairing(d);
    double distance = side != 0 ? squared(k) : INFINITY;
    bool swapped = false, opposite = false, kleft = false;
    if (!(4 * distance <= squared(n))) {
        if (const int s = pairing(k); s != 0 && squared(d) < distance) {
            side = s;
            distance = squared(d);
            swapped = true;
        }
        kleft = reflectedside(k) && stirlingside(d);
        opposite = (kleft || (stirlingside(k) && reflectedside(d))) && squared(plusreal(n, 1)) < distance;
    }
    if (side != 0 && !opposite) {
        // b, paired with n, and a, the other factorial below.
        const T b = swapped ? k : d, a = swapped ? d : k;
        T diff;
        if (side == 1) {
            diff = lnfactorialratio(n, b, a);
        } else {
            double tn, tk, td;
            turns(tn, tk, td);
            const T sb = lnsinpiunit<T>(swapped ? tk : td, imagpart(b), sign);
            const T sn = lnsinpiunit<T>(tn, imagpart(n), sign);
            // |Im b| - |Im n|; for b = n - k on n's side of the axis, -Im k or Im k.
            const double yn = imagpart(n), yb = imagpart(b);
            const double above = swapped || yn == 0 || std::signbit(yb) != std::signbit(yn)
                                     ? std::fabs(yb) - std::fabs(yn)
                                     : (yn > 0 ? -imagpart(k) : imagpart(k));
            diff = cadd(lnfactorialratio(reflected(b), reflected(n), a), plusreal(csub(sb, sn), PI * above));
        }
        return csub(diff, lnfactorial(a, sign, tolerance));
    }
    if (opposite) {
        const T a = kleft ? d : k, b = kleft ? k : d;
        double tn, tk, td;
        turns(tn, tk, td);
        sign = -sign;  // of -pi
        const T sb = lnsinpiunit<T>(kleft ? tk : td, imagpart(b), sign);
        const T ln = lnfactorial(n, sign, tolerance);
        const T q = lnfactorialratio(a, reflected(b), plusreal(n, 1));
        // ln n! + ln sin(pi b) - ln pi - ln(a! / (-b - 1)!), where
        // ln sin(pi b) = ln u + pi |Im b| - ln 2.
        constexpr double LN2PI = 1.8378770664093453;  // ln 2 + ln pi
        return csub(cadd(ln, plusreal(sb, PI * std::fabs(imagpart(b)) - LN2PI)), q);
    }
    const T lk = lnfactorial(k, sign, tolerance), ln = lnfactorial(n, sign, tolerance);
    const T ld = lnfactorial(d, sign, tolerance);
    return csub(csub(ln, ld), lk);
}

double logcoefficient(double k, double n, double d) {
    double sign = 1;
    const double r = lncoefficient(k, n, d, sign, 0.0);
    return sign * std::exp(r);
}

// The sign of the real n! of an n away from the poles: negative where
// n + 1 lies between a negative odd number and the next even one.
inline double factorialsign(double n) { return n > -1 || std::fmod(std::floor(n), 2.0) != 0 ? 1.0 : -1.0; }

// An imaginary part below the tolerance counts as 0, as gammax takes it. The
// result is rounded once into range by fromlogarithm. A real n whose n - k
// is the conjugate of k gives a real coefficient, n! / |k!|^2, whose sign is
// that of n!: the logarithm's imaginary part is dropped, so that the
// imaginary part of the coefficient is 0, not the rounding of that
// logarithm times a huge magnitude, and it cannot turn the sign.
void logcoefficient(const double* k, const double* n, const double* d, double* out, double tolerance) {
    const auto part = [tolerance](double im) { return std::fabs(im) < tolerance ? 0.0 : im; };
    double sign = 1;
    cx r = lncoefficient(cx{k[0], part(k[1])}, cx{n[0], part(n[1])}, cx{d[0], part(d[1])}, sign, tolerance);
    if (part(n[1]) == 0 && n[0] == 2 * k[0]) {
        sign = factorialsign(n[0]);
        r.im = 0;
    }
    const cx result = fromlogarithm(r, sign);
    out[0] = result.re;
    out[1] = result.im;
}

// farnearpole of binomC, d the difference n - k taken as real, e its
// rounding error and g = n!: of a real k and n as binom forms it; otherwise
// -g sin(pi z) / pi e^-L, L = ln(k! / (-z - 1)!) for the distance
// (n + 1) + i Im k, rounded once into range as fromlogarithm rounds. False
// (out untouched) where the series does not hold for k or -d - 1.
[[gnu::cold, gnu::noinline]] bool farnearpole(const double* k, const double* n, double d, double e,
                                               const double* g, double* out, double tolerance) {
    if (std::fabs(k[1]) < tolerance && std::fabs(n[1]) < tolerance) {
        const double c = farnearpole(k[0], n[0], d, e, g[0]);
        if (std::isnan(c)) return false;
        out[0] = c;
        out[1] = 0.0;
        return true;
    }
    const cx L = lnfactorialquotient(cx{k[0], k[1]}, cx{-d - 1, 0.0}, cx{n[0] + 1, k[1]});
    if (std::isnan(L.re)) return false;
    const double s = -nearpolesine(d, e);
    const cx v = cmul({g[0] * s, g[1] * s}, {std::cos(L.im), -std::sin(L.im)});
    const double m = std::exp(-L.re);
    cx c;
    if (outofrange(m)) {
        const double h = std::exp(-L.re * 0.5);
        c = scaled(scaled(v, h), h);
    } else {
        c = {v.re * m, v.im * m};
    }
    out[0] = c.re;
    out[1] = c.im;
    return true;
}

// binomC of finite k and n away from the poles where a factorial or the
// divisor leaves the range. C(n, j) = C(n, n - j) of a small whole j, k or
// n - k, is a polynomial in n, whose parts its product gives each to its own
// accuracy, where the logarithm's angle cannot tell a part many orders of
// magnitude below the other from 0, nor its sign; other coefficients come
// from the logarithms.
[[gnu::noinline]] void farcoefficient(const double* k, const double* n, const double* d, bool nearpole,
                                      const double* g2, const double* g3, double* out, double tolerance) {
    // Next to a pole of (n - k)!, d taken as real (nearpole), with k! = g2
    // past the largest double (or below the smallest) and n! = g3 in range:
    // k! and 1 / (n - k)! together.
    if (nearpole && outofrange(g2) && !outofrange(g3) &&
        farnearpole(k, n, d[0], differenceerror(n[0], k[0], d[0]), g3, out, tolerance))
        return;
    if (smallwhole(k)) {
        fallingproduct(n, k[0], out);
    } else if (smallwhole(d) && differenceerror(n[0], k[0], d[0]) == 0) {
        fallingproduct(n, d[0], out);
    } else {
        logcoefficient(k, n, d, out, tolerance);
    }
}

}  // namespace

void binomC(const double* a, const double* b, double* out, double tolerance) {
    const double ka[2] = {a[0], a[1]};
    const double nb[2] = {b[0], b[1]};
    double d[2] = {nb[0] - ka[0], nb[1] - ka[1]};
    double g1[2], g2[2], g3[2];
    // n - k taken as real by its factorial and rounded left of -1/2, where
    // it may have been rounded onto a pole or next to one: 1 / (n - k)! from
    // the exact difference as for reals, R, applied to the quotient n! / k!
    // (g1 1).
    const bool nearpole = std::fabs(d[1]) < tolerance && d[0] < -0.5 && std::isfinite(d[0]) &&
                          differenceerror(nb[0], ka[0], d[0]) != 0;
    double R = 1;
    bool pole = false;
    if (nearpole) [[unlikely]] {
        R = reciprocalfactorial(d[0], differenceerror(nb[0], ka[0], d[0]));
        g1[0] = 1;
        g1[1] = 0;
        // 0 where the exact difference is a negative whole number itself,
        // rounded to another: a pole.
        pole = R == 0;
    } else {
        gammax(d, g1, 1, tolerance);
        pole = aplerr != 0;
    }
    gammax(ka, g2, 1, tolerance);
    pole = pole || aplerr != 0;
    gammax(nb, g3, 1, tolerance);
    pole = pole || aplerr != 0;
    // Each factorial taken on the complex route counts 2.
    int complexroute = (std::fabs(d[1]) < tolerance ? 0 : 1) + (std::fabs(ka[1]) < tolerance ? 0 : 1) +
                       (std::fabs(nb[1]) < tolerance ? 0 : 1);
    flops(2 * complexroute);
    cx den = cmul({g2[0], g2[1]}, {g1[0], g1[1]});
    // A factorial or the divisor beyond the range of the doubles, where the
    // coefficient need not be (finite arguments): formed from the logarithms
    // instead, so that it is not lost to infinity over infinity or to a
    // quotient of zeros. Next to a pole (whose factorial is 0) the quotient
    // of the factorials is 0, and stays so where another one overflows. A
    // quotient of factorials in range is formed as it is.
    const double dd[2] = {den.re, den.im};
    const bool finite = !nonfinite(d) && !nonfinite(ka) && !nonfinite(nb);
    if (finite && !pole && (outofrange(g1) || outofrange(g2) || outofrange(g3) || outofrange(dd) || std::isinf(R))) {
        farcoefficient(ka, nb, d, nearpole, g2, g3, out, tolerance);
        return;
    }
    // At a pole the quotient of the factorials is 0, also where another
    // factorial or 1 / (n - k)! from the exact difference has overflowed,
    // and where the exact difference is the pole.
    if (finite && pole &&
        (nonfinite(g1) || nonfinite(g2) || nonfinite(g3) || nonfinite(dd) || std::isinf(R) || R == 0)) {
        out[0] = 0.0;
        out[1] = 0.0;
        return;
    }
    coefficientquotient(g3, den, out);
    if (nearpole) [[unlikely]] {
        out[0] = out[0] * R;
        out[1] = out[1] * R;
    }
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
