// The strong connectives STRONGAND, STRONGOR, STRONGNAND and STRONGNOR:
// truth values (truth.h) combined component by component over the
// components both cells have; the result takes the wider kind, its other
// components 0. Two integers give a BOOLEAN integer, every other pair a
// LOGICAL number; marks are cleared. One floating-point operation per
// combined component.
#include <cmath>

#include "../scalar/truth.h"
#include "dyadic_frame.h"

namespace {
using namespace scalar;

// Conjunction: max(0, (p + q) - 1), the sum rounded first; NaN stays NaN.
struct AndOp {
    static bool integers(bool p, bool q) { return p && q; }
    static double combine(double p, double q) {
        const double r = (p + q) - 1.0;
        return r < 0 ? 0.0 : r;
    }
};
// Disjunction: min(1, p + q); a NaN sum gives 1.
struct OrOp {
    static bool integers(bool p, bool q) { return p || q; }
    static double combine(double p, double q) {
        const double s = p + q;
        return s < 1 ? s : 1.0;
    }
};
// The complement of a connective.
template <class Op>
struct NotOp {
    static bool integers(bool p, bool q) { return !Op::integers(p, q); }
    static double combine(double p, double q) { return 1.0 - Op::combine(p, q); }
};

template <class Op>
struct Strong : DyadicRule {
    // Characters reach the element rules (and have none there).
    static constexpr uint32_t refuse = ISADDRESS;
    // A 16-bit character extended over cells read one by one.
    static constexpr int16_t extendederror(int k) { return k == KUNICODE ? 994 : 0; }
    template <int KL, int KR>
    static constexpr bool defined() { return isnumber(KL) && isnumber(KR); }

    template <int KL, int KR>
    static uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx&, uint64_t& flops) {
        if constexpr (KL == KINTEGER && KR == KINTEGER) {
            const bool r = Op::integers(istrue(x.value.i[0]), istrue(y.value.i[0]));
            putinteger(out, r ? 1 : 0, BOOLEAN, 0);
            return HASINTEGER;
        } else {
            constexpr int K = KL > KR ? KL : KR;
            constexpr int nl = components(KL), nr = components(KR);
            constexpr int common = nl < nr ? nl : nr;
            double a[8], b[8], r[8] = {};
            truths<KL>(x, a);
            truths<KR>(y, b);
            for (int k = 0; k < common; ++k) r[k] = Op::combine(a[k], b[k]);
            flops += common;
            // Octonion pairs are computed into a new block (canfail), so an
            // octonion result always gets a block of its own.
            if constexpr (K == KREAL) putreal(out, r[0], LOGICAL, 0);
            else if constexpr (K == KCOMPLEX) putcomplex(out, r[0], r[1], LOGICAL, 0);
            else if constexpr (K == KQUATERNION) putquaternion(out, r, LOGICAL, 0);
            else putoctonion(out, r, LOGICAL, 0);
            return kindbit(K);
        }
    }
};

using StrongAnd = Strong<AndOp>;
using StrongOr = Strong<OrOp>;
using StrongNand = Strong<NotOp<AndOp>>;
using StrongNor = Strong<NotOp<OrOp>>;
}  // namespace

DYADIC_FUNCTION(strongand, StrongAnd)
DYADIC_FUNCTION(strongor, StrongOr)
DYADIC_FUNCTION(strongnand, StrongNand)
DYADIC_FUNCTION(strongnor, StrongNor)
