// MINIMUM and MAXIMUM: the lesser or greater of two cells, exactly (no
// tolerance). The result of a pair is one of its two cells, copied with its
// own kind; only an integer that meets a real becomes a real. Hypercomplex
// values are placed by the ordering key.
//
// Every pair is (first, second): under scalar extension the first is the
// extended scalar's cell, whichever side it came from; otherwise L's cell.
// The second is chosen when it lies strictly beyond the first; a tie of two
// integers, reals or characters and an unordered pair keep the first, equal
// hypercomplex keys take the second.
#include <cstdint>

#include "../scalar/ordering.h"
#include "dyadic_frame.h"

namespace {

using namespace scalar;

enum class Way { lesser, greater };

// True when the second cell b is chosen over the first a.
template <Way W, int KA, int KB>
inline bool secondwins(const Cell& a, const Cell& b, uint64_t& flops) {
    if constexpr (KA == KASCII && KB == KASCII) {
        const uint8_t x = static_cast<uint8_t>(a.value.i[0]), y = static_cast<uint8_t>(b.value.i[0]);
        return W == Way::lesser ? y < x : y > x;
    } else if constexpr (KA == KINTEGER && KB == KINTEGER) {
        return W == Way::lesser ? b.value.i[0] < a.value.i[0] : b.value.i[0] > a.value.i[0];
    } else if constexpr (isrealkind(KA) && isrealkind(KB)) {
        const double x = realvalue<KA>(a), y = realvalue<KB>(b);
        return W == Way::lesser ? y < x : y > x;
    } else {
        const double d = orderkey<KA>(a, flops) - orderkey<KB>(b, flops);
        return W == Way::lesser ? d >= 0 : d <= 0;
    }
}

// The chosen cell into out: its kind, value, representation and marks (NAMED
// cleared); an integer that met a real as a real.
template <int KA, int KB>
inline uint32_t putchosen(Cell& out, const Cell& chosen) {
    const uint16_t marks = chosen.marks & MARKSNONAMED;
    if constexpr (isrealkind(KA) && isrealkind(KB) && !(KA == KINTEGER && KB == KINTEGER)) {
        putreal(out, realvalue(chosen), chosen.representation, marks);
        return HASREAL;
    } else {
        // The value words as they are; a quaternion's real part lies in the name word.
        const int64_t word0 = chosen.kind == KQUATERNION ? chosen.word0 : 0;
        putcell(out, chosen.kind, chosen.representation, marks, word0, chosen.value.i[0], chosen.value.i[1],
                chosen.value.i[2]);
        return kindbit(chosen.kind);
    }
}

template <Way W, int KA, int KB>
inline uint32_t pick(Cell& out, const Cell& a, const Cell& b, uint64_t& flops) {
    return putchosen<KA, KB>(out, secondwins<W, KA, KB>(a, b, flops) ? b : a);
}

template <Way W>
struct Extreme : DyadicRule {
    static constexpr uint32_t refuse = ISADDRESS;
    // A recursion pushes the first operand's part below the second's.
    static constexpr bool scalarfirst = true;

    // The kinds ordered: MAXIMUM refuses quaternions.
    static constexpr bool ordered(int k) {
        return k == KINTEGER || k == KREAL || k == KCOMPLEX || (W == Way::lesser && k == KQUATERNION);
    }
    // Any character or number goes into a recursion with a nested cell.
    static constexpr int16_t partner(int k) { return (k >= KASCII && k <= KOCTONION) ? 0 : 162; }
    template <int KL, int KR>
    static constexpr bool defined() { return (KL == KASCII && KR == KASCII) || (ordered(KL) && ordered(KR)); }
    template <int KL, int KR>
    static constexpr bool canfail() { return false; }
    // 16-bit characters, octonions (and for MAXIMUM quaternions) come first.
    template <int KL, int KR>
    static constexpr int16_t norule() {
        constexpr auto refused = [](int k) {
            return k == KUNICODE || k == KOCTONION || (W == Way::greater && k == KQUATERNION);
        };
        return (refused(KL) || refused(KR)) ? 994 : 162;
    }

    template <int KL, int KR>
    static inline uint32_t rule(Cell& out, const Cell& x, const Cell& y, const RuleCtx& c, uint64_t& flops) {
        if (c.rightextended) return pick<W, KR, KL>(out, y, x, flops);
        return pick<W, KL, KR>(out, x, y, flops);
    }
};

using Minimum = Extreme<Way::lesser>;
using Maximum = Extreme<Way::greater>;

}  // namespace

DYADIC_FUNCTION(minimum, Minimum)
DYADIC_FUNCTION(maximum, Maximum)
