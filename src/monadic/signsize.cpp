// The sign and size of a number: CONJUGATE, SIGNUM, DIRECTION, RECIPROCAL and
// MAGNITUDE, on integers, reals and the hypercomplex kinds.
#include "../scalar/numeric.h"
#include "monadic_frame.h"

namespace {
using namespace scalar;

inline int64_t signof(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// CONJUGATE: the real part stays, every other stored component is negated (a
// polar value's angles as stored). Integers and reals are the cell unchanged.
struct Conjugate : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (isrealkind(K)) {
            out = x;
        } else {
            double a[8];
            stored<K>(x, a);
            for (int k = 1; k < components(K); ++k) a[k] = -a[k];
            // A representation with the CARTESIAN or POLAR bit stays, any other becomes NUMBER.
            const uint16_t rep = (x.representation & (CARTESIAN | POLAR)) ? x.representation : uint16_t{NUMBER};
            puthyper<K, K>(out, x, a, rep, x.marks & MARKSKEPT, c);
        }
        return kindbit(K);
    }
};

// SIGNUM: the integer -1, 0 or 1; a hypercomplex value gives the sign of its
// first non-zero cartesian component.
struct Signum : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        int64_t s;
        if constexpr (K == KINTEGER) {
            s = (x.value.i[0] > 0) - (x.value.i[0] < 0);
        } else if constexpr (K == KREAL) {
            s = signof(x.value.d[0]);
            flops += 1;
        } else if constexpr (K == KCOMPLEX) {
            double a[2];
            cartesian<K>(x, a);
            // A non-zero (or NaN) real part decides; a NaN gives -1.
            s = a[0] != 0 ? (a[0] > 0 ? 1 : -1) : a[1] != 0 ? (a[1] > 0 ? 1 : -1) : 0;
            flops += s == 0 ? 2 : 3;
        } else if constexpr (K == KQUATERNION) {
            double a[4];
            cartesian<K>(x, a);
            s = static_cast<int64_t>(csgnquat(a[0], a[1], a[2], a[3]));
        } else {
            double a[8];
            cartesian<K>(x, a);
            s = static_cast<int64_t>(csgnocto(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
            leaveoctonion(x, c);
        }
        putinteger(out, s, NUMBER, x.marks & MARKSKEPTNORADIANS);
        return HASINTEGER;
    }
};

// DIRECTION: the unit in the direction of x. Integers and reals give their
// integer sign; a polar value keeps its angles with magnitude 1; a zero
// hypercomplex value divides 0 by 0. Where the sum of squares left the range
// the components are divided by their norm scaled by a power of two, and
// the norm neither overflows nor loses bits below the normal range.
struct Direction : NumericRule {
    // A hypercomplex norm tests the range of its sum of squares.
    template <int K>
    static constexpr bool plainfirst() { return ishyperkind(K); }

    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        return unit<K, false>(out, x, c, flops);
    }

    template <int K>
    [[gnu::always_inline]] static uint32_t plain(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        return unit<K, true>(out, x, c, flops);
    }

    // The rule (PLAIN: 0, nothing written, where the norm needs scaling;
    // SCALED: the second run, out of line, of a cell whose sum of squares
    // left the range: the components scaled, or as they are where they
    // cannot be, 0 or infinite or NaN among them).
    template <int K, bool PLAIN, bool SCALED = false>
    [[gnu::always_inline]] static uint32_t unit(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (isrealkind(K)) {
            const int64_t s = signof(realvalue<K>(x));
            if constexpr (K == KREAL) flops += 1;
            putinteger(out, s, x.representation, x.marks & MARKSKEPT);
            return HASINTEGER;
        } else {
            constexpr int n = components(K);
            double a[8];
            stored<K>(x, a);
            if (storedpolar(x)) [[unlikely]] {
                a[0] = 1.0;
                return puthyper<K, K>(out, x, a, x.representation, x.marks & MARKSKEPT, c);
            }
            double m;
            if constexpr (PLAIN) {
                if (!plainnorm<K>(a, m)) [[unlikely]]
                    return 0;
            } else if constexpr (SCALED) {
                double w[8];
                int e;
                if (scaledcomponents(a, n, w, e))
                    for (int k = 0; k < n; ++k) a[k] = w[k];
                m = std::sqrt(sumofsquares(a, n));
            } else {
                const double s = sumofsquares(a, n);
                if (squaresoutofrange(s)) [[unlikely]]
                    return rescaled([&out, &x, &c, &flops] { return unit<K, false, true>(out, x, c, flops); });
                m = rootinrange(s);
            }
            for (int k = 0; k < n; ++k) a[k] = a[k] / m;
            flops += 2 * n;
            return puthyper<K, K>(out, x, a, keepform(x.representation), x.marks & MARKSKEPT, c);
        }
    }
};

// RECIPROCAL: 1 / x; a hypercomplex value is its conjugate divided by the sum
// of its squares (scaled where that sum left the range). Zero gives
// infinities or NaNs, never an error.
struct Reciprocal : NumericRule {
    // A hypercomplex reciprocal tests the range of its sum of squares.
    template <int K>
    static constexpr bool plainfirst() { return ishyperkind(K); }

    template <int K>
    [[gnu::always_inline]] static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        return reciprocal<K, false>(out, x, c, flops);
    }

    template <int K>
    [[gnu::always_inline]] static uint32_t plain(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        return reciprocal<K, true>(out, x, c, flops);
    }

    // The rule (PLAIN: 0, nothing written, where the sum of squares left the
    // range).
    template <int K, bool PLAIN>
    [[gnu::always_inline]] static uint32_t reciprocal(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (isrealkind(K)) {
            const double v = 1.0 / realvalue<K>(x);
            putreal(out, v, x.representation, x.marks & MARKSKEPTNORADIANS);
            return HASREAL;
        } else if constexpr (K == KCOMPLEX) {
            const double re = x.value.d[0], im = x.value.d[1];
            const uint16_t marks = x.marks & MARKSKEPTNORADIANS;
            if (storedpolar(x)) {
                putcomplex<PLAIN>(out, 1.0 / re, -im, x.representation, marks);  // magnitude 1 / r, angle -theta
            } else {
                const double d = re * re + im * im;
                if constexpr (PLAIN) {
                    if (rangeplace(d) > INRANGE) [[unlikely]]
                        return 0;
                    flops += 3;
                } else {
                    flops += 3;
                    if (squaresoutofrange(d)) [[unlikely]]
                        return rescaled([&out, &x, &c] { return hyper<K, true>(out, x, c); });
                }
                putcomplex<PLAIN>(out, re / d, -im / d, x.representation, marks);
            }
            return HASCOMPLEX;
        } else if constexpr (PLAIN) {
            // A polar value's conversion counts its operations: its
            // reciprocal is completed by the rule itself.
            if (storedpolar(x)) [[unlikely]]
                return reciprocal<K, false>(out, x, c, flops);
            const uint32_t r = hyper<K, false, true>(out, x, c);
            if (r != 0) flops += 2 * components(K) - 1;
            return r;
        } else {
            flops += 2 * components(K) - 1;
            return hyper<K, false>(out, x, c);
        }
    }

    // A cartesian complex value, a quaternion or an octonion: its conjugate
    // divided by the sum of its squares. Where that sum left the range the
    // value is formed again out of line from x scaled (SCALED: that run; a
    // complex value, always cartesian here, comes to it from rule), or, with
    // PLAIN, left to the rule (0, nothing written).
    template <int K, bool SCALED, bool PLAIN = false>
    [[gnu::always_inline]] static uint32_t hyper(Cell& out, const Cell& x, const RuleCtx& c) {
        constexpr int n = components(K);
        double a[8];
        cartesian<K>(x, a);
        const double d = sumofsquares(a, n);
        if constexpr (SCALED) {
            if (!scaledreciprocal(a, n)) {
                a[0] = a[0] / d;
                for (int k = 1; k < n; ++k) a[k] = -a[k] / d;
            }
        } else {
            if (squaresoutofrange(d)) [[unlikely]] {
                if constexpr (PLAIN) return 0;
                return rescaled([&out, &x, &c] { return hyper<K, true>(out, x, c); });
            }
            a[0] = a[0] / d;
            for (int k = 1; k < n; ++k) a[k] = -a[k] / d;
        }
        if constexpr (K == KCOMPLEX) {
            putcomplex(out, a[0], a[1], x.representation, x.marks & MARKSKEPTNORADIANS);
            return HASCOMPLEX;
        } else {
            informof(a, n, x.representation);
            return puthyper<K, K>(out, x, a, keepform(x.representation), x.marks & MARKSKEPT, c);
        }
    }
};

// MAGNITUDE: the absolute value; the norm of a hypercomplex value as a real (a
// polar value's stored magnitude). The most negative integer has no integer
// magnitude: it gives the real 2^63.
struct Magnitude : NumericRule {
    // A hypercomplex norm tests the range of its sum of squares.
    template <int K>
    static constexpr bool plainfirst() { return ishyperkind(K); }

    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        return size<K, false>(out, x, c, flops);
    }

    template <int K>
    [[gnu::always_inline]] static uint32_t plain(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        return size<K, true>(out, x, c, flops);
    }

    // The rule (PLAIN: 0, nothing written, where the norm needs scaling).
    template <int K, bool PLAIN>
    [[gnu::always_inline]] static uint32_t size(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (K == KINTEGER) {
            const int64_t v = x.value.i[0];
            if (v == INT64_MIN) {
                putreal(out, TWO63, NUMBER, x.marks & MARKSKEPTNORADIANS);
                return HASREAL;
            }
            putinteger(out, v < 0 ? -v : v, NUMBER, x.marks & MARKSKEPTNORADIANS);
            return HASINTEGER;
        } else if constexpr (K == KREAL) {
            putreal(out, std::fabs(x.value.d[0]), NUMBER, x.marks & MARKSKEPTNORADIANS);
            return HASREAL;
        } else {
            constexpr int n = components(K);
            double a[8];
            stored<K>(x, a);
            double m = a[0];
            if (!storedpolar(x)) {
                if constexpr (PLAIN) {
                    if (!plainnorm<K>(a, m)) [[unlikely]]
                        return 0;
                } else {
                    m = cellnorm<K>(x, a);
                }
                flops += 2 * n;
            }
            if constexpr (K == KOCTONION) leaveoctonion(x, c);
            putreal(out, m, NUMBER, x.marks & MARKSKEPT);
            return HASREAL;
        }
    }
};

}  // namespace

MONADIC_FUNCTION(conjugate, Conjugate)
MONADIC_FUNCTION(signum, Signum)
MONADIC_FUNCTION(direction, Direction)
MONADIC_FUNCTION(reciprocal, Reciprocal)
MONADIC_FUNCTION(magnitude, Magnitude)
