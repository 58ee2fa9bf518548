// Rounding to whole numbers: FLOOR, CEILING and TRUNCATE. Reals become
// integers when the rounded value fits; complex values follow McDonnell's
// floor, quaternions and octonions its tolerant generalisation with #CT.
// Every rule works on the stored components, whatever the representation.
#include "../scalar/numeric.h"
#include "monadic_frame.h"

namespace {
using namespace scalar;

// McDonnell's floor of n components: every component floored; when the
// fractions add up to `bound` or more, 1 goes to the component with the
// largest fraction (of equal ones the first). Up mirrors it into the ceiling:
// components raised, gaps measured, 1 taken from the component with the
// largest gap.
template <bool Up>
inline void mcdonnell(double* a, int n, double bound) {
    double f[8];
    double s = 0;
    for (int k = 0; k < n; ++k) {
        const double r = Up ? ceilof(a[k]) : floorof(a[k]);
        f[k] = Up ? r - a[k] : a[k] - r;
        a[k] = r;
        s += f[k];
    }
    int m = f[0] < f[1] ? 1 : 0;
    for (int k = 2; k < n; ++k)
        if (f[k] > f[m]) m = k;
    if (bound <= s) a[m] = Up ? a[m] - 1 : a[m] + 1;
}

// A real rounded down (Dir -1), up (Dir 1) or toward zero (Dir 0) as a cell:
// below 2^52 straight to an integer; from there on the real is already whole.
template <int Dir>
inline uint32_t putrounded(Cell& out, double x, uint16_t rep, uint16_t marks) {
    if (std::fabs(x) < TWO52) {
        int64_t i = static_cast<int64_t>(x);
        if constexpr (Dir < 0) i -= static_cast<double>(i) > x;
        if constexpr (Dir > 0) i += static_cast<double>(i) < x;
        putinteger(out, i, rep, marks);
        return HASINTEGER;
    }
    return putwhole(out, x, rep, marks);
}

// FLOOR (Up false) and CEILING (Up true). Integers are the cell unchanged.
template <bool Up>
struct Rounding : MonadicRule {
    static constexpr bool tolerant = true;
    template <int K>
    static constexpr bool defined() { return isnumber(K); }
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t&) {
        if constexpr (K == KINTEGER) {
            out = x;
            return HASINTEGER;
        } else if constexpr (K == KREAL) {
            return putrounded<Up ? 1 : -1>(out, x.value.d[0], x.representation, x.marks & MARKSKEPT);
        } else {
            double a[8];
            stored<K>(x, a);
            // Complex: the two fractions add up to 1; more components: to 1 - #CT.
            mcdonnell<Up>(a, components(K), K == KCOMPLEX ? 1.0 : 1.0 - clampedtolerance(c.ct));
            return puthyper<K, K>(out, x, a, x.representation, x.marks & MARKSKEPT, c);
        }
    }
};
using Floor = Rounding<false>;
using Ceiling = Rounding<true>;

// TRUNCATE: every component rounded toward zero; no tolerance.
struct TowardZero : NumericRule {
    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        const uint16_t marks = x.marks & MARKSKEPTNORADIANS;
        if constexpr (K == KINTEGER) {
            putinteger(out, x.value.i[0], x.representation, marks);
            return HASINTEGER;
        } else if constexpr (K == KREAL) {
            flops += 2;
            return putrounded<0>(out, x.value.d[0], x.representation, marks);
        } else {
            double a[8];
            stored<K>(x, a);
            for (int k = 0; k < components(K); ++k) a[k] = truncof(a[k]);
            flops += 2 * components(K);
            return puthyper<K, K>(out, x, a, x.representation, marks, c);
        }
    }
};

}  // namespace

MONADIC_FUNCTION(flooring, Floor)
MONADIC_FUNCTION(ceiling, Ceiling)
MONADIC_FUNCTION(Truncate, TowardZero)
