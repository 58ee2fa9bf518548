// BINOMIAL: the binomial coefficient of n = R over k = L, element by element:
// a real from integers and reals, a complex number (through the complex
// factorial, with #CT as its tolerance) when a member is complex. The value
// model's coefficient functions do the work and count their own flops.
#include <cstdint>

#include "../runtime/numbers.h"
#include "dyadic.h"
#include "dyadic_frame.h"
#include "principal.h"

namespace {

using namespace dyadicframe;

template <int K>
inline void ascomplex(const Cell& c, double* z) {
    if constexpr (K == KCOMPLEX) {
        complexof(c, z[0], z[1]);
    } else {
        z[0] = realof<K>(c);
        z[1] = 0.0;
    }
}

struct BinomialOp {
    static constexpr uint16_t opcode = op::BINOMIAL;
    static constexpr uint32_t refuse = ISADDRESS | HASASCII | HASUNICODE;
    static constexpr bool tolerant = true;
    static constexpr bool scalarfirst = false;

    static constexpr int16_t partner(int k) { return numeric(k) ? 0 : 162; }
    template <int KL, int KR>
    static constexpr bool defined() { return numberrule(KL) && numberrule(KR); }
    template <int KL, int KR>
    static constexpr bool canfail() { return false; }
    template <int KL, int KR>
    static constexpr int16_t norule() { return numberrule994<KL, KR>(); }

    // The numbers that the coefficient functions leave in aplerr are not
    // raised: a coefficient outside the domain is 0, a pole an infinity (real)
    // or 0 (complex).
    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& ctx, uint64_t&) {
        if constexpr (KL != KCOMPLEX && KR != KCOMPLEX) {
            putreal(out, binom(realof<KL>(x), realof<KR>(y)), NUMBER, 0);
            return HASREAL;
        } else {
            double k[2], n[2], r[2];
            ascomplex<KL>(x, k);
            ascomplex<KR>(y, n);
            binomC(k, n, r, ctx.ct);
            putcomplex(out, r[0], r[1], NUMBER, 0);
            return HASCOMPLEX;
        }
    }
};

constexpr DyadicOp binomialop = makeop<BinomialOp>(&binomial);

}  // namespace

void binomial(DataElement** psp, DataElement* record, DataElement* quads, int nested) {
    dyadicframe::run(binomialop, psp, record, quads, nested);
}

void vec_binomial(DataElement** element, DataElement* record, DataElement* quads, int t) {
    dyadicframe::work(element, record, quads, t);
}
