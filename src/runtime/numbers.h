// Number-system helpers: polar and cartesian forms, ordering signs, contradiction
// measures, factorial and gamma, binomial coefficients, the pseudo-random generator.
#pragma once
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include "value.h"

// Norms and quotients at the ends of the double range. Every norm and every
// division by a squared norm is formed first from the plain sum of squares.
// Where that sum is infinite (a square overflowed) or below SQUARESLOW (the
// squares lost bits below the normal range, or all of them were 0 while a
// component is not), the value is formed again from the components scaled by
// a power of two, so that no square overflows or underflows. A sum in range
// stands as it is, so every result that never left the range keeps its bits.
constexpr double SQUARESLOW = 0x1p-1010;
// A double's place above SQUARESLOW as an unsigned integer: in range (from
// SQUARESLOW to the largest double) exactly when at most INRANGE; a
// negative, infinite or NaN value, or one below SQUARESLOW, is above it. One
// comparison tests the range.
inline uint64_t rangeplace(double x) { return std::bit_cast<uint64_t>(x) - std::bit_cast<uint64_t>(SQUARESLOW); }
constexpr uint64_t INRANGE = std::bit_cast<uint64_t>(DBL_MAX) - std::bit_cast<uint64_t>(SQUARESLOW);
// The same test by two comparisons of doubles, which keep no constant in a
// register of the loop that makes s.
[[gnu::always_inline]] inline bool squaresoutofrange(double s) { return !(s >= SQUARESLOW) || s > DBL_MAX; }
// The square root of a sum of squares in range, the same as std::sqrt:
// the one instruction, without the library's errno path for a negative
// argument (the range test has already passed over every such sum).
inline double rootinrange(double s) {
#if defined(__SSE2__) && defined(__GNUC__)
    double r;
    asm("sqrtsd %1, %0" : "=x"(r) : "x"(s));
    return r;
#else
    return std::sqrt(s);
#endif
}
// The norm of the n components v, scaled; `plain` when they cannot be scaled
// (all 0, or one of them infinite or NaN).
[[gnu::cold]] double scalednorm(const double* v, int n, double plain);
// The norm of the n components v whose plain sum of squares is s.
inline double normfromsquares(const double* v, int n, double s) {
    if (squaresoutofrange(s)) [[unlikely]]
        return scalednorm(v, n, std::sqrt(s));
    return rootinrange(s);
}
// The n components v scaled by 2^-e into w, e the binary exponent of the
// largest (which is then between 1 and 2); false when they cannot be scaled.
// Angles are the same for w as for v. Where the squares of v underflow
// (e < 0), angles are taken from w: a part negligible next to 1 counts as 0,
// which would take every angle of so small a value to 0; next to w it is a
// part negligible next to the value itself. Huge components keep their own
// angles.
bool scaledcomponents(const double* v, int n, double* w, int& e);
// The angle of a pair (y, x) in the polar forms: a y negligible beside 1
// (adding it to 1 leaves 1) makes it pi or 0 by the sign of x.
inline double pairangle(double y, double x) {
    if (y + 1.0 == 1.0) return x < 0 ? 3.141592653589793 : 0.0;
    return std::atan2(y, x);
}
// ln(m 2^e), for the norm m of components scaled by 2^-e.
double scaledlog(double m, int e);
// The reciprocal conj(v) / |v|^2 of n components, formed in place from v
// scaled; false (v left as it is) when v cannot be scaled.
[[gnu::cold]] bool scaledreciprocal(double* v, int n);
// Whether a quotient num / s, s the plain squared norm of the divisor and num
// the n components of the dividend times the divisor's conjugate, left the
// range: s out of range, or the numerator overflowed (an infinite or NaN
// component) or lost bits below the normal range.
[[gnu::always_inline]] inline bool quotientoutofrange(double s, const double* num, int n) {
    double m = std::fabs(num[0]);
    for (int k = 1; k < n; ++k) m = m + std::fabs(num[k]);
    const uint64_t ps = rangeplace(s), pm = rangeplace(m);
    return (ps > pm ? ps : pm) > INRANGE;
}
// A first look at the range of a quotient of the real a by a divisor of at
// most 8 components whose plain squared norm is s, cheaper than
// quotientoutofrange (it needs no numerator): false only where that test is
// false too, true (a cell to test exactly) wherever s lies outside
// [2^-511, 2^513) or |a| outside [2^-255, 2^257). Inside both, the largest
// divisor component lies between 2^-257 and 2^257, so every product of a with
// one lies below 2^514 and the largest above 2^-512. Each window spans a
// power of two of bit patterns: the places of values inside it fall below
// 2^62, those of values outside it (0, infinities and NaN among them) do not,
// so one OR of the two places and one look at its top bits test both.
[[gnu::always_inline]] inline bool realquotientsuspect(double a, double s) {
    const uint64_t ps = std::bit_cast<uint64_t>(s) - std::bit_cast<uint64_t>(0x1p-511);
    const uint64_t pa = (std::bit_cast<uint64_t>(a) << 1) - (std::bit_cast<uint64_t>(0x1p-255) << 1);
    return ((ps | pa) >> 62) != 0;
}
// The dividend L (nl components) and the divisor R (nr) scaled by powers of
// two into l and r, so that the squares of r and the products of l and r lie
// inside the range: a quotient l / r times 2^shift is L / R. False when an
// operand cannot be scaled: a divisor of zeros, or a component infinite or
// NaN.
bool scaledoperands(const double* L, int nl, const double* R, int nr, double* l, double* r, int& shift);
// The n components q times 2^shift.
void scaledback(double* q, int n, int shift);
// A quotient formed again by the formula f(l, r, q) from the operands L and
// R scaled (scaledoperands), its nq components scaled back into q; false
// (q untouched) when an operand cannot be scaled. f's own check of the range
// is to be off: scaled operands keep every square and product in range.
template <class F>
inline bool rescaledquotient(const double* L, int nl, const double* R, int nr, double* q, int nq, F f) {
    double l[8], r[8];
    int shift;
    if (!scaledoperands(L, nl, R, nr, l, r, shift)) return false;
    f(l, r, q);
    scaledback(q, nq, shift);
    return true;
}

// Cartesian components to magnitude and angles (polar...) and back (cartesian...),
// for 2, 4 and 8 components; out and in hold the stored order.
void polarcomplex(double* out, const double* in);
void cartesiancomplex(double* out, const double* in);
void polarquat(double* out, const double* in);
void cartesianquat(double* out, const double* in);
void polarocto(double* out, const double* in);
void cartesianocto(double* out, const double* in);
// The sign (-1, 1, or 0 when all are 0) of the first non-zero component; a NaN counts as positive.
double csgnquat(double a, double b, double c, double d);
double csgnocto(double a, double b, double c, double d, double e, double f, double g, double h);
// How far a logical complex / quaternion / octonion contradicts itself: |s - n/2| / (n/2)
// over its n counted components (trailing NaNs left out), each clamped to 0..1, s their sum.
double contradict_c(const Cell* c);
double contradict_q(const Cell* c);
double contradict_o(const Cell* c);
// The contradiction measure of n stored components (2, 4 or 8; trailing NaN
// components of a quaternion or octonion shorten it), clamped into [0, 1]
// first when clamp is set. Counts no operations.
double contradictionmeasure(const double* x, int n, bool clamp);
double NaN();  // a quiet NaN

// x! = gamma(x + 1) of a real (aplerr set on a domain error).
double factor(double x);
// Complex gamma: out = gamma(z + 1) (mode 1; signed infinities where a part
// lies beyond the doubles) or its logarithm (mode 0; its imaginary part up
// to whole turns, pi for a negative real gamma), the logarithm also where
// gamma itself lies beyond the doubles.
void gammax(const double* z, double* out, int mode, double tolerance);
// The binomial coefficient of k out of n, for reals / for complex numbers
// (through gammax); where a factorial lies beyond the doubles and the
// coefficient need not, through the logarithms of the factorials, one route
// for both.
double binom(double k, double n);
void binomC(const double* a, const double* b, double* out, double tolerance);

// The MINSTD generator: the next value of state (1 .. 2^31 - 2).
int64_t PRNGS(int64_t* state);
// Seeds thread t's state: seed > 0 as given, < 0 from the clock, 0 the default 123456789.
void SEED_PRNGS(uint32_t t, int64_t* state, int64_t seed);
void GetSeed(int64_t* destination, const int64_t* source);  // copies a generator state

// The calling thread's count of floating-point operations: the counter of its
// processor slot, reached through a hook that the split layer installs at
// start-up (installthreadflops, called by installhooks; a counter of this
// thread's own until then).
extern double& (*threadflops)();

// The main thread's generator state.
extern int64_t prngs_seed;
