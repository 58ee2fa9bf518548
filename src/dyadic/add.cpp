// ADD: the element rules of the sum.
#include <cmath>

#include "../scalar/hypercomplex.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// A complex cell plus a real value: the complex cell's form, representation and marks.
inline void complexplusreal(Cell& out, const Cell& z, double r, uint64_t& flops) {
    double a[2];
    roundtrip<KCOMPLEX>(z, a, [r](double* v) { v[0] = v[0] + r; });
    flops += 1;
    putcomplex(out, a[0], a[1], z.representation, z.marks & MARKSNONAMED);
}

// Complex plus complex, formed in cartesian form; the result takes the source
// cell's representation (and so its form) and marks. A polar source brings a
// cartesian partner to polar form and back before the sum.
inline void complexsum(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
    const Cell& s = c.sourceright ? y : x;
    const Cell& t = c.sourceright ? x : y;
    double a[2], b[2];
    cartesiancomplexpair(s, t, a, b);
    a[0] = a[0] + b[0];
    a[1] = a[1] + b[1];
    informof(a, 2, s.representation);
    flops += 2;
    putcomplex(out, a[0], a[1], s.representation, s.marks & MARKSKEPT);
}

struct Add : DyadicRule {
    static constexpr bool scalarfirst = true;

    template <int KL, int KR>
    static constexpr bool defined() { return isnumber(KL) && isnumber(KR); }

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            // Summed in double; an integer again while the magnitude is at most
            // 2^63 (2^63 itself saturates), else a real.
            const Cell& carrier = c.carrierright ? y : x;
            const uint16_t rep = carrier.representation;
            const uint16_t marks = carrier.marks & MARKSNONAMED;
            const double s = static_cast<double>(x.value.i[0]) + static_cast<double>(y.value.i[0]);
            if (std::fabs(s) <= 0x1p63) {
                putinteger(out, s >= 0x1p63 ? INT64_MAX : static_cast<int64_t>(s), rep, marks);
                return HASINTEGER;
            }
            flops += 1;
            putreal(out, s, rep, marks);
            return HASREAL;
        } else if constexpr (isrealkind(KL) && isrealkind(KR)) {
            flops += 1;
            putreal(out, realvalue<KL>(x) + realvalue<KR>(y));
            return HASREAL;
        } else if constexpr (KL == KCOMPLEX && KR == KCOMPLEX) {
            complexsum(out, x, y, c, flops);
            return HASCOMPLEX;
        } else if constexpr (KL == KCOMPLEX && isrealkind(KR)) {
            complexplusreal(out, x, realvalue<KR>(y), flops);
            return HASCOMPLEX;
        } else if constexpr (isrealkind(KL) && KR == KCOMPLEX) {
            complexplusreal(out, y, realvalue<KL>(x), flops);
            return HASCOMPLEX;
        } else {
            // Quaternions and octonions: the components that both have are
            // added, the others come from the larger kind unchanged.
            constexpr int n = components(widerkind(KL, KR));
            double s[8];
            componentwise<KL, KR>(x, y, s, [](double a, double b) { return a + b; }, [](double b) { return b; });
            flops += static_cast<uint64_t>(components(KL) + components(KR) - n);
            return puthyper<n>(out, s);
        }
    }
};

}  // namespace

DYADIC_FUNCTION(add, Add)
