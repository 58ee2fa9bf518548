// SUBTRACT: the element rules of the difference L - R.
#include <cstdint>

#include "../scalar/hypercomplex.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// A complex cell z with a real value r: z - r (zleft) or r - z, in z's form,
// representation and marks.
inline void complexreal(Cell& out, const Cell& z, double r, bool zleft, uint64_t& flops) {
    double a[2];
    roundtrip<KCOMPLEX>(z, a, [r, zleft](double* v) {
        if (zleft) {
            v[0] = v[0] - r;
        } else {
            v[0] = r - v[0];
            v[1] = -v[1];
        }
    });
    flops += 1;
    putcomplex(out, a[0], a[1], z.representation, z.marks & MARKSNONAMED);
}

// Complex minus complex in L's representation and form: a polar L brings a
// cartesian R to polar form and back first; a polar R is made cartesian.
inline void complexdifference(Cell& out, const Cell& x, const Cell& y, uint64_t& flops) {
    double a[2], b[2];
    cartesiancomplexpair(x, y, a, b);
    a[0] = a[0] - b[0];
    a[1] = a[1] - b[1];
    informof(a, 2, x.representation);
    flops += 2;
    putcomplex(out, a[0], a[1], x.representation, x.marks & MARKSKEPT);
}

struct Subtract : DyadicRule {
    template <int KL, int KR>
    static constexpr bool defined() { return isnumber(KL) && isnumber(KR); }

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx&, uint64_t& flops) {
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            // Two's complement: the difference wraps and stays an integer.
            const uint64_t d = static_cast<uint64_t>(x.value.i[0]) - static_cast<uint64_t>(y.value.i[0]);
            putinteger(out, static_cast<int64_t>(d));
            return HASINTEGER;
        } else if constexpr (isrealkind(KL) && isrealkind(KR)) {
            putreal(out, realvalue<KL>(x) - realvalue<KR>(y));
            return HASREAL;
        } else if constexpr (KL == KCOMPLEX && KR == KCOMPLEX) {
            complexdifference(out, x, y, flops);
            return HASCOMPLEX;
        } else if constexpr (KL == KCOMPLEX && isrealkind(KR)) {
            complexreal(out, x, realvalue<KR>(y), true, flops);
            return HASCOMPLEX;
        } else if constexpr (isrealkind(KL) && KR == KCOMPLEX) {
            complexreal(out, y, realvalue<KL>(x), false, flops);
            return HASCOMPLEX;
        } else {
            // Over the wider kind: a component only L has is carried over, one
            // only R has is negated.
            constexpr int nl = components(KL), nr = components(KR), n = components(widerkind(KL, KR));
            double s[8];
            componentwise<KL, KR>(x, y, s, [](double a, double b) { return a - b; }, [](double b) { return -b; });
            if constexpr (n == 8) flops += nl == 8 ? static_cast<uint64_t>(nr) : 8u;
            return puthyper<n>(out, s);
        }
    }
};

}  // namespace

DYADIC_FUNCTION(subtract, Subtract)
