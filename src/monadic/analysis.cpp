// Functions of analysis: EXPONENTIAL, NATURALLOG, PITIMES and FACTORIAL.
// EXPONENTIAL and NATURALLOG reach quaternions and octonions through the split
// of a value into its real part a and its imaginary vector v.
#include "../scalar/numeric.h"
#include "monadic_frame.h"

namespace {
using namespace scalar;

constexpr double PI = 3.141592653589793;

// Magnitudes below 1e-15 taken as 0 (the sine and cosine of whole turns).
inline double flush(double v) { return std::fabs(v) < 1e-15 ? 0.0 : v; }

// EXPONENTIAL: e^x. A hypercomplex value gives e^a (cos|v|, v sin|v| / |v|),
// the real e^a when v is 0 (a complex value stays complex).
struct Exponential : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (isrealkind(K)) {
            putreal(out, std::exp(realvalue<K>(x)), NUMBER, x.marks & MARKSKEPT);
            return HASREAL;
        } else {
            constexpr int n = components(K);
            double a[8];
            cartesian<K>(x, a);
            const double e = std::exp(a[0]);
            if constexpr (K == KCOMPLEX) {
                const double b = a[1];
                a[0] = e * flush(std::cos(b));
                a[1] = e * flush(std::sin(b));
                flops += 2;
            } else {
                const double nv = normof(a + 1, n - 1);
                if (nv == 0) {
                    flops += K == KQUATERNION ? 5 : 13;
                    if constexpr (K == KOCTONION) leaveoctonion(x, c);
                    putreal(out, e, NUMBER, x.marks & MARKSKEPTNORADIANS);
                    return HASREAL;
                }
                const double s = flush(std::sin(nv)) * e / nv;
                a[0] = e * flush(std::cos(nv));
                for (int k = 1; k < n; ++k) a[k] = a[k] * s;
                flops += K == KQUATERNION ? 7 : 15;
            }
            informof(a, n, x.representation);
            return puthyper<K, K>(out, x, a, keepform(x.representation), x.marks & MARKSKEPT, c);
        }
    }
};

// The angle of (x, y) with y taken as 0 when y + 1 is 1: pi for a negative x.
inline double angleof(double y, double x) { return y + 1 != 1 ? std::atan2(y, x) : x < 0 ? PI : 0.0; }

// NATURALLOG: ln x, with no promotion of negative reals to complex (their
// logarithm is NaN). A hypercomplex value gives (ln|q|, v theta / |v|), theta
// its angle from the real axis; with v 0 the real ln|q|, or the complex
// (ln|q|, pi) for a negative real part.
struct Naturallog : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        const uint16_t marks = x.marks & MARKSKEPT;
        if constexpr (isrealkind(K)) {
            putreal(out, std::log(realvalue<K>(x)), NUMBER, marks);
            return HASREAL;
        } else if constexpr (K == KCOMPLEX) {
            double a[2];
            cartesian<K>(x, a);
            const double re = a[0], im = a[1];
            double w[2];
            int e;
            if (squaresoutofrange(re * re + im * im) && scaledcomponents(a, 2, w, e)) {
                // The modulus from the parts scaled, and the angle of tiny parts
                // (runtime/numbers.h).
                a[0] = scaledlog(std::sqrt(w[0] * w[0] + w[1] * w[1]), e);
                a[1] = e < 0 ? angleof(w[1], w[0]) : angleof(im, re);
            } else {
                a[0] = std::log(std::sqrt(re * re + im * im));
                a[1] = angleof(im, re);
            }
            flops += 6;
            informof(a, 2, x.representation);
            return puthyper<K, K>(out, x, a, keepform(x.representation), marks, c);
        } else {
            constexpr int n = components(K);
            double a[8];
            cartesian<K>(x, a);
            // Where the squares underflowed, the angle, ln|q| and the factor
            // of v come from the components scaled up by 2^-e; huge ones have
            // their norms scaled (runtime/numbers.h).
            double w[8];
            int e = 0;
            const double squares = sumofsquares(a, n);
            const bool up = squaresoutofrange(squares) && scaledcomponents(a, n, w, e) && e < 0;
            const double* u = up ? w : a;
            const double re = u[0];
            const double nq = up ? std::sqrt(sumofsquares(w, n)) : normfromsquares(a, n, squares);
            const double L = up ? scaledlog(nq, e) : std::log(nq);
            const double nv = normof(u + 1, n - 1);
            flops += K == KQUATERNION ? 13 : 29;
            if (nv == 0) {
                if (re < 0) {
                    double z[2] = {L, PI};
                    informof(z, 2, x.representation);
                    return puthyper<KCOMPLEX, K>(out, x, z, keepform(x.representation), marks, c);
                }
                if constexpr (K == KOCTONION) leaveoctonion(x, c);
                putreal(out, L, NUMBER, x.marks & MARKSKEPTNORADIANS);
                return HASREAL;
            }
            const double theta = angleof(nv, re);
            // sin theta is |v| / |q|; where it flushes to 0 (v tiny beside a
            // negative real part) |v| itself divides, never the zero.
            const double s = flush(std::sin(theta));
            const double f = theta / (s != 0 ? s * nq : nv);
            a[0] = L;
            for (int k = 1; k < n; ++k) a[k] = u[k] * f;
            flops += 3;
            informof(a, n, x.representation);
            return puthyper<K, K>(out, x, a, keepform(x.representation), marks, c);
        }
    }
};

// PITIMES: every stored component times pi, a polar value's magnitude and
// angles alike.
struct Pitimes : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (isrealkind(K)) {
            const double v = realvalue<K>(x) * PI;
            flops += 1;
            putreal(out, v, x.representation, x.marks & MARKSKEPTNORADIANS);
            return HASREAL;
        } else {
            double a[8];
            stored<K>(x, a);
            for (int k = 0; k < components(K); ++k) a[k] = a[k] * PI;
            flops += K == KOCTONION ? 4 : components(K);  // an octonion counts 4
            return puthyper<K, K>(out, x, a, x.representation, x.marks & MARKSKEPT, c);
        }
    }
};

// FACTORIAL: x! = gamma(x + 1): the exact table for the integers 0 to 20, the
// real factorial for other integers and reals, the complex gamma function for
// complex values; quaternions and octonions are refused on both paths.
// Negative whole numbers are found before anything is written; a complex
// value's pole only while computing, so complex values go into a new block.
constexpr int64_t factorials[21] = {1,
                                    1,
                                    2,
                                    6,
                                    24,
                                    120,
                                    720,
                                    5040,
                                    40320,
                                    362880,
                                    3628800,
                                    39916800,
                                    479001600,
                                    6227020800,
                                    87178291200,
                                    1307674368000,
                                    20922789888000,
                                    355687428096000,
                                    6402373705728000,
                                    121645100408832000,
                                    2432902008176640000};

struct Factorial : MonadicRule {
    static constexpr bool tolerant = true;
    template <int K>
    static constexpr bool defined() { return K == KINTEGER || K == KREAL || K == KCOMPLEX; }
    template <int K>
    static constexpr bool canfail() { return K == KCOMPLEX; }
    static constexpr uint32_t checked = HASINTEGER | HASREAL;
    static int cellerror(const Cell& x) {
        if (x.kind == KINTEGER) return x.value.i[0] < 0 ? 36 : 0;
        const double v = x.value.d[0];
        return v < 0 && std::floor(v) == v ? 36 : 0;
    }
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        const uint16_t marks = x.marks & MARKSKEPTNORADIANS;
        if constexpr (K == KINTEGER) {
            const int64_t v = x.value.i[0];
            if (static_cast<uint64_t>(v) <= 20) {
                putinteger(out, factorials[v], NUMBER, marks);
                return HASINTEGER;
            }
            putreal(out, factor(static_cast<double>(v)), NUMBER, marks);
            return HASREAL;
        } else if constexpr (K == KREAL) {
            putreal(out, factor(x.value.d[0]), NUMBER, marks);
            return HASREAL;
        } else {
            double z[2], r[2];
            cartesian<K>(x, z);
            gammax(z, r, 1, clampedtolerance(c.ct));
            if (aplerr) ruleerror(aplerr, c);
            putcomplex(out, r[0], r[1], NUMBER, marks);
            return HASCOMPLEX;
        }
    }
};

}  // namespace

MONADIC_FUNCTION(exponential, Exponential)
MONADIC_FUNCTION(naturallog, Naturallog)
MONADIC_FUNCTION(pitimes, Pitimes)
MONADIC_FUNCTION(factorial, Factorial)
