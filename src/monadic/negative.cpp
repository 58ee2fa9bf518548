// NEGATIVE: minus x for every numeric kind, the two's complement of a BINARY
// character; 16-bit characters are passed over in a mixed value.
#include "monadic_frame.h"

namespace {
using namespace scalar;

struct Negative : MonadicRule {
    template <int K>
    static constexpr bool defined() { return K == KASCII || isnumber(K); }
    template <int K>
    static constexpr bool passover() { return K == KUNICODE; }
    // Only BINARY characters have a negative.
    static constexpr uint32_t checked = HASASCII;
    // A BINARY character passes with 0; any other character representation returns 164.
    static int cellerror(const Cell& x) { return x.representation == BINARY ? 0 : 164; }

    template <int K>
    static uint32_t rule(Cell& out, const Cell& x, const RuleCtx& c, uint64_t& flops) {
        if constexpr (K == KASCII) {
            const int64_t w = x.value.i[0];
            // The bits above the low byte are kept and the low byte becomes its two's complement
            // modulo 256: low byte 0x01 gives 0xFF, 0x80 gives 0x80, and 0x00 gives 0x00 because
            // 256 & 0xFF is 0.
            putcharacter(out, KASCII, (w & ~int64_t{0xFF}) | ((256 - (w & 0xFF)) & 0xFF), x.representation,
                         x.marks & MARKSNONAMED);
        } else if constexpr (K == KINTEGER) {
            // Negating through uint64_t wraps instead of overflowing, so INT64_MIN comes back as
            // INT64_MIN.
            putinteger(out, static_cast<int64_t>(0 - static_cast<uint64_t>(x.value.i[0])), keepbinary(x.representation),
                       x.marks & MARKSKEPTNORADIANS);
        } else if constexpr (K == KREAL) {
            putreal(out, -x.value.d[0], keepbinary(x.representation), x.marks & MARKSKEPTNORADIANS);
        } else {
            double a[8];
            // roundtrip<K> fills a with the components, and the lambda negates all components(K)
            // of them.
            roundtrip<K>(x, a, [](double* v) {
                for (int k = 0; k < components(K); ++k) v[k] = -v[k];
            });
            const uint16_t rep = keepform(x.representation), marks = x.marks & MARKSKEPT;
            if constexpr (K == KCOMPLEX) putcomplex(out, a[0], a[1], rep, marks);
            else if constexpr (K == KQUATERNION) putquaternion(out, a, rep, marks);
            else putoctonionover(out, x, a, rep, marks, c);
        }
        // Characters and integers count no flops; reals and hypercomplex kinds count one per
        // component.
        if constexpr (isnumber(K) && K != KINTEGER) flops += components(K);
        return kindbit(K);
    }
};

}  // namespace

MONADIC_FUNCTION(negative, Negative)
