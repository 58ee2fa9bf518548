// Binomial coefficients: C(n, k) of reals (binom) and of complex numbers
// (binomC), from the factorials; whole arguments by their products and
// running quotients, arguments next to a pole of (n - k)! from the exact
// difference, and coefficients whose factorials leave the doubles from the
// logarithms of the factorials, one route for reals and complex numbers.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <math.h>  // lgamma_r: the sign without the shared signgam
#include <utility>

#include "exception.h"
#include "numbers.h"
#include "numbers_internal.h"

// ---------------------------------------------------------------------------
// Binomial coefficient C(n, k) of reals.

namespace {

using numberparts::cadd;
using numberparts::cdiv;
using numberparts::clog;
using numberparts::cmul;
using numberparts::COEF2;
using numberparts::csub;
using numberparts::cx;
using numberparts::factorial;
using numberparts::flops;
using numberparts::outofrange;
using numberparts::PI;
using numberparts::scaled;
using numberparts::stirlingsum;

inline bool integral(double v) { return std::floor(v) == v; }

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
// does not hold. Below, with the logarithms.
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
// tolerance of gammax): one route for both, below.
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
    double N = (n == 0 || n == 1) ? 1.0 : factorial(n);
    aplerr = 0;
    double K = (k == 0 || k == 1) ? 1.0 : factorial(k);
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
    double M = (nk == 0 || nk == 1) ? 1.0 : factorial(nk);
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
// Binomial coefficient C(n, k) of complex numbers, and the route through the
// logarithms.

namespace {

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

// Stirling's sum (as numberparts::stirlingsum) of a real w.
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
