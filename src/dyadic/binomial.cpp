// BINOMIAL: the binomial coefficient of n = R over k = L, element by element:
// a real from integers and reals (binom), a complex number when a member is
// complex (binomC, through the complex factorial with #CT as its tolerance).
// The coefficient functions of runtime/numbers do the work, through the
// logarithms of the factorials where those leave the doubles, and count
// their own flops.
#include <cstdint>

#include "../runtime/numbers.h"
#include "dyadic_frame.h"

namespace {

using namespace scalar;

struct BinomialOp : ComplexDomainRule {
    static constexpr bool tolerant = true;

    // The numbers that the coefficient functions leave in aplerr are not
    // raised: a coefficient outside the domain is 0, a pole an infinity (real)
    // or 0 (complex).
    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& ctx, uint64_t&) {
        if constexpr (KL != KCOMPLEX && KR != KCOMPLEX) {
            putreal(out, binom(realvalue<KL>(x), realvalue<KR>(y)), NUMBER, 0);
            return HASREAL;
        } else {
            // A real or integer member enters as (value, 0); a polar one as its cartesian parts.
            double k[2] = {0.0, 0.0}, n[2] = {0.0, 0.0}, r[2];
            cartesian<KL>(x, k);
            cartesian<KR>(y, n);
            binomC(k, n, r, ctx.ct);
            putcomplex(out, r[0], r[1], NUMBER, 0);
            return HASCOMPLEX;
        }
    }
};

}  // namespace

DYADIC_FUNCTION(binomial, BinomialOp)
